#!/usr/bin/python3
"""What a screen reader finds in the exam window and the answer review, through AT-SPI.

- Every control without a caption of its own has an accessible name a screen reader would say:
  the check boxes ("Your choice k", "Correct choice k", followed by the answer's text where the
  box reads its answer), the question and answer boxes ("Question", "Answer k", "Explanation").
- Each named check box stands on the row of the answer with the same number, so the name tells
  the truth (the answer review of exam 2 names its boxes in another order than its rows), and a
  box that reads its answer reads the answer of its own row.
- Every stop of the Tab order has a name.
- The clock is an ordinary label: not focusable and not a live region (no "live",
  "container-live", "atomic" or "relevant" object attribute, not a status bar, alert or
  notification), so a screen reader reads the time when asked instead of every second; and the
  time itself can be read, as can the question number.
- The windows are exposed with their captions as names, as frames.

All faults found are listed together at the end.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrum_driver as d  # noqa: E402
import flows as f  # noqa: E402

import pyatspi  # noqa: E402

EXAM = 2
LIVE_ATTRIBUTES = ("live", "container-live", "atomic", "relevant", "container-atomic", "container-relevant")
CHATTY_ROLES = ("status bar", "alert", "notification", "live region", "timer", "marquee", "log")
TIME = re.compile(r"\d\d:\d\d:\d\d")


class Findings:
    def __init__(self):
        self.faults = []
        self.notes = []

    def note(self, condition, message):
        """Worth a look, but not a fault of the program's own: reported, not failed."""
        if not condition:
            d.log("NOTE:", message)
            self.notes.append(message)

    def expect(self, condition, message):
        if not condition:
            d.log("FAULT:", message)
            self.faults.append(message)
        return condition


def spoken_texts(node):
    """Everything a screen reader can read from an object: name, description and text."""
    return [node.name, node.description, node.text]


def same_row(a, b):
    ax, ay, aw, ah = a.extents()
    bx, by, bw, bh = b.extents()
    return ay < by + bh and by < ay + ah


def tab_cycle(session, window, limit=40):
    """The objects that take the focus, in Tab order, once round."""
    stops = []
    first = None
    for _ in range(limit):
        node = f.focused_in(window)
        if node is not None:
            if first is not None and node.acc is first:
                break
            if first is None:
                first = node.acc
            stops.append(node)
        before = node.acc if node is not None else None
        session.key("Tab")
        try:
            d.wait_until(lambda: f._acc(f.focused_in(window)) is not before, 2, "the focus to move", interval=0.01)
        except d.Failure:
            break
    return stops


def check_window_role(found, window, title):
    found.expect(window.name == title, "window %r is exposed with the name %r" % (title, window.name))
    # A screen reader says a frame's name when the window becomes active; a filler it passes by.
    found.expect(window.role in ("frame", "dialog"), "window %r is exposed with role %r, not frame or dialog"
                 % (title, window.role))


def check_rows(found, window, title, prefixes):
    for k in range(1, 5):
        answer = window.find("text", "Answer %d" % k)
        for prefix in prefixes:
            name = "%s %d" % (prefix, k)
            boxes = [b for b in window.find_all("check box") if f.named(b.name, name)]
            if found.expect(len(boxes) == 1, "%s: %d check boxes named %r" % (title, len(boxes), name)):
                found.expect(same_row(boxes[0], answer), "%s: check box %r is not on the row of 'Answer %d'"
                             % (title, boxes[0].name, k))
                found.expect(boxes[0].name in (name, "%s: %s" % (name, answer.text)),
                             "%s: check box %r does not read the answer of its row, %r" % (title, boxes[0].name, answer.text))


def check_tab_names(found, session, window, title):
    stops = tab_cycle(session, window)
    found.expect(len(stops) >= 5, "%s: only %d Tab stops: %s" % (title, len(stops), stops))
    for node in stops:
        found.expect(node.name.strip() != "", "%s: a Tab stop of role %r has no accessible name" % (title, node.role))
    d.log(title, "Tab order:", ", ".join("%s %r" % (n.role, n.name) for n in stops))


