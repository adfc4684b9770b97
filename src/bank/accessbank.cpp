#include "bank/accessbank.h"

#include "bank/sidedata.h"
#include "bank/accessreader.h"
#include "bank/statements.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QSet>

// glib first, outside the C linkage block that mdbtools.h opens around its includes.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace bank {

namespace {

// The bytes of a row offset that give the position in the page; the others are flags.
constexpr int kRowOffsetMask = 0x1fff;
// A memo's length word: the top two bits say where its text is, the rest how long it is.
constexpr guint32 kMemoLengthMask = 0x3fffffff;
// No question text comes near this; a memo claiming more is taken for damage, not read.
constexpr guint32 kLongestMemo = 64u << 20;

const QString kInformationTable = QStringLiteral("Test Information");
const QStringList kInformationFields = {
    QStringLiteral("test_name"),       QStringLiteral("author_name"),     QStringLiteral("copyright_date"),
    QStringLiteral("test_description"), QStringLiteral("test_disclaimer"), QStringLiteral("number_of_questions"),
};

// The fields of a question table in the order questionFields() gives them. Written out here, so
// that reading stays apart from bankfile.cpp and its encryption (the fuzz target needs only this).
const QStringList kQuestionFields = {
    QStringLiteral("ID"),             QStringLiteral("question"),       QStringLiteral("answer1"),
    QStringLiteral("answer2"),        QStringLiteral("answer3"),        QStringLiteral("answer4"),
    QStringLiteral("correctanswer1"), QStringLiteral("correctanswer2"), QStringLiteral("correctanswer3"),
    QStringLiteral("correctanswer4"), QStringLiteral("explanation"),    QStringLiteral("diagram1"),
};

QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL: return QStringLiteral("Yes/No");
    case MDB_BYTE: return QStringLiteral("Byte");
    case MDB_INT: return QStringLiteral("Integer");
    case MDB_LONGINT: return QStringLiteral("Long Integer");
    case MDB_MONEY: return QStringLiteral("Currency");
    case MDB_FLOAT: return QStringLiteral("Single");
    case MDB_DOUBLE: return QStringLiteral("Double");
    case MDB_DATETIME: return QStringLiteral("Date/Time");
    case MDB_BINARY: return QStringLiteral("Binary");
    case MDB_TEXT: return QStringLiteral("Text");
    case MDB_OLE: return QStringLiteral("OLE Object");
    case MDB_MEMO: return QStringLiteral("Memo");
    case MDB_REPID: return QStringLiteral("Replication ID");
    case MDB_NUMERIC: return QStringLiteral("Decimal");
    case MDB_COMPLEX: return QStringLiteral("Attachment");
    default: return QStringLiteral("of unknown type %1").arg(type);
    }
}

