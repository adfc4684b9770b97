#!/usr/bin/python3
"""Reads what jet4writer writes back with mdbtools' command-line tools (mdb-tables, mdb-schema,
mdb-export, mdb-count), a reader that shares no code with the writer, and compares every value.

mdb-export prints NULL and an empty text alike, so those two are checked as "no value" here;
libmdb itself tells them apart (mdb_crack_row's is_null), which is what the importer uses.
"""

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import jet4writer as jw  # noqa: E402

SOURCE_DIR = os.environ.get("TOLLVANE_SOURCE_DIR", os.path.normpath(os.path.join(HERE, "..", "..")))
WRITER = os.path.join(HERE, "jet4writer.py")

SCHEMA_TYPES = {"yesno": "Boolean", "byte": "Byte", "integer": "Integer", "long": "Long Integer",
                "datetime": "DateTime", "text": "Text", "memo": "Memo/Hyperlink", "ole": "OLE"}


def tool(*args):
    result = subprocess.run(list(args), capture_output=True)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), result.returncode,
                                                       result.stderr.decode(errors="replace")))
    return result.stdout.decode("utf-8")


def table_names(path):
    return [n for n in tool("mdb-tables", "-1", path).split("\n") if n]


def schema(path):
    """{table: [(column, type text)]} from mdb-schema's CREATE TABLE statements."""
    tables = {}
    current = None
    for line in tool("mdb-schema", path, "access").splitlines():
        line = line.strip()
        if line.startswith("CREATE TABLE ["):
            current = line[len("CREATE TABLE ["):-1]
            tables[current] = []
        elif current is not None and line.startswith("["):
            name, rest = line[1:].split("]", 1)
            tables[current].append((name, rest.strip().rstrip(",").replace(" NOT NULL", "").strip()))
        elif line.startswith(");"):
            current = None
    return tables


def export(path, table):
    """The header and rows of a table as mdb-export prints them (NULL printed as '')."""
    rows = list(csv.reader(io.StringIO(tool("mdb-export", "-b", "hex", path, table), newline="")))
    return rows[0], rows[1:]


def deleted_rows(path):
    """How many rows the data pages of path mark deleted (the tools cannot tell)."""
    with open(path, "rb") as f:
        data = f.read()
    count = 0
    for start in range(jw.PAGE_SIZE, len(data), jw.PAGE_SIZE):
        page = data[start:start + jw.PAGE_SIZE]
        if page[0] == 0x01 and page[4:8] != b"LVAL":
            rows = int.from_bytes(page[12:14], "little")
            count += sum(page[15 + 2 * i] >> 7 for i in range(rows))
    return count


def expected_cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, (bytes, bytearray)):
        return value.hex().upper()
    return str(value)


