#!/usr/bin/python3
"""What a blind candidate hears: the real program under Orca, keyboard only, and what Orca says
at each step, read from its debug log.

A help page (its text read word by word, the link a link, Return after it), a review (question
number and question on every move, the key's ticks read-only, the time elapsed in flat review,
and its clock silent once the review is hidden),
then an exam from the Exam menu: the name prompt read once and its name word by word; the test
information; the notice once; every move's question number and question; each answer's whole
text with its tick; the time left where the candidate asks (where am I, flat review); the clock
paused and restarted; an exhibit and its text; the score sheet's score and result as it opens; a
wrong answer in View Answers; Exit. In every kind of text box Ctrl+Left, Ctrl+Right and the arrow
keys move by word and character, and the program still answers afterwards (Qt 6.4 hung on it).
"""

import os
import re
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrum_driver as d  # noqa: E402
import flows as f  # noqa: E402
from listening import Listening  # noqa: E402

EXAM = 2
TIME = re.compile(r"\b\d\d:\d\d:\d\d\b")


class Ears:
    """Presses keys and checks what Orca says; keeps everything said for the log."""

    def __init__(self, session, app):
        self.s = session
        self.app = app
        self.transcript = []

    def press(self, *keys, hear=(), settle=0.8, timeout=20):
        """Presses the keys and waits until every text of `hear` was said (case-insensitive, each
        in some utterance), or with nothing to hear for anything at all (up to 2.5 s), and then
        for Orca to be quiet a moment; fails naming what it said."""
        mark = self.s.mark()
        self.s.keys(*keys)
        wanted = [h.lower() for h in hear]

        def said_all():
            said = [u.lower() for u in self.s.spoken(mark)]
            return all(any(w in u for u in said) for w in wanted) and (said or wanted)

        deadline = time.monotonic() + (timeout if hear else 2.5)
        while not said_all():
            if not self.s.program.alive():
                raise d.Fatal("kestrum ended while Orca was to say %r" % (hear,))
            if time.monotonic() > deadline:
                if not hear:
                    break
                said = self.s.spoken(mark)
                self.note(keys, said)
                raise d.Failure("after %s Orca did not say %s; it said %r" % ("+".join(keys) or "nothing", [
                    h for h in hear if not any(h.lower() in u.lower() for u in said)], said))
            time.sleep(0.1)
        self.s.wait_quiet(mark, quiet=settle)
        said = self.s.spoken(mark)
        self.note(keys, said)
        return said

    def note(self, keys, said):
        self.transcript.append((" ".join(keys) or "(start)", said))
        d.log("%-14s -> %s" % (" ".join(keys) or "(start)", " | ".join(said)))

    def tab(self, back=False):
        """One Tab (or Shift+Tab): what Orca says of what got the focus."""
        key = "shift+Tab" if back else "Tab"
        mark = self.s.mark()
        self.s.keys(key)
        d.wait_until(lambda: self.s.spoken(mark), 10, "Orca to say what %s focused" % key, interval=0.1)
        self.s.wait_quiet(mark, quiet=0.6)
        said = self.s.spoken(mark)
        self.note([key], said)
        return said

    def tab_to(self, text, limit=16, back=False):
        """Tab (or Shift+Tab) until Orca says `text` for what got the focus."""
        for _ in range(limit):
            said = self.tab(back)
            if any(text.lower() in u.lower() for u in said):
                return said
        raise d.Failure("Tab never brought Orca to say %r" % text)

    def still_answers(self):
        self.s.program_answers(self.app)

    def read_by_word_and_character(self, words, character):
        """From the start of the focused text box's line (Home), Ctrl+Right, Ctrl+Left (back to
        the start) and Right: Orca says a word of `words` for each word key and `character`, the
        first word's second character, for the arrow; and the program answers afterwards."""
        self.press("Home", hear=())
        said = self.press("ctrl+Right", hear=())
        d.check(any(w.lower() in " ".join(said).lower() for w in words),
                "Ctrl+Right: Orca said %r, none of the words %r" % (said, words))
        said = self.press("ctrl+Left", hear=())
        d.check(any(w.lower() in " ".join(said).lower() for w in words),
                "Ctrl+Left: Orca said %r, none of the words %r" % (said, words))
        self.press("Right", hear=(character,))
        self.still_answers()


def count(said, text):
    return sum(1 for u in said if text.lower() in u.lower())