bool isNumber(int type)
{
    switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

// Types whose values read as text: everything but the binary ones.
bool readsAsText(int type)
{
    return type != MDB_OLE && type != MDB_BINARY && type != MDB_COMPLEX && type != MDB_REPID;
}

// How a field is used, which decides the types it may have.
enum class Use { Text, Choice, Id };

struct HandleCloser
{
    void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
};
struct TableFreer
{
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;
using Table = std::unique_ptr<MdbTableDef, TableFreer>;

// A table found and its wanted fields matched to its columns, ready to be read.
struct OpenedTable
{
    Table table;
    QString name; // as the file has it
    std::vector<int> columns; // the column of each wanted field
};

// The wanted fields of one row, as text: a null QString for NULL; Yes/No as "0" or "1". Handed to
// the reader's caller a row at a time, with the row's number from 1; the vector may be reused.
using Row = std::vector<QString>;
using RowHandler = std::function<Status(Row &row, size_t number)>;

class AccessReader
{
public:
    AccessReader(MdbHandle *mdb, QString file) : m_mdb(mdb), m_file(std::move(file)) {}

    Status read(AccessBankSink &sink);

private:
    Status failure(const QString &what) const
    {
        return Status::failure(QStringLiteral("Cannot import '%1': %2").arg(m_file, what));
    }
    Expected<OpenedTable> openTable(const QString &wanted, const QStringList &fields, const QList<Use> &uses);
    bool rowLayoutFits(int start, size_t size, bool variableColumns) const;
    Status readRows(OpenedTable &table, const RowHandler &handle);
    Expected<QString> fieldText(MdbColumn *column, const MdbField &field);
    Expected<QByteArray> memoBytes(const MdbField &field);
    Status readQuestions(OpenedTable &table, int exam, QuestionTable kind, std::vector<qint64> &ids, AccessBankSink &sink);
    Status readExhibitTexts(OpenedTable &table, AccessBankSink &sink);

    MdbHandle *m_mdb;
    QString m_file;
    QHash<QString, MdbCatalogEntry *> m_tables; // case-folded name -> catalogue entry
    QStringList m_tableNames;                   // user tables, as the file names them
};

// Jet 4 text as stored: UTF-16LE, or after the marker 0xFF 0xFE "compressed", one byte for each
// character below U+0100 and a 0x00 byte switching between that and two-byte units. Read as the
// format notes and libmdb read it, but into UTF-16 as it is: libmdb converts from UCS-2 and so
// turns every character beyond U+FFFF (a surrogate pair) into "??".
QString decodeJet4Text(const QByteArray &raw)
{
    const auto *bytes = reinterpret_cast<const uchar *>(raw.constData());
    const qsizetype size = raw.size();
    // At most one character for each byte stored; written in place, then cut to length.
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype length = 0;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        for (qsizetype i = 2; i < size;) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                out[length++] = char16_t(bytes[i]);
                ++i;
            } else if (i + 1 < size) {
                out[length++] = char16_t(bytes[i] | (bytes[i + 1] << 8));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        for (qsizetype i = 0; i + 1 < size; i += 2)
            out[length++] = char16_t(bytes[i] | (bytes[i + 1] << 8));
    }
    text.truncate(length);
    return text.isNull() ? QStringLiteral("") : text; // a value, if an empty one: not NULL
}

// A memo's stored bytes: in the row, on one long-value page, or chained over several. The pages
// are found through libmdb, which checks their numbers and row offsets.
Expected<QByteArray> AccessReader::memoBytes(const MdbField &field)
{
    if (field.siz < MDB_MEMO_OVERHEAD)
        return Status::failure(QStringLiteral("a memo header is cut short"));
    const guint32 header = guint32(mdb_get_int32(m_mdb->pg_buf, field.start));
    const guint32 length = header & kMemoLengthMask;
    if (length > kLongestMemo)
        return Status::failure(QStringLiteral("a memo claims %1 bytes").arg(length));
    const char *row = reinterpret_cast<const char *>(m_mdb->pg_buf);
    if (header & 0x80000000u) // in the row, after the header
        return QByteArray(row + field.start + MDB_MEMO_OVERHEAD, field.siz - MDB_MEMO_OVERHEAD);

    int pageRow = int(mdb_get_int32(m_mdb->pg_buf, field.start + 4));
    const bool onePage = header & 0x40000000u;
    if (!onePage && (header & 0xC0000000u) != 0)
        return Status::failure(QStringLiteral("a memo is stored in a way this reader does not know"));
    QByteArray bytes;
    // A chain never has more links than its length needs pages: a loop in it is damage.
    for (guint32 links = 0; pageRow != 0 && links <= length / 8 + 1; ++links) {
        void *page = nullptr;
        int start = 0;
        size_t size = 0;
        if (mdb_find_pg_row(m_mdb, pageRow, &page, &start, &size) != 0 || start < 0
            || size_t(start) + size > size_t(m_mdb->fmt->pg_size))
            return Status::failure(QStringLiteral("the text of a memo cannot be found in the file"));
        const char *data = static_cast<const char *>(page) + start;
        if (onePage)
            return QByteArray(data, qsizetype(std::min<size_t>(size, length)));
        if (size < 4)
            return Status::failure(QStringLiteral("the text of a memo cannot be found in the file"));
        bytes.append(data + 4, qsizetype(size - 4));
        if (guint32(bytes.size()) >= length)
            break;
        pageRow = int(mdb_get_int32(page, start));
    }
    if (guint32(bytes.size()) < length)
        return Status::failure(QStringLiteral("the text of a memo is cut short"));
    bytes.truncate(length);
    return bytes;
}

Expected<QString> AccessReader::fieldText(MdbColumn *column, const MdbField &field)
{
    const int type = column->col_type;
    if (type == MDB_BOOL) // the value is the null-mask bit: set means Yes
        return QString(field.is_null ? QStringLiteral("0") : QStringLiteral("1"));
    if (field.is_null)
        return QString();
    // What a damaged row says of where its value lies is not to be trusted.
    if (field.start < 0 || field.siz < 0 || qint64(field.start) + field.siz > qint64(m_mdb->fmt->pg_size))
        return Status::failure(QStringLiteral("a value lies outside its page"));
    if (field.siz == 0)
        return QString(QStringLiteral(""));

    if (!IS_JET3(m_mdb) && (type == MDB_TEXT || type == MDB_MEMO)) {
        if (type == MDB_TEXT)
            return decodeJet4Text(QByteArray(reinterpret_cast<const char *>(m_mdb->pg_buf) + field.start, field.siz));
        auto bytes = memoBytes(field);
        if (!bytes)
            return bytes.status();
        return decodeJet4Text(bytes.value());
    }

    // Jet 3 text is in a code page, which libmdb converts (CP1252 unless MDB_JET3_CHARSET says
    // otherwise), as it does numbers and dates. It converts into a buffer of its bind size and
    // cuts what does not fit; sized here from the field's own length (at most three bytes of
    // UTF-8 for each byte stored), nothing is cut.
    size_t bound = size_t(field.siz);
    if (type == MDB_MEMO) {
        if (field.siz < MDB_MEMO_OVERHEAD)
            return Status::failure(QStringLiteral("a memo header is cut short"));
        const guint32 length = guint32(mdb_get_int32(m_mdb->pg_buf, field.start)) & kMemoLengthMask;
        if (length > kLongestMemo)
            return Status::failure(QStringLiteral("a memo claims %1 bytes").arg(length));
        bound = std::max<size_t>({bound, length, size_t(m_mdb->fmt->pg_size)});
    }
    mdb_set_bind_size(m_mdb, bound * 3 + 16);

    char *text = nullptr;
    if (type == MDB_NUMERIC)
        text = mdb_numeric_to_string(m_mdb, field.start, column->col_scale, column->col_prec);
    else
        text = mdb_col_to_string(m_mdb, m_mdb->pg_buf, field.start, type, field.siz);
    if (!text)
        return Status::failure(QStringLiteral("a value cannot be read"));
    QString value = QString::fromUtf8(text);
    g_free(text);
    if (type == MDB_MEMO && value.isEmpty()) {
        // libmdb gives an empty text when it cannot follow a memo to the page that holds it.
        const guint32 header = guint32(mdb_get_int32(m_mdb->pg_buf, field.start));
        if (!(header & 0x80000000u) && (header & kMemoLengthMask) > 4)
            return Status::failure(QStringLiteral("the text of a memo cannot be found in the file"));
    }
    return value;
}

Expected<OpenedTable> AccessReader::openTable(const QString &wanted, const QStringList &fields, const QList<Use> &uses)
{
    MdbCatalogEntry *entry = m_tables.value(wanted.toCaseFolded());
    OpenedTable result{Table(mdb_read_table(entry)), QString::fromUtf8(entry->object_name), {}};
    MdbTableDef *table = result.table.get();
    // libmdb walks a table's pages through its usage map without looking whether it found one.
    if (!table || !table->usage_map || !mdb_read_columns(table))
        return failure(QStringLiteral("table %1 cannot be read (the file is damaged).").arg(entry->object_name));

    // Which column holds each wanted field.
    QHash<QString, int> columnOf;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        columnOf.insert(QString::fromUtf8(column->name).toCaseFolded(), int(i));
    }
    for (qsizetype f = 0; f < fields.size(); ++f) {
        const int c = columnOf.value(fields.at(f).toCaseFolded(), -1);
        if (c < 0)
            return failure(QStringLiteral("table %1 has no field %2.").arg(result.name, fields.at(f)));
        auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, unsigned(c)));
        const int type = column->col_type;
        const Use use = uses.at(f);
        const bool fits = use == Use::Choice ? (type == MDB_BOOL || isNumber(type))
                        : use == Use::Id     ? (isNumber(type) || type == MDB_TEXT)
                                             : readsAsText(type);
        if (!fits) {
            const QString expected = use == Use::Choice ? QStringLiteral("Yes/No or a number")
                                   : use == Use::Id     ? QStringLiteral("a number")
                                                        : QStringLiteral("text");
            return failure(QStringLiteral("table %1, field %2 is %3, not %4.")
                               .arg(result.name, QString::fromUtf8(column->name), typeName(type), expected));
        }
        result.columns.push_back(c);
    }
    return result;
}

