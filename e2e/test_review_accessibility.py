#!/usr/bin/python3
"""What a screen reader finds in a review window, through AT-SPI.

The question counter and the clock are labels read as what they show: the number beside
"Question No." and the time elapsed, following the screen: the counter after Next Question, the
clock as it counts. The clock stays an ordinary label (not focusable, not a live region), so
nothing is announced every second.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrum_driver as d  # noqa: E402
import flows as f  # noqa: E402

import pyatspi  # noqa: E402

REVIEW = "Review - Exam #1"
TIME = re.compile(r"\b(\d\d:\d\d:\d\d)\b")
LIVE_ATTRIBUTES = ("live", "container-live", "atomic", "relevant")


def readable(node):
    """Everything a screen reader can read from an object."""
    return " ".join(t or "" for t in (node.name, node.description, node.text))


def label_right_of(window, caption):
    anchor = window.find("label", caption)
    ax, ay, aw, ah = anchor.extents()
    right = [n for n in window.find_all("label") if n.name != caption and abs(n.extents()[1] - ay) <= 4
             and n.extents()[0] >= ax + aw - 2]
    d.check(right, "no label right of %r in %r" % (caption, window.name))
    return min(right, key=lambda n: n.extents()[0])


def wait_readable(node, pattern, what):
    return d.wait_until(lambda: re.search(pattern, readable(node)), 5,
                        "%s to be readable (name %r, description %r, text %r)"
                        % (what, node.name, node.description, node.text), interval=0.05)


def main():
    d.reexec_in_session_bus()
    kestrum, bank_tool = d.tool_paths()
    with d.Session() as s:
        d.write_test_bank(s.workdir, bank_tool)
        s.start_program(kestrum)
        app = s.app()
        s.wait_active(f.MAIN)
        s.key("alt+r")
        main_window = app.window(f.MAIN)
        d.wait_until(lambda: main_window.find("menu item", "Review Exam #1").showing, 5, "the Review menu to open",
                     interval=0.02)
        s.key("1")
        s.wait_active(REVIEW)
        review = app.window(REVIEW)
        f.wait_question(review, 1, 1)

        counter = label_right_of(review, "Question No.")
        wait_readable(counter, r"\b1\b", "question number 1")
        s.key("alt+n")
        f.wait_question(review, 1, 2)
        wait_readable(counter, r"\b2\b", "question number 2")

        clock = d.wait_until(lambda: next((n for n in review.find_all("label") if TIME.fullmatch(n.name)), None), 5,
                             "the clock to show the time elapsed", interval=0.1)
        first = wait_readable(clock, TIME.pattern, "the time elapsed").group(1)

        def shown_time():
            found = TIME.search(readable(clock))
            return found.group(1) if found else None

        d.wait_until(lambda: shown_time() not in (None, first), 5, "the time elapsed to move on from %s" % first,
                     interval=0.1)
        d.check(not clock.has(pyatspi.STATE_FOCUSABLE), "the clock takes the focus")
        live = {k: v for k, v in clock.attributes().items() if k in LIVE_ATTRIBUTES}
        d.check(not live or live.get("live", live.get("container-live")) == "off",
                "the clock is a live region: %r" % live)
        d.log("counter %r, clock %r" % (readable(counter), readable(clock)))

        s.key("alt+e")
        s.wait_active(f.MAIN)


if __name__ == "__main__":
    d.run_test(main)