def check_clock(found, window):
    # The clock reads what it shows, its time (or "ClockDisplay" before the first tick).
    clocks = d.wait_until(lambda: [n for n in window.find_all("label") if TIME.fullmatch(n.name)], 5,
                          "the clock to show a time", interval=0.2)
    if not found.expect(len(clocks) == 1, "the exam window has %d labels showing a time" % len(clocks)):
        return
    clock = clocks[0]
    attributes = clock.attributes()
    d.log("clock: role %r, attributes %r, states %s" % (clock.role, attributes,
                                                         [s.value_nick for s in clock.states().get_states()]))
    found.expect(clock.role not in CHATTY_ROLES, "the clock has role %r, which screen readers announce" % clock.role)
    found.expect(clock.role == "label", "the clock has role %r, not label" % clock.role)
    live = {k: v for k, v in attributes.items() if k in LIVE_ATTRIBUTES}
    found.expect(not live or live.get("live", live.get("container-live")) == "off",
                 "the clock is a live region: %r" % live)
    found.expect(not clock.has(pyatspi.STATE_FOCUSABLE), "the clock takes the focus")
    # Reading the clock on request: the time must be somewhere a screen reader looks.
    found.expect(_has_time(clock), "the time left cannot be read through AT-SPI: name %r, description %r, text %r; "
                           "the accessible name hides the label's text" % tuple(spoken_texts(clock)))


def _has_time(clock):
    try:
        d.wait_until(lambda: any(TIME.search(t or "") for t in spoken_texts(clock)), 2.5, "the time in the clock",
                     interval=0.2)
        return True
    except d.Failure:
        return False


def check_counter(found, window):
    numbers = [n for n in window.find_all("label") if n.name.strip() == "1"]
    found.expect(numbers, "the question number is not read as the counter's name in the exam window")


def main():
    d.reexec_in_session_bus()
    kestrum, bank_tool = d.tool_paths()
    found = Findings()
    with d.Session() as s:
        d.write_test_bank(s.workdir, bank_tool)
        s.start_program(kestrum)
        app = s.app()
        main_window = app.window(f.MAIN)
        check_window_role(found, main_window, f.MAIN)

        exam = f.launch_exam(s, app, EXAM, "Screen Reader")
        title = f.exam_title(EXAM)
        check_window_role(found, exam, title)
        for name in ("Question", "Answer 1", "Answer 2", "Answer 3", "Answer 4"):
            found.expect(len(exam.find_all("text", name)) == 1, "%s: no text box named %r" % (title, name))
        found.expect(len(exam.find_all("push button", "Exhibit")) == 1,
                     "%s: the Exhibit button's name is not 'Exhibit'" % title)
        check_rows(found, exam, title, ["Your choice"])
        check_clock(found, exam)
        check_counter(found, exam)
        check_tab_names(found, s, exam, title)

        f.set_tick(s, exam, 1, True)
        f.end_exam(s, app, EXAM)
        sheet = app.window(f.SCORE_SHEET)
        check_window_role(found, sheet, f.SCORE_SHEET)
        s.key("alt+v")
        s.wait_active(f.ANSWER_REVIEW)
        review = app.window(f.ANSWER_REVIEW)
        f.wait_question(review, EXAM, 1)
        check_window_role(found, review, f.ANSWER_REVIEW)
        for name in ("Question", "Answer 1", "Answer 2", "Answer 3", "Answer 4", "Explanation"):
            found.expect(len(review.find_all("text", name)) == 1, "%s: no text box named %r" % (f.ANSWER_REVIEW, name))
        check_rows(found, review, f.ANSWER_REVIEW, ["Correct choice", "Your choice"])
        # The names follow the rows: question 1 was answered 1000 against the key 0100.
        found.expect(f.ticks_on_screen(review, "Your choice") == "1000",
                     "the answer review's 'Your choice' boxes read %s for ticks 1000"
                     % f.ticks_on_screen(review, "Your choice"))
        found.expect(f.ticks_on_screen(review, "Correct choice") == d.key_string(EXAM, 1),
                     "the answer review's 'Correct choice' boxes read %s for the key %s"
                     % (f.ticks_on_screen(review, "Correct choice"), d.key_string(EXAM, 1)))
        check_tab_names(found, s, review, f.ANSWER_REVIEW)
        s.key("alt+s")
        s.wait_active(f.SCORE_SHEET)
        s.key("alt+e")
        s.wait_program_exit(15)

    for note in found.notes:
        print("NOTE: %s" % note)
    if found.faults:
        raise d.Failure("%d accessibility faults:\n  - %s" % (len(found.faults), "\n  - ".join(found.faults)))


if __name__ == "__main__":
    d.run_test(main)