def flat_review_time(ears, lines=8):
    """Flat review from the window's top line (Insert, Orca's key, with keypad Home) down, line by
    line: the time hh:mm:ss of the window's clock, read on one of the lines."""
    found = None
    ears.press("KP_Subtract", hear=("flat review",))
    said = ears.press("Insert+KP_Home", hear=())
    for _ in range(lines):
        found = next((TIME.search(u) for u in said if TIME.search(u)), None)
        if found:
            break
        said = ears.press("KP_Page_Up", hear=())
    ears.press("KP_Subtract", hear=("flat review",))
    d.check(found is not None, "flat review never read a time hh:mm:ss")
    return found.group(0)


def help_page(ears):
    ears.press("alt+h", hear=("Navigation",))
    ears.press("n", hear=("Navigation", "Reviews:"))
    ears.read_by_word_and_character(["Reviews", "File", "View"], "e")
    said = ears.tab_to("Click Here for Web help")
    d.check(any("link" in u.lower() for u in said), "the help link is not read as a link: %r" % said)
    said = ears.tab()
    d.check(any("Return" in u for u in said), "Tab after the link said %r, not the Return button" % said)
    ears.press("Return", hear=("Tollvane",))


def review(ears):
    title = "Review - Exam #1"
    ears.press("alt+r", hear=("Review Exam #1",))
    ears.press("1", hear=(title, "Question 1: Exam 1 question 1: which answers are right?"))
    ears.tab_to("Question read only text")
    ears.read_by_word_and_character(["Exam", "1", "question"], "x")
    # The key's ticks are read as read-only, each with its answer: question 1's key is answer 1.
    said = ears.tab_to("Correct choice 1")
    d.check(any("Correct choice 1: Exam 1 question 1 answer 1" in u and "read only" in u and "checked" in u
                and "not checked" not in u for u in said), "the review's first tick: %r" % said)
    ears.press("alt+n", hear=("Question 2: Exam 1 question 2",))
    ears.press("alt+p", hear=("Question 1: Exam 1 question 1",))
    elapsed = flat_review_time(ears)
    d.log("review: time elapsed %s in flat review" % elapsed)
    ears.press("alt+e", hear=("Tollvane",))
    return ears.s.mark()


def hidden_review_was_quiet(ears, since):
    """The review's clock (00:mm:ss elapsed; the exam's reads 01:mm:ss left) did not go on after the
    review was hidden. Orca handles focus changes before the property changes queued ahead of them,
    so on a busy machine the events of the last tick before the window was hidden can be logged
    after the main window was heard: one time is allowed, a second means the clock still ran."""
    log = ears.s.log_text(since)
    times = sorted(set(re.findall(r"accessible-(?:name|description) for \[label \| (00:\d\d:\d\d)\]", log)))
    described = re.findall(r"accessible-(?:name|description) for \[label \| Time elapsed\]", log)
    d.check(len(times) <= 1 and not described,
            "the hidden review's clock still sends events: %s" % (times[:5] + described[:2]))


def name_prompt(ears):
    ears.press("alt+e", hear=(f.EXAM_ITEMS[1],))
    ears.press("x", hear=(f.EXAM_ITEMS[2],))
    said = ears.press("Return", hear=("Type Name dialog", "Please Type your Name", "Name1 selected"), settle=2.5)
    d.check(count(said, "Type_Name") == 0, "the prompt's title was read with its underscore: %r" % said)
    d.check(count(said, "Please Type your Name") == 1 and count(said, "Name1") == 1,
            "the name prompt was not read once: %r" % said)
    # The word at the end of the name is where Qt 6.4 spun for ever.
    ears.press("ctrl+Left", hear=("Name1",))
    ears.still_answers()
    ears.press("ctrl+Right", hear=("Name1",))
    ears.still_answers()
    ears.press("Left", hear=("1",))
    ears.press("ctrl+a", hear=())
    mark = ears.s.mark()
    ears.s.xdotool("type", "--delay", "120", "Ada Lovelace")
    ears.s.wait_quiet(mark)
    ears.press("ctrl+Left", hear=("Lovelace",))
    ears.press("ctrl+Left", hear=("Ada",))
    ears.still_answers()


def launch(ears):
    name_prompt(ears)
    ears.press("Return", hear=("Test Information", "Windows 2000 Professional Exam"))
    ears.read_by_word_and_character(["Windows", "2000", "Professional"], "i")
    # A single-line box is read to its last character (it was "202").
    said = ears.tab_to("Copy Right")
    d.check(any("2026" in u for u in said), "the year was read %r" % said)
    ears.read_by_word_and_character(["2026"], "0")
    said = ears.press("alt+n", hear=("Please Note", "You will have 58 questions"), settle=2.5)
    d.check(count(said, "You will have 58 questions") == 1, "the notice was not read once: %r" % said)
    ears.press("Return", hear=("Exam #2", "Question 1: Exam 2 question 1: which answers are right?",
                               "Pause Timer push button"))


