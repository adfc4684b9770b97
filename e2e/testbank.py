"""A small question bank written by the test: 58 questions per exam with known keys, a few
exhibit pictures, built with the real bank tool."""

import os
import secrets
import struct
import subprocess
import sys
import zlib

from bankaccess import PASSWORD_VARIABLE
from harness import check

QUESTIONS_PER_EXAM = 58


def write_png(path, width, height, rgb):
    """A plain RGB PNG of one colour with a darker frame, written with zlib alone."""
    r, g, b = rgb
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            edge = x < 3 or y < 3 or x >= width - 3 or y >= height - 3
            row += bytes((r // 3, g // 3, b // 3) if edge else (r, g, b))
        rows.append(bytes(row))
    write_png_rows(path, width, height, rows)


def write_png_rows(path, width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6))
                + chunk(b"IEND", b""))


def correct_choices(exam, n):
    """The key of question n of an exam in the test bank: one answer, or two on every fifth."""
    first = (n + exam - 2) % 4 + 1
    if n % 5 == 0:
        second = first % 4 + 1
        return sorted([first, second])
    return [first]


def key_string(exam, n):
    c = correct_choices(exam, n)
    return "".join("1" if k in c else "0" for k in range(1, 5))


def exhibit_name(exam, n):
    return "exhibit-%d-%d.png" % (exam, n) if n % 7 == 3 else None


def exhibit_text(exam, n):
    """The words the test bank's author wrote for an exhibit, for a candidate who cannot see it."""
    return "A box of one colour for exam %d question %d, with a darker frame." % (exam, n)


def yaml_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_test_bank(workdir, bank_tool, access=False):
    """Builds Varnock.mdb with 58 questions per exam and a few exhibits in workdir, under a
    password of the test run's own that the program, the tool and the shell then share."""
    os.environ.setdefault(PASSWORD_VARIABLE, "e2e-" + secrets.token_hex(8))
    src = os.path.join(workdir, "bank-source")
    os.makedirs(src, exist_ok=True)
    with open(os.path.join(src, "test-information.yaml"), "w") as f:
        f.write("test_name: Windows 2000 Professional Exam\n"
                "author_name: The end-to-end test\n"
                'copyright_date: "2026"\n'
                "test_description: |\n  A small bank written by the end-to-end test.\n"
                "test_disclaimer: |\n  Not a real exam.\n"
                "number_of_questions: 58\n")
    colours = [(40, 90, 200), (200, 80, 40), (40, 160, 80)]
    texts = []
    for exam in (1, 2, 3):
        lines = ["questions:"]
        for n in range(1, QUESTIONS_PER_EXAM + 1):
            lines.append("  - id: %d" % n)
            lines.append("    question: %s" % yaml_text("Exam %d question %d: which answers are right?" % (exam, n)))
            lines.append("    answers:")
            for k in range(1, 5):
                lines.append("      - %s" % yaml_text("Exam %d question %d answer %d" % (exam, n, k)))
            lines.append("    correct: [%s]" % ", ".join(str(c) for c in correct_choices(exam, n)))
            lines.append("    explanation: %s" % yaml_text("Explanation of exam %d question %d." % (exam, n)))
            picture = exhibit_name(exam, n)
            if picture:
                lines.append("    exhibit: %s" % picture)
                write_png(os.path.join(workdir, picture), 160 + 20 * exam, 100 + n, colours[exam - 1])
                texts.append("%s: %s" % (picture, yaml_text(exhibit_text(exam, n))))
        with open(os.path.join(src, "exam%d.yaml" % exam), "w") as f:
            f.write("\n".join(lines) + "\n")
    # A bank tool that keeps texts for exhibits reads them from here; an older one leaves it.
    with open(os.path.join(src, "exhibits.yaml"), "w") as f:
        f.write("\n".join(texts) + "\n")
    bank = os.path.join(workdir, "Varnock.mdb")
    if access:
        writer = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "support",
                              "jet4writer.py")
        proc = subprocess.run([sys.executable, writer, "bank", src, bank], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=120)
        check(proc.returncode == 0, "the Access writer failed: %s" % proc.stdout.decode("utf-8", "replace"))
        return bank
    proc = subprocess.run([bank_tool, "build", src, "-o", bank], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=60)
    check(proc.returncode == 0, "kestrum-bank build failed: %s" % proc.stdout.decode("utf-8", "replace"))
    return bank


def score_for(wrong):
    return (QUESTIONS_PER_EXAM - wrong) * 1000 // QUESTIONS_PER_EXAM