// Whether what a row says of its own layout (its column count at the start; the null mask, the
// count of variable columns and their offsets at the end) lies inside the row: mdb_crack_row
// reads them where the row says, without looking.
bool AccessReader::rowLayoutFits(int start, size_t size, bool variableColumns) const
{
    const unsigned char *page = m_mdb->pg_buf;
    if (start < 0 || size == 0 || size_t(start) + size > size_t(m_mdb->fmt->pg_size))
        return false;
    const size_t end = size_t(start) + size - 1; // the row's last byte
    if (IS_JET3(m_mdb)) {
        const size_t columns = page[start];
        const size_t mask = (columns + 7) / 8;
        if (size < 2 + mask)
            return false;
        if (!variableColumns)
            return true;
        const size_t variable = page[end - mask];
        const size_t jumps = (size - 1) / 256;
        return variable <= columns && size >= 3 + mask + jumps + variable;
    }
    const size_t columns = size_t(page[start]) | size_t(page[start + 1]) << 8;
    const size_t mask = (columns + 7) / 8;
    if (size < 2 + mask)
        return false;
    if (!variableColumns)
        return true;
    if (size < 4 + mask)
        return false;
    const size_t variable = size_t(page[end - mask - 1]) | size_t(page[end - mask]) << 8;
    return variable <= columns && size >= 6 + mask + 2 * variable;
}

