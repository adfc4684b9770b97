#!/usr/bin/python3
"""Screenshots of every window of the real program on the bundled question bank.

Starts kestrum on a private 1024x768 display (Xvfb, openbox) in a temporary copy of the run
folder (build/run: Varnock.mdb and its pictures), walks through every window and saves a PNG of
the screen for each into docs/screenshots/. The screen is read from Xvfb's own frame buffer file
(-fbdir), so no screenshot tool is needed.

    e2e/screenshots.py [--build BUILD_DIR] [--out OUT_DIR]
"""

import argparse
import os
import shutil
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, HERE)

import kestrum_driver as d  # noqa: E402
import flows as f  # noqa: E402

SETTLE = 0.6  # seconds for a window to finish painting before it is taken


def read_xwd(path):
    """The screen as (width, height, RGB rows) from an XWD file of 24/32-bit TrueColor."""
    with open(path, "rb") as fb:
        data = fb.read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoff, byte_order, _unit, _bit_order, _pad, bpp,
     bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits, _entries, ncolors) = fields[:20]
    d.check(bpp == 32, "the frame buffer has %d bits per pixel, not 32" % bpp)
    offset = header_size + ncolors * 12

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    # Where each colour sits in the 4 bytes of a pixel.
    index = {}
    for colour, mask in (("r", red_mask), ("g", green_mask), ("b", blue_mask)):
        byte = shift(mask) // 8
        index[colour] = byte if byte_order == 0 else 3 - byte
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * 4]
        out = bytearray(width * 3 + 1)
        out[0] = 0
        out[1::3] = line[index["r"]::4]
        out[2::3] = line[index["g"]::4]
        out[3::3] = line[index["b"]::4]
        rows.append(bytes(out))
    return width, height, rows


class Shooter:
    def __init__(self, session, out_dir, fbdir):
        self.s = session
        self.out = out_dir
        self.fb = os.path.join(fbdir, "Xvfb_screen0")
        self.taken = []

    def shot(self, name):
        # The pointer out of the way; then let the window finish painting.
        self.s.xdotool("mousemove", self.s.width - 1, self.s.height - 1)
        time.sleep(SETTLE)
        width, height, rows = read_xwd(self.fb)
        path = os.path.join(self.out, name + ".png")
        d.write_png_rows(path, width, height, rows)
        self.taken.append(path)
        d.log("saved", path)


def press(window, role, name):
    """Presses a button through its accessible action (for buttons without an access key)."""
    window.find(role, name).do_action(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.environ.get("KESTRUM_BUILD_DIR") or os.path.join(os.path.dirname(HERE),
                                                                                                 "build"))
    parser.add_argument("--out", default=os.path.join(os.path.dirname(HERE), "docs", "screenshots"))
    args = parser.parse_args()
    os.environ["KESTRUM_BUILD_DIR"] = os.path.abspath(args.build)
    d.reexec_in_session_bus()
    kestrum, _ = d.tool_paths()
    run_dir = os.path.join(args.build, "run")
    d.check(os.path.exists(os.path.join(run_dir, "Varnock.mdb")), "no bundled bank in %s" % run_dir)
    os.makedirs(args.out, exist_ok=True)

    fbdir_holder = tempfile.mkdtemp(prefix="kestrum-fb-")
    d.guard_dir(fbdir_holder)
    try:
        with d.Session(fbdir=fbdir_holder) as s:
            shutil.rmtree(s.workdir)
            shutil.copytree(run_dir, s.workdir)
            take = Shooter(s, args.out, fbdir_holder)
            walk(s, take, kestrum)
    finally:
        d.unguard_dir(fbdir_holder)
        shutil.rmtree(fbdir_holder, ignore_errors=True)


