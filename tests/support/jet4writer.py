#!/usr/bin/python3
"""Writes Microsoft Access (Jet 4) database files, for tests only.

Nothing else in reach writes .mdb files, so the importer's fixtures, its fuzz corpus and its
benchmark come from here. The layout follows the public notes on the MDB format (the mdbtools
project's HACKING notes): 4096-byte pages; the database definition page with its masked header;
the MSysObjects catalogue whose table definition sits on page 2; one table definition page per
table; data pages with row offsets, null masks and variable-column offset tables; usage maps
(inline for tables on a few hundred pages, through page-map pages beyond that); text in UCS-2 with
the 0xFF 0xFE compression; memos inline, on a long-value page, or chained over several of them;
Yes/No fields held in the null mask alone. Indexes are not written: readers do not need them.

As a module:

    write(path, [{"name": "Customers",
                  "columns": [("ID", "long"), ("Name", "text", 50), ("Notes", "memo")],
                  "rows": [[1, "Müller", None], {"ID": 2, "Name": "", "Notes": "x" * 9000}]}])

Column types: yesno, byte, integer, long, datetime (a float of days since 1899-12-30), text
(optional size in characters, default 255), memo, ole (bytes). A row is a list in column order or
a dict by column name (missing names are NULL). None is NULL; a Yes/No field cannot be NULL and
stores None as No. A table's optional "deleted" rows are written among the others and marked
deleted, as a file edited over time holds them. A column given as a dict with "deleted": True is
one deleted since the rows were written, in a file not compacted since: every row still holds its
value, but the table's definition no longer lists it (the other columns keep their numbers and
places in the row).

From the command line (see --help): `bank` writes a question bank from the YAML sources that
`kestrum-bank build` reads (with its exhibit texts, when it has them, in a table "Exhibits"),
`generate` a large deterministic bank, `notbank` a database that is no
question bank, `tables` any tables described in JSON, `corpus` a folder of small files of every
shape (for fuzzing); the bank commands take options for the odd
shapes that banks made by hand come in (names in other cases, shuffled columns, exhibits stored
empty instead of NULL, ticked answer sheets, choices stored as numbers, columns deleted without a
compaction since) and for broken ones (a
missing field, a choice of the wrong type, a sheet whose IDs differ from its key's).
"""

import argparse
import json
import os
import random
import re
import struct
import sys

PAGE_SIZE = 4096

# Column type codes.
T_BOOL, T_BYTE, T_INT, T_LONG, T_DATETIME = 0x01, 0x02, 0x03, 0x04, 0x08
T_TEXT, T_OLE, T_MEMO = 0x0A, 0x0B, 0x0C

TYPES = {"yesno": T_BOOL, "byte": T_BYTE, "integer": T_INT, "long": T_LONG,
         "datetime": T_DATETIME, "text": T_TEXT, "memo": T_MEMO, "ole": T_OLE}
FIXED_SIZE = {T_BOOL: 0, T_BYTE: 1, T_INT: 2, T_LONG: 4, T_DATETIME: 8}
PACK = {T_BYTE: "<B", T_INT: "<h", T_LONG: "<i", T_DATETIME: "<d"}

COL_FIXED, COL_UPDATABLE = 0x01, 0x02
TABLE_USER, TABLE_SYSTEM = 0x4E, 0x53
SYSTEM_FLAGS = 0x80000002 - (1 << 32)  # MSysObjects.Flags of a system table, as a signed long

DATA_HEADER = 14          # page type, 1, free space, owner, 4 unknown, row count
MAX_ROW = PAGE_SIZE - DATA_HEADER - 2
MAX_ROWS_PER_PAGE = 255   # a row pointer keeps the row number in one byte
MEMO_OVERHEAD = 12
MEMO_INLINE_LIMIT = 1024  # longer memos go to long-value pages
COMPRESS_LIMIT = 1024     # Access compresses no memo longer than this (in characters)
MAP_ROW_SIZE = 64         # usage maps are 64 bytes in Jet 4
MAP0_SPAN = (MAP_ROW_SIZE - 5) * 8
MAP1_SPAN = (PAGE_SIZE - 4) * 8
CHAIN_CHUNK = PAGE_SIZE - DATA_HEADER - 2 - 4

HEADER_MASK_KEY = bytes([0xC7, 0xDA, 0x39, 0x6B])
HEADER_MASK_START, HEADER_MASK_LENGTH = 0x18, 128
CREATED = 46023.5  # 2026-01-01 12:00, in Access' day count; fixed so that files are reproducible


class WriterError(ValueError):
    pass


def _rc4(key, length):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for _ in range(length):
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def encode_text(text, compress=True):
    """Text as Jet 4 stores it: UCS-2, or its compressed form when that is shorter.

    The compressed form starts with FF FE; single bytes stand for characters below U+0100 and a
    zero byte switches between that and plain UCS-2. A character whose low byte is zero would
    read as a switch in the plain mode, so text holding one is never compressed.
    """
    raw = text.encode("utf-16-le")
    if not compress or not text or b"\0" in raw[0::2]:
        return raw
    out = bytearray(b"\xff\xfe")
    for n, run in enumerate(_RUNS.findall(text)):
        narrow = run[0] < "\u0100"
        if n or not narrow:
            out.append(0)
        out += run.encode("latin-1" if narrow else "utf-16-le")
    return bytes(out) if len(out) < len(raw) else raw


_RUNS = re.compile("[\u0001-\u00ff]+|[^\u0000-\u00ff]+")