Status AccessReader::readRows(OpenedTable &opened, const RowHandler &handle)
{
    MdbTableDef *table = opened.table.get();
    mdb_rewind_table(table);
    std::vector<MdbField> cracked(table->num_cols);
    Row row(opened.columns.size());
    size_t rows = 0;
    while (mdb_fetch_row(table)) {
        // mdb_fetch_row leaves the row's page in pg_buf; splitting the row again gives what its
        // bound values do not: whether a text is NULL or empty.
        int start = 0;
        size_t size = 0;
        const auto after = [rows] {
            return rows == 0 ? QStringLiteral("at its first row") : QStringLiteral("after %1 rows").arg(rows);
        };
        if (table->cur_row == 0 || mdb_find_row(m_mdb, int(table->cur_row) - 1, &start, &size) != 0
            || !rowLayoutFits(start & kRowOffsetMask, size, table->num_var_cols > 0))
            return failure(QStringLiteral("table %1 cannot be read %2 (the file is damaged).").arg(opened.name, after()));
        // One field for each column of the definition, in its order. The row may hold more
        // columns than that (those deleted since it was written, in a file not compacted since:
        // they keep their places in the row, and are passed over) or fewer (those added since).
        const int count = mdb_crack_row(table, start & kRowOffsetMask, size, cracked.data());
        if (count < 0)
            return failure(QStringLiteral("table %1 cannot be read %2 (the file is damaged).").arg(opened.name, after()));

        for (size_t f = 0; f < opened.columns.size(); ++f) {
            const int c = opened.columns[f];
            auto *column = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, unsigned(c)));
            if (column->col_num >= count || cracked[size_t(c)].colnum != c) {
                row[f] = QString(); // a column added after the row was written: NULL
                continue;
            }
            auto text = fieldText(column, cracked[size_t(c)]);
            if (!text)
                return failure(QStringLiteral("table %1, field %2, %3: %4 (the file is damaged).")
                                   .arg(opened.name, QString::fromUtf8(column->name), after(), text.message()));
            row[f] = std::move(text).value();
        }
        ++rows;
        if (Status handled = handle(row, rows); !handled)
            return handled;
    }
    if (rows < table->num_rows)
        return failure(QStringLiteral("table %1 holds %2 rows, but only %3 can be read (the file is damaged).")
                           .arg(opened.name).arg(table->num_rows).arg(rows));
    return Status::success();
}