class ReadBack(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="jet4writer-")
        self.addCleanup(shutil.rmtree, self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertReadsBack(self, path, tables, encoded=False):
        """Every table, column, type and value of tables as mdbtools reads them from path."""
        self.assertEqual(table_names(path), [t["name"] for t in tables])
        types = schema(path)
        for described in tables:
            t = jw.Table(described)
            # A deleted column is in the rows but not in what a reader shows.
            kept = [n for n, c in enumerate(t.columns) if not c.deleted]
            columns = [t.columns[n] for n in kept]
            with self.subTest(table=t.name):
                self.assertEqual([c for c, _ in types[t.name]], [c.name for c in columns])
                for (name, shown), col in zip(types[t.name], columns):
                    self.assertTrue(shown.startswith(SCHEMA_TYPES[col.kind]), (name, shown))
                    if col.kind == "text":
                        self.assertIn("(%d)" % col.size, shown)
                header, rows = export(path, t.name)
                self.assertEqual(header, [c.name for c in columns])
                want = t.rows
                if t.deleted and len(rows) != len(t.rows):
                    # mdbtools 1.0 (Debian 12) reads deleted rows as if they were not: they
                    # come back in their places among the others.
                    want = [r for pair in zip(t.rows, t.deleted) for r in pair]
                    want += t.rows[len(t.deleted):] + t.deleted[len(t.rows):]
                self.assertEqual(len(rows), len(want))
                for n, (got, values) in enumerate(zip(rows, want)):
                    self.assertEqual(got, [expected_cell(values[k]) for k in kept], "row %d" % n)
        if not encoded:
            self.assertEqual(deleted_rows(path), sum(len(t.get("deleted", [])) for t in tables))


class Tables(ReadBack):
    def test_every_column_type_and_value_size(self):
        long_memo = "".join("Zeile %d: Müller zahlt 5 € an Åsa; \"quoted\".\n" % i for i in range(250))
        self.assertGreater(len(long_memo.encode("utf-16-le")), 3 * jw.PAGE_SIZE)  # chained pages
        one_page = "€uro " * 300     # never compressed (too long), one long-value page
        tables = [{"name": "Everything", "columns": [
            ("Flag", "yesno"), ("Small", "byte"), ("Medium", "integer"), ("Big", "long"),
            ("When", "datetime"), ("Name", "text", 20), ("Wide", "text"), ("Notes", "memo"),
            ("Blob", "ole"), ("Other", "yesno")],
            "rows": [
                [True, 0, -32768, -2147483648, 46023.5, "Müller", "x" * 255, "short memo", b"\x00\x01\xfe", False],
                [False, 255, 32767, 2147483647, 0.0, "", "Å\nline \"two\"", long_memo, None, True],
                [True, None, None, None, None, None, None, None, None, True],
                [False, 7, 1, 1, 1.0, "\u0100\u2000 low zero", "mixed € and ASCII", one_page, b"", False],
                [True, 1, 2, 3, 2.25, "ĀāĂ", "", "", b"x" * 5000, False],
            ]}]
        path = self.path("all.mdb")
        jw.write(path, tables)
        self.assertEqual([(c, t.split(" (")[0]) for c, t in schema(path)["Everything"]],
                         [(c[0], SCHEMA_TYPES[c[1]]) for c in tables[0]["columns"]])
        header, rows = export(path, "Everything")
        self.assertEqual(header, [c[0] for c in tables[0]["columns"]])
        # Dates come back formatted, the rest as written.
        self.assertEqual([r[4] for r in rows], ["01/01/26 12:00:00", "12/30/99 00:00:00", "",
                                                "12/31/99 00:00:00", "01/01/00 06:00:00"])
        self.assertEqual([r[:4] + r[5:] for r in rows],
                         [[expected_cell(v) for v in row[:4] + row[5:]] for row in tables[0]["rows"]])

    def test_many_tables_some_empty(self):
        tables = [{"name": name, "columns": [("B%d" % i, "text"), ("a%d" % i, "long"), ("Ü%d" % i, "memo")],
                   "rows": [["%s-%d" % (name, r), r, "memo %d" % r] for r in range(i)]}
                  for i, name in enumerate(["Zeta", "alpha", "Mixed Case Name", "ÄÖÜ", "t" * 64])]
        jw.write(self.path("many.mdb"), tables)
        self.assertReadsBack(self.path("many.mdb"), tables)
        system = tool("mdb-tables", "-1", "-S", self.path("many.mdb")).split()
        self.assertIn("MSysObjects", system)

    def test_ten_thousand_rows(self):
        rows = [[i, "row %05d %s" % (i, "ü" * (i % 50)), i % 3 == 0, ("memo %d " % i) * 20]
                for i in range(1, 10001)]
        tables = [{"name": "Big", "columns": [("ID", "long"), ("Label", "text", 80), ("Flag", "yesno"),
                                              ("Notes", "memo")], "rows": rows},
                  {"name": "After", "columns": [("ID", "long")], "rows": [[1], [2]]}]
        path = self.path("big.mdb")
        jw.write(path, tables)
        with open(path, "rb") as f:
            data = f.read()
        pages = len(data) // jw.PAGE_SIZE
        # So many pages that the table's usage map has to point to page-map pages.
        self.assertTrue(any(data[p * jw.PAGE_SIZE] == 0x05 for p in range(pages)))
        self.assertEqual(tool("mdb-count", path, "Big").strip(), "10000")
        header, got = export(path, "Big")
        self.assertEqual(len(got), 10000)
        self.assertEqual(got, [[expected_cell(v) for v in row] for row in rows])
        self.assertEqual(export(path, "After")[1], [["1"], ["2"]])

    def test_password_and_encoded_pages(self):
        tables = [t for t in jw.not_a_bank() if t["name"] == "Customers"]
        plain = "Anna Müller".encode("latin-1")   # as the compressed text holds it
        for password, key, readable in (("", 0, True), ("Secret€1", 0, True), ("", 0x12345678, False),
                                        ("pw", 0xFFFFFFFF, False)):
            with self.subTest(password=password, key=key):
                path = self.path("p.mdb")
                jw.write(path, tables, password=password, encoding_key=key)
                self.assertReadsBack(path, tables, encoded=bool(key))
                with open(path, "rb") as f:
                    self.assertEqual(plain in f.read(), readable)

    def test_deleted_columns(self):
        """Columns deleted since the rows were written, the file not compacted: the rows still
        hold them, and a reader takes the columns the definition has from their old places."""
        columns = [("ID", "long"), {"name": "Old", "type": "long", "deleted": True},
                   {"name": "OldText", "type": "text", "deleted": True}, ("Flag", "yesno"),
                   ("Count", "integer"), ("Name", "text"), ("Notes", "memo")]
        rows = [[i, 1000 + i, "gone %d" % i, i % 2 == 0, -i, "name %d" % i, "memo %d" % i]
                for i in range(1, 6)]
        path = self.path("deleted.mdb")
        jw.write(path, [{"name": "T", "columns": columns, "rows": rows}])
        kept = [0, 3, 4, 5, 6]
        self.assertEqual([c for c, _ in schema(path)["T"]], ["ID", "Flag", "Count", "Name", "Notes"])
        header, got = export(path, "T")
        self.assertEqual(got, [[expected_cell(row[k]) for k in kept] for row in rows])
        with open(path, "rb") as f:
            self.assertIn("gone 3".encode("latin-1"), f.read())  # still in the rows

    def test_refusals(self):
        cases = [
            ({"name": "T", "columns": [("A", "text", 3)], "rows": [["four"]]}, "more than the 3"),
            ({"name": "T", "columns": [("A", "byte")], "rows": [[256]]}, "out of range"),
            ({"name": "T", "columns": [("A", "long")], "rows": [["1"]]}, "not a whole number"),
            ({"name": "T", "columns": [("A", "long"), ("a", "long")]}, "twice"),
            ({"name": "T", "columns": [("A", "money")]}, "unknown type"),
            ({"name": "MSysThing", "columns": [("A", "long")]}, "MSys"),
        ]
        for described, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(jw.WriterError, message):
                    jw.write(self.path("bad.mdb"), [described])
                self.assertFalse(os.path.exists(self.path("bad.mdb")))


class Banks(ReadBack):
    def contents(self):
        """A small bank with the texts that go wrong in encodings."""
        contents = jw.generate_contents(4, seed=5)
        q = contents["exams"][0]
        q[0]["question"] = "Which of \"these\" is right?\nChoose one.\n"
        q[0]["answers"] = ["Müller", "Å", "€ 5", "l'apostrophe, \"quotes\""]
        q[1]["explanation"] = "Long. " * 2000   # several KB
        q[1]["exhibit"] = "e1-folder-perms.png"
        q[2]["exhibit"] = None
        q[3]["exhibit"] = None
        return contents

    def bank(self, contents, *options):
        source = self.path("source")
        jw.write_source(contents, source)
        self.assertEqual(jw.read_source(source), contents)
        out = self.path("bank.mdb")
        subprocess.run([sys.executable, WRITER, "bank", source, out] + list(options), check=True)
        return out

    def shape(self, *options):
        parser = jw.argparse.ArgumentParser()
        jw._shape_options(parser)
        return jw._shape(parser.parse_args(list(options)))

    def test_tidy_and_odd_shapes_read_back(self):
        contents = self.contents()
        for options in ([], ["--case", "mixed", "--shuffle", "7", "--no-exhibit", "alternate",
                             "--tick", "1:2:3", "--tick", "3:4:1"],
                        ["--case", "upper", "--no-exhibit", "empty", "--choice-type", "byte"],
                        ["--case", "lower", "--choice-type", "integer", "--answer-type", "memo"],
                        ["--choice-type", "long", "--shuffle", "x", "--deleted-rows"],
                        ["--choice-type", "integer", "--deleted-column", "IIS_Exam22:long",
                         "--deleted-column", "iis_exam1:memo", "--deleted-column", "Test Information:text"]):
            with self.subTest(options=options):
                path = self.bank(contents, *options)
                tables = jw.bank_tables(contents, self.shape(*options))
                self.assertEqual(any(t["deleted"] for t in tables), "--deleted-rows" in options)
                self.assertReadsBack(path, tables)

    def test_the_bank_as_its_sources_say(self):
        """Independent of the writer's own tables: keys hold the correct choices, sheets the
        ticks, and names and exhibits are where an importer looks for them."""
        contents = self.contents()
        path = self.bank(contents, "--case", "mixed", "--shuffle", "3", "--no-exhibit", "alternate",
                         "--tick", "1:2:3")
        names = table_names(path)
        self.assertEqual([n.lower() for n in names],
                         ["test information", "iis_exam11", "iis_exam1", "iis_exam22", "iis_exam2",
                          "iis_exam33", "iis_exam3"])
        self.assertTrue(all(n not in ("Test Information", "IIS_Exam1") for n in names))
        exhibits = []
        for table in names[1:]:
            exam = int(table[-1])
            key = table.lower().endswith("%d%d" % (exam, exam))
            header, rows = export(path, table)
            fields = [f.lower() for f, _ in jw.question_fields()]
            self.assertNotEqual([h.lower() for h in header], fields)
            self.assertEqual(sorted(h.lower() for h in header), sorted(fields))
            field = {h.lower(): i for i, h in enumerate(header)}
            for row, q in zip(rows, contents["exams"][exam - 1]):
                self.assertEqual(row[field["id"]], str(q["id"]))
                self.assertEqual(row[field["question"]], q["question"])
                self.assertEqual([row[field["answer%d" % k]] for k in range(1, 5)], q["answers"])
                self.assertEqual(row[field["explanation"]], q["explanation"])
                ticks = {3} if (exam, q["id"]) == (1, 2) else set()
                want = set(q["correct"]) if key else ticks
                self.assertEqual([row[field["correctanswer%d" % k]] for k in range(1, 5)],
                                 ["1" if k in want else "0" for k in range(1, 5)])
                exhibits.append(row[field["diagram1"]])
        self.assertIn("e1-folder-perms.png", exhibits)
        header, rows = export(path, names[0])
        info = dict(zip((h.lower() for h in header), rows[0]))
        self.assertEqual(info, contents["information"])

    def test_bundled_bank_sources(self):
        source = os.path.join(SOURCE_DIR, "data", "bank")
        contents = jw.read_source(source)
        path = self.path("bundled.mdb")
        subprocess.run([sys.executable, WRITER, "bank", source, path], check=True)
        self.assertReadsBack(path, jw.bank_tables(contents))
        self.assertEqual(len(export(path, "IIS_Exam33")[1]), len(contents["exams"][2]))

    def test_broken_shapes(self):
        contents = self.contents()
        path = self.bank(contents, "--drop-field", "iis_exam2:Explanation",
                         "--field-type", "IIS_Exam3:correctanswer2:text",
                         "--set-id", "IIS_Exam33:3:300", "--drop-table", "IIS_Exam22")
        types = schema(path)
        self.assertNotIn("IIS_Exam22", types)
        self.assertNotIn("explanation", [c for c, _ in types["IIS_Exam2"]])
        self.assertTrue(dict(types["IIS_Exam3"])["correctanswer2"].startswith("Text"))
        self.assertTrue(dict(types["IIS_Exam3"])["correctanswer1"].startswith("Boolean"))
        self.assertEqual([r[0] for r in export(path, "IIS_Exam33")[1]], ["1", "2", "300", "4"])
        self.assertEqual([r[0] for r in export(path, "IIS_Exam3")[1]], ["1", "2", "3", "4"])

    def test_not_a_bank(self):
        path = self.path("addresses.mdb")
        subprocess.run([sys.executable, WRITER, "notbank", path], check=True)
        self.assertEqual(table_names(path), ["Customers", "Orders"])
        customers, orders = jw.not_a_bank()
        self.assertEqual(export(path, "Customers")[1],
                         [[expected_cell(v) for v in r] for r in customers["rows"]])
        self.assertEqual([r[:2] + r[3:] for r in export(path, "Orders")[1]],
                         [[expected_cell(v) for v in r[:2] + r[3:]] for r in orders["rows"]])

    def test_corpus(self):
        folder = self.path("corpus")
        subprocess.run([sys.executable, WRITER, "corpus", folder], check=True)
        names = sorted(os.listdir(folder))
        self.assertEqual(names, sorted([c[0] for c in jw.CORPUS] + ["addresses.mdb"]))
        bank = ["test information", "iis_exam11", "iis_exam1", "iis_exam22", "iis_exam2",
                "iis_exam33", "iis_exam3"]
        for name in names:
            with self.subTest(name=name):
                tables = [t.lower() for t in table_names(os.path.join(folder, name))]
                want = {"addresses.mdb": ["customers", "orders"],
                        "missing-table.mdb": [t for t in bank if t != "iis_exam22"]}.get(name, bank)
                self.assertEqual(tables, want)
                # Two rows in the last table; mdbtools 1.0 also shows the two deleted ones.
                rows = len(export(os.path.join(folder, name), tables[-1])[1])
                self.assertIn(rows, (2, 4) if name == "bank-deleted.mdb" else (2,))

    def test_command_line_refusals(self):
        source = self.path("source")
        jw.write_source(self.contents(), source)
        for options, message in ((["--tick", "4:1:1"], "no exam 4"),
                                 (["--tick", "1:99:1"], "no question 99"),
                                 (["--drop-field", "IIS_Exam1:nosuch"], "no field nosuch"),
                                 (["--field-type", "IIS_Exam1:ID:money"], "unknown type money"),
                                 (["--set-id", "IIS_Exam1:99:1"], "no ID 99")):
            with self.subTest(options=options):
                out = self.path("refused.mdb")
                run = subprocess.run([sys.executable, WRITER, "bank", source, out] + options,
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr)
                self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    unittest.main(verbosity=2)
