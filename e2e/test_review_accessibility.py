#!/usr/bin/python3
"""What a screen reader finds in a review window, through AT-SPI.

The question counter and the clock are labels named for what they hold ("Question number",
"Time elapsed"); the number and the time they show must still be readable, and must follow the
screen: the counter after Next Question, the clock as it counts. The clock stays an ordinary
label (not focusable, not a live region), so nothing is announced every second.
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
    """Everything a screen reader can read from an object besides its name."""
    return " ".join(t or "" for t in (node.description, node.text))


def only_label(window, name):
    labels = window.find_all("label", name)
    d.check(len(labels) == 1, "%s has %d labels named %r" % (window.name, len(labels), name))
    return labels[0]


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

        counter = only_label(review, "Question number")
        wait_readable(counter, r"\b1\b", "question number 1")
        s.key("alt+n")
        f.wait_question(review, 1, 2)
        wait_readable(counter, r"\b2\b", "question number 2")

        clock = only_label(review, "Time elapsed")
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