class Column:
    def __init__(self, column):
        self.deleted = False
        if isinstance(column, dict):
            name, kind, size = column["name"], column["type"], column.get("size")
            self.deleted = bool(column.get("deleted"))
        else:
            name, kind, size = column[0], column[1], (column[2] if len(column) > 2 else None)
        if kind not in TYPES:
            raise WriterError("column %s: unknown type %r" % (name, kind))
        self.name = name
        self.kind = kind
        self.type = TYPES[kind]
        self.size = size if size is not None else 255
        if self.type == T_TEXT and not 1 <= self.size <= 255:
            raise WriterError("column %s: a text holds 1 to 255 characters" % name)
        self.fixed = self.type in FIXED_SIZE
        self.number = 0
        self.var_index = 0
        self.fixed_offset = 0
        self.long_value = self.type in (T_MEMO, T_OLE)
        self.lval_pages = []  # long-value pages of this column, in order of use


class Table:
    def __init__(self, table, system=False):
        self.name = table["name"]
        self.system = system
        self.columns = [Column(c) for c in table["columns"]]
        if not self.columns:
            raise WriterError("table %s has no columns" % self.name)
        names = [c.name.lower() for c in self.columns]
        if len(set(names)) != len(names):
            raise WriterError("table %s names a column twice" % self.name)
        fixed = 0
        var = 0
        for number, col in enumerate(self.columns):
            col.number = number
            if col.fixed:
                col.fixed_offset = fixed
                fixed += FIXED_SIZE[col.type]
            else:
                col.var_index = var
                var += 1
        self.fixed_size = fixed
        self.var_count = var
        self.rows = [self._values(r) for r in table.get("rows", [])]
        self.deleted = [self._values(r) for r in table.get("deleted", [])]
        self.tdef_page = 0
        self.data_pages = []

    def _values(self, row):
        if isinstance(row, dict):
            by_name = {k.lower(): v for k, v in row.items()}
            unknown = set(by_name) - {c.name.lower() for c in self.columns}
            if unknown:
                raise WriterError("table %s has no column %s" % (self.name, sorted(unknown)[0]))
            return [by_name.get(c.name.lower()) for c in self.columns]
        if len(row) != len(self.columns):
            raise WriterError("table %s: a row of %d values for %d columns"
                              % (self.name, len(row), len(self.columns)))
        return list(row)


class DataPage:
    """A data page (rows of one table) or a long-value page ('LVAL' in place of the owner)."""

    def __init__(self, number, owner):
        self.number = number
        self.owner = owner
        self.rows = []
        self.deleted = set()
        self.used = DATA_HEADER

    def room(self):
        if len(self.rows) >= MAX_ROWS_PER_PAGE:
            return -1
        return PAGE_SIZE - self.used - 2

    def add(self, row, deleted=False):
        if len(row) > self.room():
            raise WriterError("internal: a row of %d bytes does not fit" % len(row))
        if deleted:
            self.deleted.add(len(self.rows))
        self.rows.append(row)
        self.used += 2 + len(row)
        return (self.number << 8) | (len(self.rows) - 1)

    def render(self):
        page = bytearray(PAGE_SIZE)
        page[0] = 0x01
        page[1] = 0x01
        struct.pack_into("<H", page, 2, PAGE_SIZE - self.used)
        if self.owner == "LVAL":
            page[4:8] = b"LVAL"
        else:
            struct.pack_into("<I", page, 4, self.owner)
        struct.pack_into("<H", page, 12, len(self.rows))
        end = PAGE_SIZE
        for i, row in enumerate(self.rows):
            start = end - len(row)
            page[start:end] = row
            flag = 0x8000 if i in self.deleted else 0
            struct.pack_into("<H", page, DATA_HEADER + 2 * i, start | flag)
            end = start
        return page


class _File:
    def __init__(self):
        self.pages = {}   # number -> DataPage, bytes or a callable giving bytes
        self.count = 0

    def allocate(self):
        self.count += 1
        return self.count - 1

    def data_page(self, owner):
        page = DataPage(self.allocate(), owner)
        self.pages[page.number] = page
        return page


