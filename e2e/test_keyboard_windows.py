#!/usr/bin/python3
"""Every window family of the real program by keyboard alone, under a window manager.

In each window Tab goes round every enabled control and types nothing into a text box, Enter
(or keypad Enter) and the space bar press the focused button, and Escape does nothing. On the
way: the help pages' editable texts give Tab back, the notice opens on OK however it was left,
the exhibit viewer's Return is pressed by Enter, an answer review closed through its frame goes
back to the score sheet, and every maximised window comes back maximised after it was hidden.
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrum_driver as d  # noqa: E402
import flows as f  # noqa: E402

NAME = "Grace Hopper"


def settle():
    """A key that should do nothing has had its chance to do something."""
    time.sleep(0.4)


def check_maximised(s, title):
    s.wait_active(title)
    d.wait_until(s.active_window_maximised, 5, "%r to be maximised by the window manager" % title, interval=0.05)


def tab_round(s, window, must_reach=()):
    """Tab round the window: every enabled control is reached, no text changes. An answer's box
    is no stop of its own: its check box is read with the answer."""
    texts = f.texts_of(window)
    stops = f.focus_stops(s, window)
    names = [n.name for n in stops]
    d.log("%s: Tab stops %s" % (window.name, names))
    reached = {n.acc for n in stops}
    missed = [n for n in f.focusable_controls(window) if n.acc not in reached and not re.match(r"Answer \d$", n.name)]
    d.check(not missed, "Tab never reaches %s in %r" % (missed, window.name))
    for name in must_reach:
        d.check(any(f.named(n, name) for n in names), "Tab never reaches %r in %r (stops: %s)"
                % (name, window.name, names))
    d.check(f.texts_of(window) == texts, "Tab changed a text in %r" % window.name)
    return names


def escape_does_nothing(s, app, title):
    s.key("Escape")
    settle()
    d.check(s.active_window_name() == title, "Escape left %r for %r" % (title, s.active_window_name()))
    d.check(title in app.window_titles(), "Escape closed %r" % title)


def help_pages(s, app):
    # Read Me: its text is editable, yet Tab and Ctrl+Tab leave it and type nothing.
    s.key("alt+h")
    s.key("r")
    s.wait_active("Read Me")
    page = app.window("Read Me")
    text = page.find("text", "Read Me")
    before = text.text
    f.tab_to(s, page, "Read Me", role="text")
    for key in ("Tab", "ctrl+Tab"):
        s.key(key)
        d.wait_until(lambda: not text.focused, 3, "%s to leave the Read Me text" % key, interval=0.02)
        d.check(text.text == before, "%s typed into the Read Me text" % key)
        f.tab_to(s, page, "Read Me", role="text")
    tab_round(s, page, must_reach=("Read Me", "Return"))
    escape_does_nothing(s, app, "Read Me")
    f.tab_to(s, page, "Return", role="push button")
    s.key("Return")
    check_maximised(s, f.MAIN)

    # About shows the same page; keypad Enter on its Return, and the main window is maximised again.
    s.key("alt+h")
    s.key("a")
    s.wait_active("Read Me")
    f.tab_to(s, app.window("Read Me"), "Return", role="push button")
    s.key("KP_Enter")
    check_maximised(s, f.MAIN)

    # Ordering: the space bar on Return.
    s.key("alt+h")
    s.key("o")
    s.wait_active("Ordering")
    page = app.window("Ordering")
    tab_round(s, page, must_reach=("Ordering", "Return"))
    f.tab_to(s, page, "Return", role="push button")
    s.key("space")
    check_maximised(s, f.MAIN)


def review_window(s, app):
    title = "Review - Exam #1"
    s.key("alt+r")
    s.key("1")
    check_maximised(s, title)
    review = app.window(title)
    f.wait_question(review, 1, 1)
    tab_round(s, review, must_reach=("Previous Question", "Next Question", "End", "Correct choice 1", "Explanation"))
    escape_does_nothing(s, app, title)
    f.tab_to(s, review, "Next Question", role="push button")
    s.key("Return")
    f.wait_question(review, 1, 2)
    s.key("space")
    f.wait_question(review, 1, 3)
    f.tab_to(s, review, "Previous Question", role="push button")
    s.key("KP_Enter")
    f.wait_question(review, 1, 2)
    f.tab_to(s, review, "End", role="push button")
    s.key("Return")
    check_maximised(s, f.MAIN)


def launch_to_notice(s, app, typed_name=None):
    s.key("alt+e")
    main = app.window(f.MAIN)
    d.wait_until(lambda: main.find("menu item", f.EXAM_ITEMS[1]).showing, 5, "the Exam menu to open", interval=0.02)
    s.key("e")
    s.wait_active(f.NAME_PROMPT)
    if typed_name:
        s.key("ctrl+a")
        s.type_text(typed_name)
    s.key("Return")
    splash = d.wait_until(lambda: f.splash_window(app), 10, "the test-information screen", interval=0.03)
    return splash


def exam_launch(s, app):
    # The test-information screen: Tab goes round without typing, Enter on Next >> goes on.
    splash = launch_to_notice(s, app, NAME)
    tab_round(s, splash, must_reach=("Next >>",))
    f.tab_to(s, splash, "Next >>", role="push button")
    s.key("Return")
    s.wait_active(f.NOTICE)
    notice = app.window(f.NOTICE)
    ok = notice.find("push button", "OK")
    d.wait_until(lambda: ok.focused, 3, "OK to have the focus on the notice", interval=0.02)
    stops = tab_round(s, notice)
    d.check(stops == ["OK", "Cancel"], "the notice's Tab order is %s" % stops)
    escape_does_nothing(s, app, f.NOTICE)
    # Cancel by Enter: back to the main window, which is maximised.
    f.tab_to(s, notice, "Cancel", role="push button")
    s.key("Return")
    check_maximised(s, f.MAIN)

    # Launched again, the notice opens on OK although Cancel had the focus when it went.
    splash = launch_to_notice(s, app)
    f.tab_to(s, splash, "Next >>", role="push button")
    s.key("space")
    s.wait_active(f.NOTICE)
    notice = app.window(f.NOTICE)
    ok = notice.find("push button", "OK")
    d.wait_until(lambda: ok.focused, 3, "OK to have the focus on the notice shown again", interval=0.02)
    s.key("Return")
    check_maximised(s, f.exam_title(1))
    return app.window(f.exam_title(1))


def exam_window(s, app, exam):
    title = f.exam_title(1)
    f.wait_question(exam, 1, 1)
    tab_round(s, exam, must_reach=("Your choice 1", "Your choice 4", "Question", "Previous Question",
                                   "Next Question", "End Exam"))
    escape_does_nothing(s, app, title)
    f.set_tick(s, exam, 2, True)  # wrong: the key of question 1 is answer 1
    f.tab_to(s, exam, "Next Question", role="push button")
    s.key("Return")
    f.wait_question(exam, 1, 2)
    s.key("KP_Enter")
    f.wait_question(exam, 1, 3)

    # Question 3 has an exhibit: Enter opens it, Enter on the viewer's Return comes back.
    f.tab_to(s, exam, "Exhibit", role="push button")
    s.key("Return")
    s.wait_active("Image")
    viewer = app.window("Image")
    back = viewer.find("push button", "Return")
    d.wait_until(lambda: back.focused, 3, "the viewer's Return to have the focus", interval=0.02)
    s.key("Return")
    check_maximised(s, title)
    f.wait_question(exam, 1, 3)

    f.tab_to(s, exam, "End Exam", role="push button")
    s.key("Return")
    s.wait_active(f.SCORE_SHEET)
    return app.window(f.SCORE_SHEET)


def results(s, app, sheet, bank):
    tab_round(s, sheet, must_reach=("Print", "View Answers", "Exit "))
    escape_does_nothing(s, app, f.SCORE_SHEET)
    f.tab_to(s, sheet, "View Answers", role="push button")
    s.key("Return")
    check_maximised(s, f.ANSWER_REVIEW)
    review = app.window(f.ANSWER_REVIEW)
    f.wait_question(review, 1, 1)
    tab_round(s, review, must_reach=("Previous Question", "Next Question", "Print Question", "Score Report",
                                     "Your choice 2"))
    escape_does_nothing(s, app, f.ANSWER_REVIEW)
    f.tab_to(s, review, "Next Question", role="push button")
    s.key("Return")
    f.wait_question(review, 1, 2)
    s.key("space")
    f.wait_question(review, 1, 3)

    # The frame's close box (Alt+F4) goes back to the score sheet, which still holds the ticks.
    s.key("alt+F4")
    check_maximised(s, f.SCORE_SHEET)
    d.check(f.ANSWER_REVIEW not in app.window_titles(), "the answer review is still shown after its close box")
    d.check(d.sheet_ticks(bank, 1)[1] == "0100", "the answer sheet lost the tick before Exit")
    sheet = app.window(f.SCORE_SHEET)
    f.tab_to(s, sheet, "Exit ", role="push button")  # the caption ends in a blank
    s.key("Return")
    rc = s.wait_program_exit(15)
    d.check(rc == 0, "kestrum ended with status %s" % rc)
    cleared = d.sheet_ticks(bank, 1)
    d.check(set(cleared.values()) == {"0000"}, "IIS_Exam1 is not clear after Exit")


def main():
    d.reexec_in_session_bus()
    kestrum, bank_tool = d.tool_paths()
    d.require_tools("xprop")
    with d.Session() as s:
        bank = d.write_test_bank(s.workdir, bank_tool)
        s.start_program(kestrum)
        app = s.app()
        check_maximised(s, f.MAIN)
        help_pages(s, app)
        review_window(s, app)
        exam = exam_launch(s, app)
        sheet = exam_window(s, app, exam)
        results(s, app, sheet, bank)


if __name__ == "__main__":
    d.run_test(main)
