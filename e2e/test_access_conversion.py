#!/usr/bin/python3
"""The real program started in a folder whose Varnock.mdb is an old Access (Jet 4) file.

It offers the conversion when it starts. No leaves the folder as it was. A conversion stopped
after each of its steps (the program ends there, as if killed) leaves a usable bank or the
original under Varnock.mdb and the original never lost; started again, the program finishes
the work. After Yes an exam runs and scores as it does on a bank built from the same sources.
"""

import hashlib
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kestrum_driver as d  # noqa: E402
import flows as f  # noqa: E402

EXAM = 3
QUESTION = "This question bank is in the old Access format. Convert it now? The original is kept as " \
           "Varnock-access.mdb."
STOPPED = 86  # the exit code of a conversion stopped after a step (TOLLVANE_CONVERSION_STOP_AFTER)


def digest(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def is_access(path):
    with open(path, "rb") as file:
        return file.read(20)[4:19] == b"Standard Jet DB"


def folder(workdir):
    return sorted(name for name in os.listdir(workdir) if name.startswith("Varnock"))


def conversion_box(app):
    for window in app.windows():
        try:
            if window.name == "Tollvane" and window.find_all("label", QUESTION, depth=3):
                return window
        except Exception:
            continue
    return None


def start_and_answer(s, kestrum, key, extra_env=None):
    """Starts the program and answers its conversion question with alt+y or alt+n."""
    s.start_program(kestrum, extra_env=extra_env)
    app = s.app()
    d.wait_until(lambda: conversion_box(app), 15, "the conversion question (%s)" % f.describe(app), interval=0.05)
    s.wait_active("Tollvane")
    s.key(key)
    return app


def main():
    d.reexec_in_session_bus()
    kestrum, bank_tool = d.tool_paths()
    with d.Session() as s:
        bank = d.write_test_bank(s.workdir, bank_tool, access=True)
        kept = os.path.join(s.workdir, "Varnock-access.mdb")
        original = digest(bank)
        d.check(is_access(bank), "the writer did not write an Access file")

        # No: nothing changes, and the program goes on with the main window.
        app = start_and_answer(s, kestrum, "alt+n")
        d.wait_until(lambda: conversion_box(app) is None, 5, "the question to go", interval=0.05)
        s.wait_active(f.MAIN)
        d.check(digest(bank) == original and folder(s.workdir) == ["Varnock.mdb"], "No changed the folder")
        s.kill_program()

        # Yes, with the program stopped after each step of the swap in turn.
        for step in (1, 2, 3):
            start_and_answer(s, kestrum, "alt+y", {"TOLLVANE_CONVERSION_STOP_AFTER": str(step)})
            rc = s.wait_program_exit(60)
            d.check(rc == STOPPED, "the program stopped after step %d with status %s" % (step, rc))
            names = folder(s.workdir)
            d.log("after step %d: %s" % (step, names))
            d.check(os.path.exists(bank), "after step %d there is no Varnock.mdb" % step)
            if is_access(bank):
                d.check(digest(bank) == original, "after step %d Varnock.mdb is neither bank" % step)
            else:
                d.check(d.integrity(bank) == ["ok"], "after step %d the new bank is damaged" % step)
                d.check(os.path.exists(kept) and digest(kept) == original,
                        "after step %d the original is not kept" % step)
            if step < 3:
                # Started again: the question again, and this time the work is done.
                start_and_answer(s, kestrum, "alt+y")
                d.wait_until(lambda: folder(s.workdir) == ["Varnock-access.mdb", "Varnock.mdb"]
                             and not is_access(bank), 60,
                             "the conversion after a stop at step %d to finish (%s)" % (step, folder(s.workdir)))
                s.wait_active(f.MAIN)
                s.kill_program()
                d.check(digest(kept) == original, "the original changed in the conversion after step %d" % step)
                # The next round starts from the Access file again.
                os.replace(kept, bank)
                for name in folder(s.workdir):
                    if name != "Varnock.mdb":
                        os.remove(os.path.join(s.workdir, name))

        # Converted: no question any more, and an exam runs and scores on the new bank.
        d.check(folder(s.workdir) == ["Varnock-access.mdb", "Varnock.mdb"], "the folder holds %s" % folder(s.workdir))
        s.start_program(kestrum)
        app = s.app()
        exam = f.launch_exam(s, app, EXAM, "Katherine Johnson")
        d.check(conversion_box(app) is None, "the question came again on a converted bank")
        right = d.key_string(EXAM, 1)
        for k, tick in enumerate(right, start=1):
            if tick == "1":
                f.set_tick(s, exam, k, True)
        sheet = f.end_exam(s, app, EXAM)
        values = f.score_sheet_values(sheet)
        expected = "%d/1000" % d.score_for(d.QUESTIONS_PER_EXAM - 1)
        d.check(values["score"] == expected, "the score is %r, expected %s" % (values["score"], expected))
        s.key("alt+e")
        d.check(s.wait_program_exit(15) == 0, "Exit did not end the program")
        d.check(set(d.sheet_ticks(bank, EXAM).values()) == {"0000"}, "Exit did not clear the converted bank's sheet")
        d.check(digest(kept) == original, "the kept original changed")


if __name__ == "__main__":
    d.run_test(main)
