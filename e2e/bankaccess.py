"""The question bank as the tests read it: through the sqlcipher command-line shell, an
independent reader of the file the program writes."""

import os
import subprocess

from harness import Failure, check

PASSWORD_VARIABLE = "TOLLVANE_BANK_PASSWORD"


def bank_password():
    """The password of the bank under test: the setting the program and the bank tool read, which
    the test bank writer sets for the whole test run."""
    value = os.environ.get(PASSWORD_VARIABLE)
    if value is None:
        raise Failure("%s is not set: the bank under test is written by write_test_bank" % PASSWORD_VARIABLE)
    return value


def sql_quote(text):
    return "'" + text.replace("'", "''") + "'"


def sqlcipher(bank_path, script, timeout=30):
    """Runs a script in the sqlcipher shell on the bank and returns its output lines."""
    marker = "--- kestrum-e2e output ---"
    # The program may hold the bank at that moment: wait for its locks instead of failing.
    # The bank's format is SQLCipher 3's, which SQLCipher 4 reads only when told so (docs/bank-format.md).
    head = ".timeout 10000\nPRAGMA key = %s;\nPRAGMA cipher_compatibility = 3;\n.print %s\n" % (
        sql_quote(bank_password()), marker)
    proc = subprocess.run(["sqlcipher", "-batch", "-noheader", "-list", bank_path], input=(head + script).encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    err = proc.stderr.decode("utf-8", "replace").strip()
    if proc.returncode != 0 or err:
        raise Failure("sqlcipher failed on %s (rc %d): %s" % (bank_path, proc.returncode, err))
    lines = proc.stdout.decode("utf-8", "replace").splitlines()
    # Newer shells answer the key pragma with "ok": the output starts after the marker.
    check(marker in lines, "sqlcipher printed no output marker: %r" % lines[:3])
    return lines[lines.index(marker) + 1:]


def integrity(bank_path):
    return sqlcipher(bank_path, "PRAGMA integrity_check;\n")


def tables(bank_path):
    return sqlcipher(bank_path, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;\n")


def dump_tables(bank_path, names):
    """The content of each named table as the shell dumps it (schema and every row)."""
    result = {}
    script = "".join(".print ===%s===\n.dump %s\n" % (n, sql_quote(n)) for n in names)
    current = None
    for line in sqlcipher(bank_path, script):
        if line.startswith("===") and line.endswith("===") and line[3:-3] in names:
            current = line[3:-3]
            result[current] = []
            continue
        # The transaction lines of .dump are not content.
        if current is not None and line not in ("PRAGMA foreign_keys=OFF;", "BEGIN TRANSACTION;", "COMMIT;"):
            result[current].append(line)
    return result


def sheet_ticks(bank_path, exam):
    """{ID: "0101"} of the answer sheet IIS_Exam<exam>."""
    rows = sqlcipher(bank_path, "SELECT ID, correctanswer1, correctanswer2, correctanswer3, correctanswer4 "
                                "FROM IIS_Exam%d ORDER BY rowid;\n" % exam)
    ticks = {}
    for row in rows:
        parts = row.split("|")
        ticks[int(parts[0])] = "".join("1" if p not in ("0", "", "False") else "0" for p in parts[1:])
    return ticks


def sheet_texts(bank_path, exam):
    return sqlcipher(bank_path, "SELECT ID, question, answer1, answer2, answer3, answer4, explanation, diagram1 "
                                "FROM IIS_Exam%d ORDER BY rowid;\n" % exam)


class BankSnapshot:
    """What a run must leave alone: every table's dump, and the texts of the answer sheets."""

    def __init__(self, bank_path):
        self.names = tables(bank_path)
        self.dumps = dump_tables(bank_path, self.names)
        self.texts = {e: sheet_texts(bank_path, e) for e in (1, 2, 3)}

    def compare(self, bank_path, sheets_may_change=()):
        """Fails if anything but the choice fields of the named answer sheets changed."""
        names = tables(bank_path)
        check(names == self.names, "the bank's tables changed: %s -> %s" % (self.names, names))
        sheet_names = {"IIS_Exam%d" % e for e in sheets_may_change}
        keep = [n for n in names if n not in sheet_names]
        dumps = dump_tables(bank_path, keep)
        for name in keep:
            if dumps[name] != self.dumps[name]:
                diff = [l for l in dumps[name] if l not in self.dumps[name]][:3]
                raise Failure("table %r changed; new lines include: %s" % (name, diff))
        for exam in sheets_may_change:
            check(sheet_texts(bank_path, exam) == self.texts[exam],
                  "the texts of answer sheet IIS_Exam%d changed" % exam)