// Reads a question table a row at a time into questions for the sink, with the IDs in `ids`.
Status AccessReader::readQuestions(OpenedTable &table, int exam, QuestionTable kind, std::vector<qint64> &ids,
                                   AccessBankSink &sink)
{
    const QStringList &names = kQuestionFields;
    QSet<qint64> seen;
    return readRows(table, [&](Row &row, size_t r) -> Status {
        Question q;
        const QString idText = row[0].trimmed();
        if (row[0].isNull())
            return failure(QStringLiteral("table %1, field ID: row %2 has no ID.").arg(table.name).arg(r));
        bool whole = false;
        q.id = idText.toLongLong(&whole);
        if (!whole) {
            // A number written otherwise ("12.0", "1e3"). Converted only within qint64's range:
            // beyond it the conversion is undefined.
            constexpr double kIdLimit = 9223372036854775808.0; // 2^63
            const double number = idText.toDouble(&whole);
            whole = whole && std::isfinite(number) && number == std::trunc(number);
            if (whole && !(number >= -kIdLimit && number < kIdLimit))
                return failure(QStringLiteral("table %1, field ID: '%2' (row %3) is out of the range of an ID.")
                                   .arg(table.name, row[0]).arg(r));
            q.id = whole ? qint64(number) : 0;
        }
        if (!whole)
            return failure(QStringLiteral("table %1, field ID: '%2' (row %3) is not a whole number.")
                               .arg(table.name, row[0]).arg(r));
        if (seen.contains(q.id))
            return failure(QStringLiteral("table %1, field ID: question ID %2 is there twice.").arg(table.name).arg(q.id));
        seen.insert(q.id);
        ids.push_back(q.id);
        q.question = std::move(row[1]);
        for (int k = 0; k < 4; ++k) {
            q.answers[size_t(k)] = std::move(row[size_t(2 + k)]);
            const QString &choice = row[size_t(6 + k)];
            if (choice.isNull())
                return failure(QStringLiteral("table %1, field %2, question ID %3: the field has no value.")
                                   .arg(table.name, names.at(6 + k)).arg(q.id));
            bool number = false;
            const double value = choice.toDouble(&number);
            if (!number)
                return failure(QStringLiteral("table %1, field %2, question ID %3: '%4' is not a number.")
                                   .arg(table.name, names.at(6 + k)).arg(q.id).arg(choice));
            q.correct[size_t(k)] = value != 0;
        }
        q.explanation = std::move(row[10]);
        q.diagram = std::move(row[11]);
        return sink.question(exam, kind, std::move(q));
    });
}

// Reads the texts written for the exhibits: a row without a text is none; one without a picture
// name, or a name given twice, is refused.
Status AccessReader::readExhibitTexts(OpenedTable &table, AccessBankSink &sink)
{
    QSet<QString> seen;
    return readRows(table, [&](Row &row, size_t r) -> Status {
        if (row[1].trimmed().isEmpty())
            return Status::success();
        if (row[0].trimmed().isEmpty())
            return failure(QStringLiteral("table %1, field diagram1: row %2 has a text but no picture name.")
                               .arg(table.name).arg(r));
        if (seen.contains(row[0]))
            return failure(QStringLiteral("table %1, field diagram1: '%2' is there twice.").arg(table.name, row[0]));
        seen.insert(row[0]);
        return sink.exhibitText(row[0], row[1]);
    });
}

// The catalogue table MSysObjects, the file's list of tables (its definition is always on page
// 2): how many rows its definition says it holds, and how many can be read. Nothing when it has
// no definition and usage map libmdb can read: mdb_read_catalog walks it without looking.
struct CatalogueRows
{
    unsigned held = 0;
    unsigned readable = 0;
};