def exam(ears, exhibit_text):
    # The clock paused, and the time left where the candidate asks for it: on the Pause label
    # (where am I) and in flat review.
    ears.press("space", hear=("Timer paused",))
    said = ears.press("KP_Enter", hear=("Restart Timer push button", "Time left"))
    d.check(any(TIME.search(u) for u in said), "where am I gave no time left: %r" % said)
    # Qt 6.4 hands the program a key Orca took for itself when Orca's answer comes after 100 ms,
    # as it can on a busy machine: the keypad Enter then pressed the label too.
    if not any("Timer restarted" in u for u in said):
        ears.press("space", hear=("Timer restarted",))
    flat_review_time(ears)

    ears.tab_to("Question read only text")
    ears.read_by_word_and_character(["Exam", "2", "question"], "x")
    # Every answer in one Tab stop, with its whole text and its tick.
    for k in range(1, 5):
        said = ears.tab_to("Your choice %d" % k)
        d.check(any("Your choice %d: Exam 2 question 1 answer %d check box not checked" % (k, k) in u for u in said),
                "answer %d was read %r" % (k, said))
        if k == 2:  # the key of question 1
            ears.press("space", hear=("checked",))
            ears.press("KP_Enter", hear=("Your choice 2: Exam 2 question 1 answer 2 check box checked",))

    ears.press("alt+n", hear=("Question 2: Exam 2 question 2: which answers are right?",))
    ears.press("alt+p", hear=("Question 1: Exam 2 question 1",))
    ears.press("alt+n", hear=("Question 2: Exam 2 question 2",))
    ears.tab_to("Next Question push button")
    ears.press("Return", hear=("Question 3: Exam 2 question 3",))

    # Question 3 has an exhibit.
    ears.tab_to("Exhibit push button", back=True)
    ears.press("Return", hear=("Image", "Return push button", exhibit_text))
    ears.press("Return", hear=("Exam #2",))


def results(ears):
    score = d.score_for(57)
    ears.press("alt+e", hear=("Score Sheet", "Your Score: %d out of 1000" % score, "Pass Score: 700 out of 1000",
                              "Please try again!"))
    # The first wrong answer is question 2: its key is answer 3, and nothing was ticked.
    ears.press("alt+v", hear=("Correct Answers", "Exam 2 question 2"))
    said = ears.tab_to("Correct choice 1")
    d.check(any("Correct choice 1: Exam 2 question 2 answer 1 check box not checked" in u for u in said),
            "the answer review's first row: %r" % said)
    said = ears.tab()
    d.check(any("Your choice 1" in u and "not checked" in u for u in said), "the candidate's tick: %r" % said)
    said = ears.tab_to("Correct choice 3")
    d.check(any("Correct choice 3: Exam 2 question 2 answer 3 check box checked" in u for u in said),
            "the key's tick: %r" % said)
    ears.tab_to("Explanation")
    ears.read_by_word_and_character(["Explanation", "of"], "x")
    ears.press("alt+n", hear=("Exam 2 question 3",))
    ears.press("alt+s", hear=("Score Sheet",))
    ears.s.keys("alt+e")  # Exit: the program ends


def main():
    d.reexec_in_session_bus()
    kestrum, bank_tool = d.tool_paths()
    with Listening() as s:
        bank = d.write_test_bank(s.workdir, bank_tool)
        # A bank without a table of exhibit texts gives the viewer only the picture's file name.
        texts = "Exhibits" in d.tables(bank)
        exhibit_text = d.exhibit_text(EXAM, 3) if texts else d.exhibit_name(EXAM, 3)
        if not texts:
            d.log("NOTE: the bank keeps no exhibit texts: the exhibit is read by its file name")
        s.start_program(kestrum)
        app = s.app()
        ears = Ears(s, app)
        ears.press(hear=("Tollvane",))
        try:
            help_page(ears)
            review_hidden = review(ears)
            launch(ears)
            exam(ears, exhibit_text)
            results(ears)
            hidden_review_was_quiet(ears, review_hidden)
            rc = s.wait_program_exit(15)
            d.check(rc == 0, "kestrum ended with status %s" % rc)
        finally:
            with open(os.path.join(s.log_dir, "heard.txt"), "w") as out:
                for keys, said in ears.transcript:
                    out.write("%s\n    %s\n" % (keys, "\n    ".join(said)))


if __name__ == "__main__":
    d.run_test(main)