def _usage_map(f, pages):
    """A 64-byte usage map row for a set of pages: inline (type 0) when they lie within
    MAP0_SPAN pages of each other, else a list of page-map pages (type 1)."""
    row = bytearray(MAP_ROW_SIZE)
    if not pages:
        return row
    low, high = min(pages), max(pages)
    if high - low < MAP0_SPAN:
        row[0] = 0
        struct.pack_into("<I", row, 1, low)
        for p in pages:
            i = p - low
            row[5 + i // 8] |= 1 << (i % 8)
        return row
    row[0] = 1
    slots = (MAP_ROW_SIZE - 1) // 4
    groups = {}
    for p in pages:
        groups.setdefault(p // MAP1_SPAN, []).append(p % MAP1_SPAN)
    if max(groups) >= slots:
        raise WriterError("the file is too large for a usage map")
    for index, bits in sorted(groups.items()):
        page = bytearray(PAGE_SIZE)
        page[0] = 0x05
        page[1] = 0x01
        for i in bits:
            page[4 + i // 8] |= 1 << (i % 8)
        number = f.allocate()
        f.pages[number] = bytes(page)
        struct.pack_into("<I", row, 1 + 4 * index, number)
    return row


def _memo_field(f, col, data, inline):
    """The 12-byte memo header (with the text after it when inline) for one value."""
    if inline:
        return struct.pack("<I", len(data) | 0x80000000) + bytes(8) + data
    if len(data) <= MAX_ROW:
        pointer = _lval_row(f, col, data)
        return struct.pack("<II", len(data) | 0x40000000, pointer) + bytes(4)
    # Chained: each piece starts with the pointer to the next one (zero for the last).
    pieces = [data[i:i + CHAIN_CHUNK] for i in range(0, len(data), CHAIN_CHUNK)]
    rows = []
    pointers = []
    for piece in pieces:
        row = bytearray(4) + piece
        rows.append(row)
        pointers.append(_lval_row(f, col, row))
    for row, following in zip(rows, pointers[1:]):
        struct.pack_into("<I", row, 0, following)
    return struct.pack("<II", len(data), pointers[0]) + bytes(4)


def _lval_row(f, col, row):
    page = col.lval_pages[-1] if col.lval_pages else None
    if page is None or page.room() < len(row):
        page = f.data_page("LVAL")
        col.lval_pages.append(page)
    # The page keeps the row itself, so a chained piece can still get its pointer.
    return page.add(row)


def _encode_value(table, col, value):
    """The bytes of one non-NULL, non-Yes/No value (memos: the bytes of the text only)."""
    where = "table %s, column %s" % (table.name, col.name)
    if col.type in PACK:
        if col.type == T_DATETIME:
            return struct.pack("<d", float(value))
        if isinstance(value, bool) or not isinstance(value, int):
            raise WriterError("%s: %r is not a whole number" % (where, value))
        try:
            return struct.pack(PACK[col.type], value)
        except struct.error:
            raise WriterError("%s: %d is out of range" % (where, value)) from None
    if col.type == T_OLE:
        return bytes(value)
    if not isinstance(value, str):
        raise WriterError("%s: %r is not a text" % (where, value))
    if "\0" in value:
        raise WriterError("%s: a text cannot hold NUL" % where)
    if col.type == T_TEXT:
        length = len(value.encode("utf-16-le")) // 2
        if length > col.size:
            raise WriterError("%s: %d characters, more than the %d the field holds"
                              % (where, length, col.size))
        return encode_text(value)
    return encode_text(value, compress=len(value) <= COMPRESS_LIMIT)


def _build_row(f, table, values):
    ncols = len(table.columns)
    mask = bytearray((ncols + 7) // 8)
    fixed = bytearray(table.fixed_size)
    var = [b""] * table.var_count
    memos = {}  # var index -> (column, data, inline)
    for col, value in zip(table.columns, values):
        if col.type == T_BOOL:
            if value:
                mask[col.number // 8] |= 1 << (col.number % 8)
            continue
        if value is None:
            continue
        mask[col.number // 8] |= 1 << (col.number % 8)
        data = _encode_value(table, col, value)
        if col.fixed:
            fixed[col.fixed_offset:col.fixed_offset + len(data)] = data
        elif col.long_value:
            memos[col.var_index] = [col, data, len(data) <= MEMO_INLINE_LIMIT]
        else:
            var[col.var_index] = data

    def size():
        tail = (2 * (table.var_count + 2)) if table.var_count else 0
        body = sum(len(v) for v in var) + sum(
            MEMO_OVERHEAD + (len(m[1]) if m[2] else 0) for m in memos.values())
        return 2 + table.fixed_size + body + tail + len(mask)

    # Long memos that still make the row too big go out of line, largest first.
    while size() > MAX_ROW:
        inline = [m for m in memos.values() if m[2]]
        if not inline:
            raise WriterError("table %s: a row of %d bytes does not fit on a page"
                              % (table.name, size()))
        max(inline, key=lambda m: len(m[1]))[2] = False
    for index, (col, data, inline) in memos.items():
        var[index] = _memo_field(f, col, data, inline)

    row = bytearray(struct.pack("<H", ncols)) + fixed
    if table.var_count:
        offsets = []
        for v in var:
            offsets.append(len(row))
            row += v
        eod = len(row)
        row += struct.pack("<H", eod)
        for offset in reversed(offsets):
            row += struct.pack("<H", offset)
        row += struct.pack("<H", table.var_count)
    row += mask
    return bytes(row)


def _write_rows(f, table):
    # Deleted rows keep their place among the others, as they do in a file edited over time.
    order = []
    for i, values in enumerate(table.rows):
        order.append((values, False))
        if i < len(table.deleted):
            order.append((table.deleted[i], True))
    order += [(values, True) for values in table.deleted[len(table.rows):]]
    page = None
    for values, deleted in order:
        row = _build_row(f, table, values)
        if page is None or page.room() < len(row):
            page = f.data_page(table.tdef_page)
            table.data_pages.append(page.number)
        page.add(row, deleted)


def _utf16_name(name):
    data = name.encode("utf-16-le")
    return struct.pack("<H", len(data)) + data


def _tdef(table, used_map, free_map, lval_maps):
    # A deleted column is left out; the others keep the numbers and places they had, and the
    # next column number stays where it was.
    cols = [c for c in table.columns if not c.deleted]
    head = bytearray(63)
    head[0] = 0x02
    head[1] = 0x01
    struct.pack_into("<I", head, 16, len(table.rows))
    head[24] = 0x01
    head[40] = TABLE_SYSTEM if table.system else TABLE_USER
    struct.pack_into("<HHH", head, 41, len(table.columns), sum(1 for c in cols if not c.fixed), len(cols))
    struct.pack_into("<II", head, 55, used_map, free_map)
    body = bytearray()
    for col in cols:
        entry = bytearray(25)
        entry[0] = col.type
        struct.pack_into("<HHH", entry, 5, col.number, col.var_index if not col.fixed else 0,
                         col.number)
        if col.type in (T_TEXT, T_MEMO):
            struct.pack_into("<H", entry, 11, 0x0409)  # General sort order
            entry[16] = 0x01                          # compressed Unicode allowed
        entry[15] = COL_UPDATABLE | (COL_FIXED if col.fixed else 0)
        if col.fixed:
            struct.pack_into("<H", entry, 21, col.fixed_offset)
        length = {T_TEXT: 2 * col.size, T_MEMO: 0, T_OLE: 0}.get(col.type,
                                                                 max(1, FIXED_SIZE.get(col.type, 0)))
        struct.pack_into("<H", entry, 23, length)
        body += entry
    for col in cols:
        body += _utf16_name(col.name)
    for number, (used, free) in lval_maps:
        body += struct.pack("<HII", number, used, free)
    body += struct.pack("<H", 0xFFFF)
    page = head + body
    if len(page) > PAGE_SIZE:
        raise WriterError("table %s: its definition does not fit on one page" % table.name)
    struct.pack_into("<I", page, 8, len(page))
    struct.pack_into("<H", page, 2, max(0, PAGE_SIZE - len(page) - 8))
    return bytes(page) + bytes(PAGE_SIZE - len(page))


def _header_page(password, encoding_key):
    page = bytearray(PAGE_SIZE)
    page[0:4] = b"\x00\x01\x00\x00"
    page[4:20] = b"Standard Jet DB\x00"
    struct.pack_into("<I", page, 0x14, 1)          # Jet 4
    struct.pack_into("<H", page, 0x3C, 1252)       # code page
    struct.pack_into("<I", page, 0x3E, encoding_key)
    # The password (up to 20 characters of UCS-2), masked with the whole days of the creation
    # date; an empty password leaves the mask alone.
    secret = password.encode("utf-16-le")
    if len(secret) > 40 or "\0" in password:
        raise WriterError("a database password holds at most 20 characters")
    secret += bytes(40 - len(secret))
    date_mask = struct.pack("<i", int(CREATED))
    for i in range(40):
        page[0x42 + i] = secret[i] ^ date_mask[i % 4]
    struct.pack_into("<H", page, 0x6E, 0x0409)     # General sort order
    struct.pack_into("<d", page, 0x72, CREATED)
    mask = _rc4(HEADER_MASK_KEY, HEADER_MASK_LENGTH)
    for i in range(HEADER_MASK_LENGTH):
        page[HEADER_MASK_START + i] ^= mask[i]
    return bytes(page)


def _encode_page(page, number, encoding_key):
    """An "encoded" database's page: RC4 over the whole page, keyed with the database key
    combined with the page number."""
    stream = _rc4(struct.pack("<I", encoding_key ^ number), PAGE_SIZE)
    return bytes(a ^ b for a, b in zip(page, stream))


CATALOGUE_COLUMNS = [("Id", "long"), ("ParentId", "long"), ("Name", "text", 128),
                     ("Type", "integer"), ("DateCreate", "datetime"), ("DateUpdate", "datetime"),
                     ("Flags", "long"), ("ForeignName", "text", 128), ("Database", "memo"),
                     ("Connect", "memo"), ("LvProp", "ole")]
CONTAINER_TABLES, CONTAINER_DATABASES, CONTAINER_RELATIONSHIPS = 0x0F000001, 0x0F000002, 0x0F000003
CONTAINER_ROOT = 0x0F000000
OBJECT_TABLE, OBJECT_DATABASE, OBJECT_CONTAINER = 1, 2, 3


def write(path, tables, password="", encoding_key=0):
    """Writes the tables (see the module's notes) as a Jet 4 database at path.

    A password is stored as Access stores a database password; it encrypts nothing. A non-zero
    encoding_key writes an "encoded" database, every page but the first scrambled with RC4.
    """
    user = [Table(t) for t in tables]
    names = [t.name.lower() for t in user]
    if len(set(names)) != len(names):
        raise WriterError("two tables share a name")
    if any(n.startswith("msys") for n in names):
        raise WriterError("table names starting with MSys are the catalogue's")
    relationships = Table({"name": "MSysRelationships", "columns": [
        ("ccolumn", "long"), ("grbit", "long"), ("icolumn", "long"), ("szColumn", "text", 64),
        ("szObject", "text", 64), ("szReferencedColumn", "text", 64),
        ("szReferencedObject", "text", 64), ("szRelationship", "text", 64)]}, system=True)

    f = _File()
    f.allocate()                      # 0: database definition
    f.allocate()                      # 1: usage maps
    catalogue_tdef = f.allocate()     # 2: MSysObjects, where every reader looks for it
    assert catalogue_tdef == 2
    for t in [relationships] + user:
        t.tdef_page = f.allocate()

    def entry(id_, parent, name, kind, flags):
        return [id_, parent, name, kind, CREATED, CREATED, flags, None, None, None, None]

    rows = [entry(CONTAINER_TABLES, CONTAINER_ROOT, "Tables", OBJECT_CONTAINER, 0),
            entry(CONTAINER_DATABASES, CONTAINER_ROOT, "Databases", OBJECT_CONTAINER, 0),
            entry(CONTAINER_RELATIONSHIPS, CONTAINER_ROOT, "Relationships", OBJECT_CONTAINER, 0),
            entry(0x0F000004, CONTAINER_DATABASES, "MSysDb", OBJECT_DATABASE, 0),
            entry(2, CONTAINER_TABLES, "MSysObjects", OBJECT_TABLE, SYSTEM_FLAGS),
            entry(relationships.tdef_page, CONTAINER_TABLES, "MSysRelationships", OBJECT_TABLE,
                  SYSTEM_FLAGS)]
    rows += [entry(t.tdef_page, CONTAINER_TABLES, t.name, OBJECT_TABLE, 0) for t in user]
    catalogue = Table({"name": "MSysObjects", "columns": CATALOGUE_COLUMNS, "rows": rows},
                      system=True)
    catalogue.tdef_page = catalogue_tdef

    everything = [catalogue, relationships] + user
    for t in everything:
        _write_rows(f, t)

    # The maps go on page 1 and, when it is full, on further pages at the end.
    map_pages = [DataPage(1, 0)]
    f.pages[1] = map_pages[0]
    empty = bytes(MAP_ROW_SIZE)

    def place(row):
        if map_pages[-1].room() < len(row):
            map_pages.append(f.data_page(0))
        return map_pages[-1].add(bytes(row))

    place(empty)  # row 0: the database's own map of free pages; none are free
    tdefs = {}
    for t in everything:
        used = place(_usage_map(f, t.data_pages))
        free = place(empty)
        lval = [(c.number, (place(_usage_map(f, [p.number for p in c.lval_pages])), place(empty)))
                for c in t.columns if c.long_value and not c.deleted]
        tdefs[t.tdef_page] = _tdef(t, used, free, lval)

    f.pages[0] = _header_page(password, encoding_key)
    f.pages.update(tdefs)
    tmp = path + ".tmp"
    try:
        with open(tmp, "wb") as out:
            for number in range(f.count):
                page = f.pages[number]
                page = page.render() if isinstance(page, DataPage) else page
                out.write(_encode_page(page, number, encoding_key) if encoding_key and number else page)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


# ---------------------------------------------------------------------------------------------
# Question banks

INFORMATION_TABLE = "Test Information"
EXHIBITS_TABLE = "Exhibits"  # optional: the texts written for the exhibit pictures
EXHIBITS_FIELDS = [("diagram1", "text"), ("description", "memo")]
INFORMATION_FIELDS = [("test_name", "text"), ("author_name", "text"), ("copyright_date", "text"),
                      ("test_description", "memo"), ("test_disclaimer", "memo"),
                      ("number_of_questions", "text")]
EXAM_COUNT = 3


def key_table(exam):
    return "IIS_Exam%d%d" % (exam, exam)


def sheet_table(exam):
    return "IIS_Exam%d" % exam


def question_fields(choice_type="yesno", answer_type="text"):
    return ([("ID", "long"), ("question", "memo")]
            + [("answer%d" % k, answer_type) for k in range(1, 5)]
            + [("correctanswer%d" % k, choice_type) for k in range(1, 5)]
            + [("explanation", "memo"), ("diagram1", "text")])


def read_source(folder):
    """The contents of a bank source folder, as `kestrum-bank build` reads it: every scalar is
    taken as the text it is written as."""
    import yaml  # python3-yaml; only the bank command needs it

    def load(name):
        with open(os.path.join(folder, name), encoding="utf-8") as stream:
            return yaml.load(stream, Loader=yaml.BaseLoader)

    info = load("test-information.yaml")
    contents = {"information": {name: info[name] for name, _ in INFORMATION_FIELDS}, "exams": []}
    for exam in range(1, EXAM_COUNT + 1):
        questions = []
        for q in load("exam%d.yaml" % exam)["questions"]:
            questions.append({"id": int(q["id"]), "question": q["question"],
                              "answers": list(q["answers"]),
                              "correct": sorted({int(c) for c in q["correct"]}),
                              "explanation": q["explanation"], "exhibit": q.get("exhibit")})
        contents["exams"].append(questions)
    if os.path.exists(os.path.join(folder, "exhibits.yaml")):
        contents["exhibits"] = dict(load("exhibits.yaml") or {})
    return contents


def _quoted(text):
    return json.dumps(text, ensure_ascii=False)


def write_source(contents, folder):
    """Writes contents back as a source folder that `kestrum-bank build` reads."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "test-information.yaml"), "w", encoding="utf-8") as out:
        for name, _ in INFORMATION_FIELDS:
            out.write("%s: %s\n" % (name, _quoted(contents["information"][name])))
    for exam, questions in enumerate(contents["exams"], 1):
        with open(os.path.join(folder, "exam%d.yaml" % exam), "w", encoding="utf-8") as out:
            out.write("questions:\n")
            for q in questions:
                out.write("  - id: %d\n    question: %s\n    answers:\n" % (q["id"], _quoted(q["question"])))
                for answer in q["answers"]:
                    out.write("      - %s\n" % _quoted(answer))
                out.write("    correct: [%s]\n" % ", ".join(str(c) for c in q["correct"]))
                out.write("    explanation: %s\n" % _quoted(q["explanation"]))
                if q.get("exhibit"):
                    out.write("    exhibit: %s\n" % _quoted(q["exhibit"]))
    if contents.get("exhibits"):
        with open(os.path.join(folder, "exhibits.yaml"), "w", encoding="utf-8") as out:
            for name, text in sorted(contents["exhibits"].items()):
                out.write("%s: %s\n" % (_quoted(name), _quoted(text)))


def generate_contents(questions, seed=1):
    """A deterministic bank of `questions` questions per exam, with texts of mixed lengths and
    letters, some exhibits and one to three correct choices per question."""
    rng = random.Random(seed)
    words = ("server domain volume printer policy network profile registry driver quota share "
             "folder permission account backup restore cluster address route Müller Å €").split()

    def sentence(low, high):
        return " ".join(rng.choice(words) for _ in range(rng.randint(low, high)))

    contents = {"information": {
        "test_name": "Generated Exam", "author_name": "jet4writer", "copyright_date": "2026",
        "test_description": "Generated questions.\n", "test_disclaimer": "For tests only.\n",
        "number_of_questions": str(questions)}, "exams": []}
    for exam in range(1, EXAM_COUNT + 1):
        items = []
        for i in range(1, questions + 1):
            correct = sorted(rng.sample(range(1, 5), rng.choice((1, 1, 1, 2, 3))))
            items.append({
                "id": i,
                "question": "Exam %d, question %d: %s?\n\n%s\n" % (exam, i, sentence(8, 30),
                                                                    sentence(0, 40)),
                "answers": [sentence(2, 12) for _ in range(4)],
                "correct": correct,
                "explanation": "%s.\n\n%s.\n" % (sentence(15, 60), sentence(0, 60)),
                "exhibit": ("e%d-%d.png" % (exam, i)) if i % 7 == 0 else None})
        contents["exams"].append(items)
    return contents


class Shape:
    """How a bank is laid out in its Access file; the defaults are what a tidy bank looks like."""

    def __init__(self, case="asis", shuffle=None, no_exhibit="null", ticks=(), choice_type="yesno",
                 answer_type="text", drop_fields=(), field_types=(), set_ids=(), drop_tables=(),
                 deleted_rows=False, deleted_columns=()):
        self.case = case
        self.shuffle = shuffle
        self.no_exhibit = no_exhibit
        self.ticks = list(ticks)               # (exam, id, choice)
        self.choice_type = choice_type
        self.answer_type = answer_type
        self.drop_fields = list(drop_fields)   # (table, field)
        self.field_types = list(field_types)   # (table, field, type)
        self.set_ids = list(set_ids)           # (table, old id, new id)
        self.drop_tables = list(drop_tables)
        self.deleted_rows = deleted_rows        # every question table holds deleted questions too
        self.deleted_columns = list(deleted_columns)  # (table, type): a column deleted, not compacted


def _recase(name, case, salt):
    if case == "lower":
        return name.lower()
    if case == "upper":
        return name.upper()
    if case == "mixed":
        # A different mix per name, never the name as it is
        letters = [i for i, c in enumerate(name) if c.isalpha()]
        out = list(name)
        for n, i in enumerate(letters):
            out[i] = out[i].upper() if (n + salt) % 2 else out[i].lower()
        mixed = "".join(out)
        return mixed if mixed != name else name.swapcase()
    return name


def _same(a, b):
    return a.lower() == b.lower()


def bank_tables(contents, shape=None):
    """The tables of a bank-shaped Access file for contents (see read_source)."""
    shape = shape or Shape()
    for exam, _, _ in shape.ticks:
        if not 1 <= exam <= EXAM_COUNT:
            raise WriterError("there is no exam %d to tick" % exam)
    info = contents["information"]
    tables = [{"name": INFORMATION_TABLE, "columns": list(INFORMATION_FIELDS),
               "rows": [{name: info[name] for name, _ in INFORMATION_FIELDS}]}]
    for exam, qid, _ in shape.ticks:
        if qid not in {q["id"] for q in contents["exams"][exam - 1]}:
            raise WriterError("exam %d has no question %d to tick" % (exam, qid))
    missing = 0
    for exam in range(1, EXAM_COUNT + 1):
        questions = contents["exams"][exam - 1]
        for table, is_key in ((key_table(exam), True), (sheet_table(exam), False)):
            rows = []
            for q in questions:
                ticked = set(q["correct"]) if is_key else {
                    c for e, i, c in shape.ticks if e == exam and i == q["id"]}
                exhibit = q.get("exhibit") or None
                if exhibit is None:
                    empty = {"null": False, "empty": True, "alternate": missing % 2 == 1}[shape.no_exhibit]
                    missing += 1
                    exhibit = "" if empty else None
                row = {"ID": q["id"], "question": q["question"], "explanation": q["explanation"],
                       "diagram1": exhibit}
                for k in range(1, 5):
                    row["answer%d" % k] = q["answers"][k - 1]
                    row["correctanswer%d" % k] = k in ticked
                rows.append(row)
            deleted = []
            if shape.deleted_rows:
                for row in rows:
                    gone = dict(row, ID=row["ID"] + 1000000, question="(deleted) " + row["question"])
                    gone["correctanswer1"] = not row["correctanswer1"]
                    deleted.append(gone)
            tables.append({"name": table, "rows": rows, "deleted": deleted,
                           "columns": question_fields(shape.choice_type, shape.answer_type)})
    if contents.get("exhibits"):
        tables.append({"name": EXHIBITS_TABLE, "columns": list(EXHIBITS_FIELDS),
                       "rows": [{"diagram1": name, "description": text}
                                for name, text in sorted(contents["exhibits"].items())]})
    return _reshape(tables, shape)


def _reshape(tables, shape):
    def find(name):
        for t in tables:
            if _same(t["name"], name):
                return t
        raise WriterError("there is no table %s" % name)

    for table, field, kind in shape.field_types:
        t = find(table)
        matches = [i for i, c in enumerate(t["columns"]) if _same(c[0], field)]
        if not matches:
            raise WriterError("table %s has no field %s" % (table, field))
        t["columns"][matches[0]] = (t["columns"][matches[0]][0], kind)
    for table, field in shape.drop_fields:
        t = find(table)
        kept = [c for c in t["columns"] if not _same(c[0], field)]
        if len(kept) == len(t["columns"]):
            raise WriterError("table %s has no field %s" % (table, field))
        t["columns"] = kept
        for row in t["rows"] + t.get("deleted", []):
            for name in list(row):
                if _same(name, field):
                    del row[name]
    for table, old, new in shape.set_ids:
        t = find(table)
        rows = [r for r in t["rows"] if r.get("ID") == old]
        if not rows:
            raise WriterError("table %s has no ID %d" % (table, old))
        rows[0]["ID"] = new
    for table in shape.drop_tables:
        tables.remove(find(table))
    # Values follow their fields' types: choices stored as numbers hold 0 and 1 (Access' own
    # Yes is -1, which a Byte cannot hold), as texts "1" and "0".
    for t in tables:
        for name, kind in t["columns"]:
            for row in t["rows"] + t.get("deleted", []):
                if name in row:
                    row[name] = _convert(row[name], kind)
    for salt, t in enumerate(tables):
        if shape.shuffle is not None:
            random.Random("%s/%s" % (shape.shuffle, t["name"])).shuffle(t["columns"])
        renamed = {c[0]: _recase(c[0], shape.case, salt + n) for n, c in enumerate(t["columns"])}
        t["columns"] = [(renamed[c[0]],) + tuple(c[1:]) for c in t["columns"]]
        t["rows"] = [{renamed[k]: v for k, v in row.items()} for row in t["rows"]]
        t["deleted"] = [{renamed[k]: v for k, v in row.items()} for row in t.get("deleted", [])]
        t["name"] = _recase(t["name"], shape.case, salt)
    # Last, so that no other option sees them: columns every row holds and the definition has
    # dropped, right after the first column.
    for table, kind in shape.deleted_columns:
        t = find(table)
        name = "was_%s_%d" % (kind, len(t["columns"]))
        t["columns"].insert(1, {"name": name, "type": kind, "deleted": True})
        for row in t["rows"] + t.get("deleted", []):
            row[name] = DELETED_VALUES[kind]
    return tables


# What a deleted column still holds in every row.
DELETED_VALUES = {"yesno": True, "byte": 7, "integer": -7, "long": 700000, "datetime": 1.5,
                  "text": "gone", "memo": "a memo no longer listed", "ole": b"gone"}


NUMBER_RANGE = {"byte": (0, 255), "integer": (-32768, 32767), "long": (-2 ** 31, 2 ** 31 - 1)}


def _convert(value, kind):
    """A value for a field of another type than the bank's own: a number as text, a text as its
    number (or, when it is none, its length), and so on."""
    if value is None:
        return None
    if kind == "yesno":
        return bool(value)
    if kind in ("text", "memo"):
        text = str(int(value)) if isinstance(value, bool) else str(value)
        return text[:255] if kind == "text" else text
    if kind in ("byte", "integer", "long"):
        low, high = NUMBER_RANGE[kind]
        number = int(value) if not isinstance(value, str) else (
            int(value) if value.strip().lstrip("-").isdigit() else len(value))
        return min(max(number, low), high)
    if kind == "datetime":
        return float(value) if isinstance(value, (int, float)) else 0.0
    return value.encode("utf-8") if isinstance(value, str) else bytes(value)


def not_a_bank():
    """A small database of another kind: an address book."""
    return [
        {"name": "Customers", "columns": [("CustomerID", "long"), ("Name", "text", 80),
                                          ("City", "text", 40), ("Active", "yesno"),
                                          ("Notes", "memo")],
         "rows": [[1, "Anna Müller", "Zürich", True, "Prefers e-mail."],
                  [2, "Bjørn Å", "Oslo", False, None],
                  [3, "Café \"Central\"", "Wien", True, "Two lines\nof notes"]]},
        {"name": "Orders", "columns": [("OrderID", "long"), ("CustomerID", "long"),
                                       ("Placed", "datetime"), ("Total", "long")],
         "rows": [[10, 1, 46000.0, 1250], [11, 3, 46001.25, 99]]},
    ]


# ---------------------------------------------------------------------------------------------
# Command line

def _parse_tick(text):
    try:
        exam, qid, choice = (int(p) for p in text.split(":"))
    except ValueError:
        raise argparse.ArgumentTypeError("expected EXAM:ID:CHOICE, e.g. 1:3:2") from None
    if not 1 <= choice <= 4:
        raise argparse.ArgumentTypeError("a choice is 1 to 4")
    return exam, qid, choice


def _parts(count, usage):
    def parse(text):
        parts = text.rsplit(":", count - 1)
        if len(parts) != count or not all(parts):
            raise argparse.ArgumentTypeError("expected " + usage)
        return parts
    return parse


def _set_id(text):
    """TABLE:OLD:NEW; a NEW that is no whole number is kept as text, for an ID field of text."""
    table, old, new = _parts(3, "TABLE:OLD:NEW")(text)
    try:
        old = int(old)
    except ValueError:
        raise argparse.ArgumentTypeError("the old ID is a whole number") from None
    try:
        return table, old, int(new)
    except ValueError:
        return table, old, new


def _shape_options(parser):
    g = parser.add_argument_group("shape of the bank")
    g.add_argument("--case", choices=("asis", "lower", "upper", "mixed"), default="asis",
                   help="letter case of table and field names")
    g.add_argument("--shuffle", metavar="SEED", help="shuffle the column order of every table")
    g.add_argument("--no-exhibit", choices=("null", "empty", "alternate"), default="null",
                   help="diagram1 of a question without an exhibit: NULL, an empty text, or "
                        "the two in turn")
    g.add_argument("--tick", type=_parse_tick, action="append", default=[], metavar="EXAM:ID:CHOICE",
                   help="tick a choice in an answer sheet (repeatable)")
    g.add_argument("--choice-type", choices=("yesno", "byte", "integer", "long", "text"),
                   default="yesno", help="type of the correctanswer fields")
    g.add_argument("--answer-type", choices=("text", "memo"), default="text",
                   help="type of the answer fields")
    g.add_argument("--deleted-rows", action="store_true",
                   help="every question table also holds deleted rows (IDs from 1000001)")
    g.add_argument("--deleted-column", type=_parts(2, "TABLE:TYPE"), action="append", default=[],
                   metavar="TABLE:TYPE", help="every row of TABLE also holds a value of a column of "
                   "TYPE that its definition no longer has: deleted, and the file not compacted since")
    b = parser.add_argument_group("broken shapes (TABLE and FIELD match without regard to case)")
    b.add_argument("--drop-field", type=_parts(2, "TABLE:FIELD"), action="append", default=[],
                   metavar="TABLE:FIELD", help="leave a field out")
    b.add_argument("--field-type", type=_parts(3, "TABLE:FIELD:TYPE"), action="append", default=[],
                   metavar="TABLE:FIELD:TYPE", help="give a field another type (%s)" % ", ".join(TYPES))
    b.add_argument("--set-id", type=_set_id, action="append", default=[], metavar="TABLE:OLD:NEW",
                   help="change one question's ID in one table")
    b.add_argument("--drop-table", action="append", default=[], metavar="TABLE",
                   help="leave a table out")


def _shape(args):
    for _, _, kind in args.field_type:
        if kind not in TYPES:
            raise WriterError("unknown type %s" % kind)
    for _, kind in args.deleted_column:
        if kind not in TYPES:
            raise WriterError("unknown type %s" % kind)
    return Shape(case=args.case, shuffle=args.shuffle, no_exhibit=args.no_exhibit, ticks=args.tick,
                 choice_type=args.choice_type, answer_type=args.answer_type,
                 drop_fields=[tuple(p) for p in args.drop_field],
                 field_types=[tuple(p) for p in args.field_type], set_ids=args.set_id,
                 drop_tables=args.drop_table, deleted_rows=args.deleted_rows,
                 deleted_columns=[tuple(p) for p in args.deleted_column])


# Small files of every shape, for a fuzz corpus: (file name, shape options, write options).
CORPUS = [
    ("bank.mdb", {}, {}),
    ("bank-mixed.mdb", {"case": "mixed", "shuffle": "1", "no_exhibit": "alternate",
                        "ticks": [(1, 1, 2), (2, 2, 4)]}, {}),
    ("bank-numbers.mdb", {"choice_type": "integer", "answer_type": "memo", "case": "upper"}, {}),
    ("bank-byte.mdb", {"choice_type": "byte", "no_exhibit": "empty"}, {}),
    ("bank-deleted.mdb", {"deleted_rows": True}, {}),
    ("bank-password.mdb", {}, {"password": "Varnock"}),
    ("bank-encoded.mdb", {}, {"encoding_key": 0x5A17C0DE}),
    ("missing-field.mdb", {"drop_fields": [("IIS_Exam2", "explanation")]}, {}),
    ("text-choice.mdb", {"field_types": [("IIS_Exam11", "correctanswer3", "text")]}, {}),
    ("ids-differ.mdb", {"set_ids": [("IIS_Exam3", 2, 20)]}, {}),
    ("missing-table.mdb", {"drop_tables": ["IIS_Exam22"]}, {}),
]


def write_corpus(folder, questions=2):
    """The CORPUS files and a database that is no bank, into folder."""
    os.makedirs(folder, exist_ok=True)
    contents = generate_contents(questions, seed=11)
    contents["exams"][0][0]["question"] = "Müller, Å, €, \"quotes\"\nand lines\n"
    contents["exams"][0][1]["explanation"] = "Long explanation. " * 400
    for name, shape, options in CORPUS:
        write(os.path.join(folder, name), bank_tables(contents, Shape(**shape)), **options)
    write(os.path.join(folder, "addresses.mdb"), not_a_bank())
    return [name for name, _, _ in CORPUS] + ["addresses.mdb"]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Writes Access (Jet 4) files for tests.")
    commands = parser.add_subparsers(dest="command", required=True)
    files = argparse.ArgumentParser(add_help=False)
    g = files.add_argument_group("the file")
    g.add_argument("--password", default="",
                   help="a database password (Access keeps it in the header; it encrypts nothing)")
    g.add_argument("--encoding-key", type=lambda t: int(t, 0), default=0, metavar="KEY",
                   help="write an encoded database with this 32-bit key (e.g. 0x12345678)")
    p = commands.add_parser("bank", parents=[files], help="a bank-shaped file from YAML bank sources")
    p.add_argument("source")
    p.add_argument("output")
    _shape_options(p)
    p = commands.add_parser("generate", parents=[files], help="a bank-shaped file of N questions per exam")
    p.add_argument("questions", type=int)
    p.add_argument("output")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--source-out", metavar="DIR",
                   help="also write the same bank as YAML sources into DIR")
    _shape_options(p)
    p = commands.add_parser("notbank", parents=[files], help="an Access file that is not a question bank")
    p.add_argument("output")
    p = commands.add_parser("tables", parents=[files], help="tables described in JSON (a list of "
                            '{"name", "columns": [[name, type, size?]], "rows": [...]})')
    p.add_argument("description", help="JSON file, or - for standard input")
    p.add_argument("output")
    p = commands.add_parser("corpus", help="small files of every bank shape and one that is no "
                            "bank, into a folder (a fuzz corpus)")
    p.add_argument("folder")
    p.add_argument("--questions", type=int, default=2, help="questions per exam (default 2)")
    args = parser.parse_args(argv)
    if args.command == "corpus":
        try:
            write_corpus(args.folder, args.questions)
        except (WriterError, OSError) as e:
            print("jet4writer: %s" % e, file=sys.stderr)
            return 1
        return 0
    options = {"password": args.password, "encoding_key": args.encoding_key}
    try:
        if not 0 <= args.encoding_key <= 0xFFFFFFFF:
            raise WriterError("the encoding key is a 32-bit number")
        if args.command == "bank":
            write(args.output, bank_tables(read_source(args.source), _shape(args)), **options)
        elif args.command == "generate":
            contents = generate_contents(args.questions, args.seed)
            if args.source_out:
                write_source(contents, args.source_out)
            write(args.output, bank_tables(contents, _shape(args)), **options)
        elif args.command == "notbank":
            write(args.output, not_a_bank(), **options)
        else:
            with (sys.stdin if args.description == "-" else open(args.description, encoding="utf-8")) as stream:
                write(args.output, json.load(stream), **options)
    except (WriterError, OSError, KeyError) as e:
        print("jet4writer: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