std::optional<CatalogueRows> catalogueRows(MdbHandle *mdb)
{
    MdbCatalogEntry catalogue{};
    catalogue.mdb = mdb;
    catalogue.object_type = MDB_TABLE;
    catalogue.table_pg = 2;
    std::strncpy(catalogue.object_name, "MSysObjects", MDB_MAX_OBJ_NAME);
    Table table(mdb_read_table(&catalogue));
    if (!table || !table->usage_map || !mdb_read_columns(table.get()))
        return std::nullopt;
    // mdb_read_catalog passes over a row it cannot read, and stops at a page it cannot: a file
    // cut short or damaged there would look like one without those tables.
    CatalogueRows rows;
    rows.held = table->num_rows;
    mdb_rewind_table(table.get());
    while (rows.readable < rows.held && mdb_fetch_row(table.get()))
        ++rows.readable;
    return rows;
}

Status AccessReader::read(AccessBankSink &sink)
{
    const auto catalogue = catalogueRows(m_mdb);
    if (!catalogue || !mdb_read_catalog(m_mdb, MDB_TABLE) || !m_mdb->catalog)
        return failure(QStringLiteral("its list of tables cannot be read. The file is damaged, or encrypted in a way "
                                      "this reader cannot read (Access 2007 and later encrypt a file that has a "
                                      "database password: remove the password in Access and import it again)."));
    if (catalogue->readable < catalogue->held)
        return failure(QStringLiteral("its list of tables is damaged (it holds %1 entries, but only %2 can be read). "
                                      "The file is damaged.").arg(catalogue->held).arg(catalogue->readable));
    for (unsigned i = 0; i < m_mdb->catalog->len; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (!entry || !mdb_is_user_table(entry))
            continue;
        const QString name = QString::fromUtf8(entry->object_name);
        m_tableNames << name;
        m_tables.insert(name.toCaseFolded(), entry);
    }

    QStringList required = {kInformationTable};
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        required << answerSheetTable(exam) << answerKeyTable(exam);
    QStringList missing;
    for (const QString &table : required)
        if (!m_tables.contains(table.toCaseFolded()))
            missing << table;
    if (!missing.isEmpty()) {
        QStringList present = m_tableNames;
        present.sort(Qt::CaseInsensitive);
        const QString tables = present.isEmpty() ? QStringLiteral("It has no tables.")
                                                 : QStringLiteral("Its tables are: %1.").arg(present.join(QStringLiteral(", ")));
        return Status::failure(QStringLiteral("'%1' is not a question bank: it has no table %2. %3")
                                   .arg(m_file, missing.join(QStringLiteral(", ")), tables));
    }

    // Every table and field is looked at before any row is read: a file of the wrong shape is
    // refused at once, before any work.
    const QList<Use> questionUses = {Use::Id,     Use::Text,   Use::Text,   Use::Text,   Use::Text,   Use::Text,
                                     Use::Choice, Use::Choice, Use::Choice, Use::Choice, Use::Text,   Use::Text};
    auto information = openTable(kInformationTable, kInformationFields, QList<Use>(kInformationFields.size(), Use::Text));
    if (!information)
        return information.status();
    std::vector<OpenedTable> tables; // per exam: the key, then the sheet
    for (int exam = 1; exam <= rules::kExamCount; ++exam)
        for (const QString &name : {answerKeyTable(exam), answerSheetTable(exam)}) {
            auto table = openTable(name, kQuestionFields, questionUses);
            if (!table)
                return table.status();
            tables.push_back(std::move(table).value());
        }
    std::optional<OpenedTable> exhibits;
    if (m_tables.contains(kExhibitsTable.toCaseFolded())) {
        auto table = openTable(kExhibitsTable, {QStringLiteral("diagram1"), QStringLiteral("description")},
                               {Use::Text, Use::Text});
        if (!table)
            return table.status();
        exhibits = std::move(table).value();
    }

    std::optional<TestInformation> first;
    Status read = readRows(information.value(), [&first](Row &row, size_t) {
        if (!first)
            first = TestInformation{row[0], row[1], row[2], row[3], row[4], row[5]};
        return Status::success();
    });
    if (!read)
        return read;
    if (!first)
        return failure(QStringLiteral("table %1 has no row.").arg(information->name));
    if (Status taken = sink.information(*first); !taken)
        return taken;

    for (int exam = 1; exam <= rules::kExamCount; ++exam) {
        OpenedTable &key = tables[size_t(exam - 1) * 2];
        OpenedTable &sheet = tables[size_t(exam - 1) * 2 + 1];
        std::vector<qint64> keyIds;
        std::vector<qint64> sheetIds;
        if (Status keyRead = readQuestions(key, exam, QuestionTable::AnswerKey, keyIds, sink); !keyRead)
            return keyRead;
        if (Status sheetRead = readQuestions(sheet, exam, QuestionTable::AnswerSheet, sheetIds, sink); !sheetRead)
            return sheetRead;

        // The score joins the sheet with the key on ID: every question must be in both.
        const QSet<qint64> inKey(keyIds.begin(), keyIds.end());
        const QSet<qint64> inSheet(sheetIds.begin(), sheetIds.end());
        for (qint64 id : sheetIds)
            if (!inKey.contains(id))
                return failure(QStringLiteral("table %1, field ID: question ID %2 is not in the answer key %3.")
                                   .arg(sheet.name).arg(id).arg(key.name));
        for (qint64 id : keyIds)
            if (!inSheet.contains(id))
                return failure(QStringLiteral("table %1, field ID: question ID %2 is not in the answer sheet %3.")
                                   .arg(key.name).arg(id).arg(sheet.name));
    }
    if (exhibits)
        return readExhibitTexts(*exhibits, sink);
    return Status::success();
}