def walk(s, take, kestrum):
    s.start_program(kestrum)
    app = s.app()
    s.wait_active(f.MAIN)
    main_window = app.window(f.MAIN)
    take.shot("01-main")

    for key, item, name in (("alt+e", f.EXAM_ITEMS[1], "02-main-exam-menu"),
                            ("alt+r", "Review Exam #1", "03-main-review-menu"),
                            ("alt+h", "Navigation", "04-main-help-menu")):
        s.key(key)
        d.wait_until(lambda: main_window.find("menu item", item).showing, 5, "the menu with %r" % item)
        take.shot(name)
        s.key("Escape", "Escape")
        d.wait_until(lambda: not main_window.find_all("menu item", item, depth=6), 5, "the menu to close")

    # The help pages, each left by its Return.
    for letter, title, name in (("n", "Navigation", "05-help-navigation"),
                                ("c", "Certification..", "06-help-certification"),
                                ("r", "Read Me", "07-help-readme"),
                                ("o", "Ordering", "08-help-ordering")):
        s.key("alt+h")
        d.wait_until(lambda: main_window.find("menu item", "Navigation").showing, 5, "the Help menu")
        s.key(letter)
        s.wait_active(title)
        page = app.window(title)
        take.shot(name)
        press(page, "push button", "Return")
        s.wait_active(f.MAIN)

    # The review window of exam 1, after its clock has ticked.
    s.key("alt+r")
    d.wait_until(lambda: main_window.find("menu item", "Review Exam #1").showing, 5, "the Review menu")
    s.key("1")
    s.wait_active("Review - Exam #1")
    time.sleep(1.2)
    take.shot("09-review")
    s.key("alt+e")
    s.wait_active(f.MAIN)

    # The quit question, answered No.
    s.key("alt+e")
    d.wait_until(lambda: main_window.find("menu item", f.EXAM_ITEMS[1]).showing, 5, "the Exam menu")
    s.key("x", "x")
    d.wait_until(lambda: main_window.find("menu item", "Exit").focused, 5, "Exit to be selected")
    s.key("Return")
    def quit_question_shown():
        return any(w.name == f.QUIT_TITLE and w.find_all("push button", "Yes", depth=3) for w in app.windows())

    d.wait_until(quit_question_shown, 10, "the quit question")
    take.shot("10-quit-question")
    s.key("alt+n")
    # The question has the main window's title: wait for it to go, not for a title.
    d.wait_until(lambda: not quit_question_shown(), 10, "the quit question to close")
    s.wait_active(f.MAIN)

    # An exam: the name prompt, the test information, the notice, the exam window.
    s.key("alt+e")
    d.wait_until(lambda: main_window.find("menu item", f.EXAM_ITEMS[1]).showing, 5, "the Exam menu")
    s.key("e")
    s.wait_active(f.NAME_PROMPT)
    take.shot("11-name-prompt")
    s.key("ctrl+a")
    s.type_text("Ada Lovelace")
    s.key("Return")
    d.wait_until(lambda: f.splash_window(app), 10, "the test-information screen")
    take.shot("12-test-information")
    s.key("alt+n")
    s.wait_active(f.NOTICE)
    take.shot("13-notice")
    s.key("Return")
    s.wait_active(f.exam_title(1))
    exam = app.window(f.exam_title(1))
    f.set_tick(s, exam, 2, True)
    # On to the first question with an exhibit, each move waited for by its number.
    for _ in range(12):
        number = f.label_right_of(exam, "Question No.")
        s.key("alt+n")
        d.wait_until(lambda: f.label_right_of(exam, "Question No.") != number, 5, "the next question")
        if exam.find_all("push button", "Exhibit"):
            break
    f.set_tick(s, exam, 1, True)
    time.sleep(1.0)
    take.shot("14-exam")
    # The clock paused: the Pause button reads "Restart Timer".
    f.tab_to(s, exam, "Pause Timer")
    s.key("space")
    d.wait_until(lambda: exam.find_all("push button", "Restart Timer"), 5, "the clock to pause")
    take.shot("14b-exam-paused")
    press(exam, "push button", "Exhibit")
    s.wait_active("Image")
    take.shot("15-exhibit")
    s.key("alt+r")
    s.wait_active(f.exam_title(1))

    s.key("alt+e")
    s.wait_active(f.SCORE_SHEET)
    take.shot("16-score-sheet")
    s.key("alt+v")
    s.wait_active(f.ANSWER_REVIEW)
    take.shot("17-answer-review-exam1")
    s.key("alt+s")
    s.wait_active(f.SCORE_SHEET)
    s.key("alt+e")
    s.wait_program_exit(15)

    # Exams 2 and 3 have answer review windows of their own layout, and exam 3 its own message.
    for number in (2, 3):
        s.start_program(kestrum)
        app = s.app()
        exam = f.launch_exam(s, app, number, "Grace Hopper", test_bank=False)
        f.set_tick(s, exam, 1, True)
        s.key("alt+e")
        s.wait_active(f.SCORE_SHEET)
        if number == 3:
            take.shot("19-score-sheet-exam3")
        s.key("alt+v")
        s.wait_active(f.ANSWER_REVIEW)
        take.shot({2: "18-answer-review-exam2", 3: "20-answer-review-exam3"}[number])
        s.key("alt+s")
        s.wait_active(f.SCORE_SHEET)
        s.key("alt+e")
        s.wait_program_exit(15)


if __name__ == "__main__":
    d.run_test(main)
