"""What a candidate does, step by step, with the keyboard, and what they read on the screen."""

from harness import Failure, check, wait_until

MAIN = "Tollvane"
NAME_PROMPT = "Type_Name"  # its title; a screen reader reads it as the two words
NAME_PROMPT_SPOKEN = "Type Name"
NOTICE = "Please Note..."
SCORE_SHEET = "Score Sheet"
TEST_INFORMATION = "Test Information"
ANSWER_REVIEW = "Correct Answers"
QUIT_TITLE = "Tollvane"
EXAM_ITEMS = {1: "Win 2000 Professional  Exam #1", 2: "Win 2000 Professional  Exam #2",
              3: "Win 2000 Professional  Exam #3"}


def exam_title(exam):
    return "Exam #%d" % exam


def focused_in(window):
    """The control of the window that has the keyboard focus."""
    for node in window.find_all(showing_only=False):
        try:
            if node.focused:
                return node
        except Exception:
            continue
    return None


def named(node_name, name):
    """An accessible name is the name asked for, or starts with it: an answer's check box is
    named "Your choice 1: " and the answer's text."""
    return node_name == name or node_name.startswith(name + ": ")


def tab_to(session, window, name, role=None, limit=40):
    """Presses Tab until the object with this accessible name has the focus."""
    seen = []
    for _ in range(limit):
        node = focused_in(window)
        if node is not None and named(node.name, name) and (role is None or node.role == role):
            return node
        seen.append(repr(node))
        before = node.acc if node is not None else None
        session.key("Tab")
        # Let the focus move before it is read again.
        try:
            wait_until(lambda: _acc(focused_in(window)) is not before, 2, "the focus to leave %s" % seen[-1],
                       interval=0.01)
        except Failure:
            pass
    raise Failure("Tab never reached %r in %r; the focus went %s" % (name, window.name, seen[:20]))


def _acc(node):
    return node.acc if node is not None else None


def focus_stops(session, window, limit=40):
    """Presses Tab from the control that has the focus until the focus is back on it, and returns
    every control it stopped on, in order."""
    first = focused_in(window)
    check(first is not None, "nothing has the focus in %r" % window.name)
    stops = [first]
    for _ in range(limit):
        before = focused_in(window)
        moved = lambda: _acc(focused_in(window)) not in (None, _acc(before))  # noqa: E731
        session.key("Tab")
        try:
            wait_until(moved, 1, "the focus to move", interval=0.01)
        except Failure:
            # A label with a link gives the link a stop of its own inside the label.
            session.key("Tab")
            wait_until(moved, 3, "Tab to move the focus on from %r in %r" % (before, window.name), interval=0.01)
        node = focused_in(window)
        if node.acc is first.acc:
            return stops
        stops.append(node)
    raise Failure("Tab did not come round in %r within %d stops: %s" % (window.name, limit, stops))


def focusable_controls(window):
    """The controls of the window a keyboard user must be able to reach."""
    return [n for n in window.find_all() if n.enabled and n.focusable]


def texts_of(window):
    return {n.name: n.text for n in window.find_all("text")}


def set_tick(session, window, k, ticked):
    """Ticks or clears check box 'Your choice k' with Tab and the space bar."""
    box = tab_to(session, window, "Your choice %d" % k, role="check box")
    if box.checked != ticked:
        session.key("space")
        wait_until(lambda: box.checked == ticked, 3, "'Your choice %d' to become %s" % (k, ticked), interval=0.01)
    return box


def ticks_on_screen(window, prefix="Your choice"):
    boxes = window.find_all("check box")
    result = ""
    for k in range(1, 5):
        name = "%s %d" % (prefix, k)
        box = [b for b in boxes if named(b.name, name)]
        check(len(box) == 1, "no check box %r in %r (there are %s)" % (name, window.name, [b.name for b in boxes]))
        result += "1" if box[0].checked else "0"
    return result


def question_text(window):
    return window.find("text", "Question").text


def wait_question(window, exam, n):
    expected = "Exam %d question %d:" % (exam, n)
    wait_until(lambda: question_text(window).startswith(expected), 5,
               "question %r on screen (shows %r)" % (expected, question_text(window)[:40]), interval=0.02)


def label_right_of(window, caption):
    """The label on the same line just right of the label with this caption (its value)."""
    anchor = window.find("label", caption)
    ax, ay, aw, ah = anchor.extents()
    best = None
    for node in window.find_all("label"):
        if node.name == caption:
            continue
        x, y, w, h = node.extents()
        if abs(y - ay) <= 4 and x >= ax + aw - 2 and (best is None or x < best[0]):
            best = (x, node)
    check(best is not None, "no label right of %r in %r" % (caption, window.name))
    return best[1].text


def launch_exam(session, app, exam, name, test_bank=True):
    """Exam menu, the exam's item, the name prompt, the test information and the notice's OK."""
    session.wait_active(MAIN)
    session.key("alt+e")
    main = app.window(MAIN)
    item = EXAM_ITEMS[exam]
    wait_until(lambda: main.find("menu item", EXAM_ITEMS[1]).showing, 5, "the Exam menu to open", interval=0.02)
    # "E&xam #2" shares its access key with "E&xit": the key selects, Enter chooses.
    letter = {1: "e", 2: "x", 3: "a"}[exam]
    session.key(letter)
    if exam == 2:
        wait_until(lambda: main.find("menu item", item).focused, 3, "%r to be selected" % item, interval=0.02)
        session.key("Return")
    session.wait_active(NAME_PROMPT)
    prompt = app.window(NAME_PROMPT_SPOKEN)
    field = prompt.find("text")
    wait_until(lambda: field.text == "Name1", 3, "the default name Name1", interval=0.02)
    session.key("ctrl+a")
    session.type_text(name)
    wait_until(lambda: field.text == name, 5, "the typed name (shows %r)" % field.text, interval=0.02)
    session.key("Return")
    splash = wait_until(lambda: splash_window(app), 10, "the test-information screen", interval=0.03)
    next_button = splash.find("push button", "Next >>")
    check(next_button.showing, "the test-information screen shows no Next >> button")
    session.key("alt+n")
    session.wait_active(NOTICE)
    notice = app.window(NOTICE)
    ok = notice.find("push button", "OK")
    wait_until(lambda: ok.focused, 3, "OK to have the focus on the notice", interval=0.02)
    session.key("Return")
    session.wait_active(exam_title(exam))
    window = app.window(exam_title(exam))
    if test_bank:
        wait_question(window, exam, 1)
    return window


def splash_window(app):
    for window in app.windows():
        try:
            if window.name == TEST_INFORMATION and window.find_all("push button", "Next >>"):
                return window
        except Exception:
            continue
    return None


def end_exam(session, app, exam):
    session.key("alt+e")
    session.wait_active(SCORE_SHEET)
    sheet = app.window(SCORE_SHEET)
    check(exam_title(exam) not in app.window_titles(), "the exam window is still shown after End Exam")
    return sheet


def score_sheet_values(sheet):
    return {
        "name": label_right_of(sheet, "Name"),
        "score": label_right_of(sheet, "Your Score:"),
        "pass": label_right_of(sheet, "Pass Score:"),
        "title": label_right_of(sheet, "Examination:"),
    }


def result_message(sheet):
    messages = [n.text for n in sheet.find_all("label") if n.text in
                ("Congratulations!", "Please try again!", "Sorry, Please try again!")]
    check(len(messages) == 1, "the score sheet shows %d result messages: %s" % (len(messages), messages))
    return messages[0]


def describe(app):
    try:
        return "windows shown: %r" % app.window_titles()
    except Exception as error:
        return "windows unreadable: %r" % error