// Gathers a streamed read into whole contents.
class ContentsSink : public AccessBankSink
{
public:
    ContentsSink()
    {
        m_contents.exhibitsAsGiven = true;
        m_contents.answerSheets.emplace();
    }
    Status information(const TestInformation &information) override
    {
        m_contents.information = information;
        return Status::success();
    }
    Status question(int exam, QuestionTable table, Question &&question) override
    {
        auto &questions = table == QuestionTable::AnswerKey ? m_contents.exams : *m_contents.answerSheets;
        questions[size_t(exam - 1)].push_back(std::move(question));
        return Status::success();
    }
    Status exhibitText(const QString &diagram, const QString &text) override
    {
        m_contents.exhibitTexts.insert(diagram, text);
        return Status::success();
    }
    BankContents take() { return std::move(m_contents); }

private:
    BankContents m_contents;
};

// The reader's settings come from the environment: text comes out as UTF-8, and no debugging
// options of a user's own change what is read.
void prepareReaderEnvironment()
{
    if (qgetenv("MDBICONV") != "UTF-8")
        qputenv("MDBICONV", "UTF-8");
    if (qEnvironmentVariableIsSet("MDBOPTS"))
        qunsetenv("MDBOPTS");
}

Status readOpened(MdbHandle *opened, const QString &name, AccessBankSink &sink)
{
    Handle mdb(opened);
    if (!mdb)
        return Status::failure(QStringLiteral("Cannot import '%1': it cannot be opened as an Access database "
                                              "(the file is damaged or of a version this reader does not know).")
                                   .arg(name));
    mdb_set_boolean_fmt_numbers(mdb.get());
    return AccessReader(mdb.get(), name).read(sink);
}

Expected<BankContents> readWhole(const std::function<Status(AccessBankSink &)> &read)
{
    ContentsSink sink;
    if (Status status = read(sink); !status)
        return status;
    return sink.take();
}

// What the reader sends back: whether it succeeded, the message or the contents.
QDataStream &operator<<(QDataStream &out, const Question &q)
{
    out << q.id << q.question;
    for (int k = 0; k < 4; ++k)
        out << q.answers[size_t(k)] << q.correct[size_t(k)];
    return out << q.explanation << q.diagram;
}

QDataStream &operator>>(QDataStream &in, Question &q)
{
    in >> q.id >> q.question;
    for (int k = 0; k < 4; ++k)
        in >> q.answers[size_t(k)] >> q.correct[size_t(k)];
    return in >> q.explanation >> q.diagram;
}

void writeQuestions(QDataStream &out, const std::vector<Question> &questions)
{
    out << quint32(questions.size());
    for (const Question &q : questions)
        out << q;
}

bool readQuestions(QDataStream &in, std::vector<Question> &questions)
{
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        Question q;
        in >> q;
        questions.push_back(std::move(q));
    }
    return in.status() == QDataStream::Ok;
}

QByteArray serialise(const Expected<BankContents> &result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << result.ok();
    if (!result) {
        out << result.message();
        return bytes;
    }
    const TestInformation &t = result->information;
    out << t.testName << t.authorName << t.copyrightDate << t.testDescription << t.testDisclaimer
        << t.numberOfQuestions;
    for (int e = 0; e < rules::kExamCount; ++e) {
        writeQuestions(out, result->exams[size_t(e)]);
        writeQuestions(out, (*result->answerSheets)[size_t(e)]);
    }
    out << result->exhibitTexts;
    return bytes;
}

std::optional<Expected<BankContents>> deserialise(const QByteArray &bytes)
{
    QDataStream in(bytes);
    bool ok = false;
    in >> ok;
    if (!ok) {
        QString message;
        in >> message;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        return Expected<BankContents>(Status::failure(message));
    }
    BankContents contents;
    contents.exhibitsAsGiven = true;
    TestInformation &t = contents.information;
    in >> t.testName >> t.authorName >> t.copyrightDate >> t.testDescription >> t.testDisclaimer >> t.numberOfQuestions;
    std::array<std::vector<Question>, rules::kExamCount> sheets;
    for (int e = 0; e < rules::kExamCount; ++e)
        if (!readQuestions(in, contents.exams[size_t(e)]) || !readQuestions(in, sheets[size_t(e)]))
            return std::nullopt;
    contents.answerSheets = std::move(sheets);
    in >> contents.exhibitTexts;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return Expected<BankContents>(std::move(contents));
}

} // namespace

bool looksLikeAccessFile(const QByteArray &head)
{
    return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

bool isAccessFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && looksLikeAccessFile(file.read(32));
}

Status readAccessBankInProcess(const QString &path, AccessBankSink &sink)
{
    prepareReaderEnvironment();
    return readOpened(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS), path, sink);
}

Expected<BankContents> readAccessBankInProcess(const QString &path)
{
    return readWhole([&path](AccessBankSink &sink) { return readAccessBankInProcess(path, sink); });
}

Expected<BankContents> readAccessBankFromMemory(const QByteArray &bytes, const QString &name)
{
    prepareReaderEnvironment();
    // libmdb takes the buffer as writable but, opened without MDB_WRITABLE, only reads it; it
    // still gets a copy of its own.
    QByteArray copy = bytes;
    return readWhole([&](AccessBankSink &sink) {
        return readOpened(mdb_open_buffer(copy.data(), size_t(copy.size()), MDB_NOFLAGS), name, sink);
    });
}

Status checkAccessFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Status::failure(QStringLiteral("Cannot import '%1': the file does not exist.").arg(path));
    if (info.isDir())
        return Status::failure(QStringLiteral("Cannot import '%1': it is a folder, not a file.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(QStringLiteral("Cannot import '%1': %2.").arg(path, file.errorString()));
    if (!looksLikeAccessFile(file.read(32)))
        return Status::failure(QStringLiteral("Cannot import '%1': it is not an Access database.").arg(path));
    return Status::success();
}

Expected<BankContents> readAccessBank(const QString &path)
{
    if (Status access = checkAccessFile(path); !access)
        return access;
    auto received = runAccessReader(path, {QStringLiteral("read"), path}, {}, readerTimeLimit(path));
    if (!received)
        return received.status();
    auto result = deserialise(received.value());
    if (!result)
        return Status::failure(QStringLiteral("Cannot import '%1': the Access reader stopped on it (an incomplete "
                                              "answer); the file is damaged.").arg(path));
    return std::move(*result);
}

QByteArray readForParent(const QString &path)
{
    return serialise(readAccessBankInProcess(path));
}

} // namespace bank
