/*
 * Keeps the record set behind one window's data control. refresh() opens the connection when
 * needed and decides whether the record source is a table or a Jet query. It then fills either a
 * flat list of row ids (m_keys, m_keyWidth entries per row) or, for a query that cannot be keyed,
 * whole rows in m_rows. Every move goes through moveTo: it first writes pending edits with
 * updateRecord, then loads the new current row into m_current and hands it to each binding. Errors
 * come back as a Status whose message names the source through describeSource.
 */
#include "bank/datacontrol.h"

#include "bank/jetsql.h"
#include "bank/recordsetplan.h"
#include "bank/settings.h"

#include <QFileInfo>

#include <optional>

namespace bank {

DataControl::DataControl(QObject *parent)
    : QObject(parent), m_databaseName(QString::fromLatin1(kBankFileName)), m_connect(defaultConnect())
{
}

DataControl::~DataControl() = default;

QString DataControl::describeSource() const
{
    // Without a connection, the file is named from the absolute path of the configured file name.
    const QString where = m_db ? m_db->describe()
                               : QStringLiteral("the question bank '%1'").arg(QFileInfo(m_databaseName).absoluteFilePath());
    // A table is named by its real name, and query text is quoted only while it is under 40
    // characters. A source of 40 or more characters that is not a table reads as "a query of ...".
    if (!m_table.isEmpty() || m_recordSource.size() < 40)
        return QStringLiteral("'%1' of %2").arg(m_table.isEmpty() ? m_recordSource : m_table, where);
    return QStringLiteral("a query of %1").arg(where);
}

Status DataControl::ensureConnection()
{
    // The connection is kept across refreshes and dropped only by close(), so a later refresh
    // reuses it even if the file name or connect string has changed since.
    if (m_db)
        return Status::success();
    // Opened in the default ReadWrite mode, keyed with the password taken from the connect string.
    auto db = Database::open(m_databaseName, passwordFromConnect(m_connect));
    if (!db)
        return db.status();
    m_db = std::move(db).value();
    return Status::success();
}

Status DataControl::refresh()
{
    // Edits of the old current row are saved before anything is torn down; if saving fails, the
    // old record set stays open with the same current row.
    if (m_open && hasCurrentRow())
        if (Status written = updateRecord(); !written)
            return written;

    m_open = false;
    m_table.clear();
    m_columns.clear();
    m_columnIndex.clear();
    // The storage of the record set goes with it: a record set opened afterwards may be far smaller.
    m_keys = std::vector<qint64>();
    m_keyWidth = 1;
    m_rowSql.clear();
    m_rows = std::vector<QVector<QVariant>>();
    m_rowsRead = false;
    m_current.clear();
    m_pos = -1;

    // State is cleared before connecting, so a failed open leaves a closed, empty record set.
    Status status = ensureConnection();
    if (status) {
        // The source is a table only when its trimmed text matches a table name, case aside.
        // Anything else, including the name of a table that does not exist, takes the query path,
        // which refuses it unless it is a SELECT.
        const QString table = m_db->tableName(m_recordSource.trimmed());
        status = table.isEmpty() ? openQuery(m_recordSource) : openTable(table);
    }
    if (!status) {
        // With m_open still false, every bound control is told there is no row.
        showCurrentRow();
        return status;
    }
    m_open = true;
    // m_pos is -1 here, so moveTo writes nothing; it loads and shows row 0, or shows no row for an
    // empty record set.
    return moveTo(recordCount() > 0 ? 0 : -1);
}

Status DataControl::openTable(const QString &table)
{
    m_table = table;
    // The column names, from a statement that reads no row.
    auto columns = m_db->prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(table)));
    if (!columns)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), columns.message()));
    for (int c = 0; c < columns->columnCount(); ++c)
        m_columns << columns->columnName(c);

    // In the table's own order; saying so keeps any other index from changing it.
    m_rowSql = QStringLiteral("SELECT * FROM %1 WHERE rowid = ?1").arg(quoteIdentifier(table));
    if (Status opened = openKeys(QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(quoteIdentifier(table)), 1);
        !opened)
        return opened;

    for (int c = 0; c < m_columns.size(); ++c)
        m_columnIndex.insert(m_columns.at(c).toLower(), c);
    return Status::success();
}

Status DataControl::openKeys(const QString &keysSql, int width)
{
    auto keys = m_db->prepare(keysSql);
    if (!keys)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), keys.message()));
    // Keys are stored flat, width per result row: with width 2 and rows (5, 9) and (6, 9), m_keys
    // becomes {5, 9, 6, 9} and recordCount() is 2.
    m_keyWidth = width;
    Statement::Step step;
    while ((step = keys.value().step()) == Statement::Step::Row)
        for (int k = 0; k < width; ++k)
            m_keys.push_back(keys->value(k).toLongLong());
    // Keys read before the error stay in m_keys; openQuery clears them before falling back.
    if (step == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), keys->lastError()));
    return Status::success();
}

Status DataControl::openQuery(const QString &jetSql)
{
    auto translated = translateJet(jetSql);
    if (!translated)
        return Status::failure(QStringLiteral("Cannot open %1: %2").arg(describeSource(), translated.message()));
    // A source that is neither a table name nor a SELECT cannot yield rows, so it is reported as a
    // missing table.
    if (!translated->isSelect)
        return Status::failure(
            QStringLiteral("Cannot open %1: there is no table of that name.").arg(describeSource()));

    // The score sheet only counts the rows and the answer review shows one at a time: opening
    // keeps each row's row ids, and the row's values are read when it becomes current.
    if (const std::optional<KeysetPlan> plan = planKeyset(translated->sql)) {
        auto row = m_db->prepare(plan->rowSql);
        if (row) {
            // The names come from the row statement, before the keys are read, so they match the
            // columns loadCurrentRow will read.
            const QStringList columns = columnNamesOf(row.value(), translated->columnNames);
            // m_rowSql and the columns are set only once the keys are in. A failure in prepare or
            // in openKeys falls through to reading the rows whole.
            if (openKeys(plan->keysSql, plan->width)) {
                m_rowSql = plan->rowSql;
                m_columns = columns;
                indexColumns();
                return Status::success();
            }
        }
        // A plan SQLite does not take (a row id it cannot see, an alias in the WHERE clause):
        // the rows are read whole instead.
        m_keys.clear();
        m_keyWidth = 1;
    }
    return readRows(translated->sql, translated->columnNames);
}

Status DataControl::readRows(const QString &sql, const QStringList &jetNames)
{
    auto stmt = m_db->prepare(sql);
    if (!stmt)
        return Status::failure(QStringLiteral("Cannot open %1: %2.").arg(describeSource(), stmt.message()));
    // Set before any row is read, so recordCount() counts m_rows from here on. On a read error,
    // refresh leaves the record set closed.
    m_rowsRead = true;
    Statement &query = stmt.value();
    const int count = query.columnCount();
    m_columns = columnNamesOf(query, jetNames);
    Statement::Step step;
    while ((step = query.step()) == Statement::Step::Row) {
        QVector<QVariant> row(count);
        for (int c = 0; c < count; ++c)
            row[c] = query.value(c);
        m_rows.push_back(std::move(row));
    }
    if (step == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), query.lastError()));

    indexColumns();
    return Status::success();
}

QStringList DataControl::columnNamesOf(const Statement &query, const QStringList &jetNames)
{
    const int count = query.columnCount();
    QStringList names;
    for (int c = 0; c < count; ++c) {
        // Jet names are used only when there is one per column, and an empty entry falls back to
        // SQLite's name: Jet names {"", "Q.Text"} over columns id and Text give id and Q.Text.
        const bool named = jetNames.size() == count && !jetNames.at(c).isEmpty();
        names << (named ? jetNames.at(c) : query.columnName(c));
    }
    return names;
}

void DataControl::indexColumns()
{
    // The first of two columns of one name wins a lookup, as it does in Jet.
    m_columnIndex.clear();
    // Walking from the last column to the first lets the first column of a name overwrite the
    // later ones: for columns ID and id, "id" maps to 0.
    for (qsizetype c = m_columns.size() - 1; c >= 0; --c)
        m_columnIndex.insert(m_columns.at(c).toLower(), int(c));
}

void DataControl::close()
{
    // Columns, table and row SQL are left as they were; only refresh() rebuilds them.
    m_open = false;
    m_keys = std::vector<qint64>();
    m_rows = std::vector<QVector<QVariant>>();
    m_rowsRead = false;
    m_current.clear();
    m_pos = -1;
    // This drops only this control's share of the connection, since database() hands out the same
    // shared pointer; the next refresh opens a new one.
    m_db.reset();
}

int DataControl::recordCount() const
{
    // With keys, each row takes m_keyWidth entries: 6 keys of width 3 make 2 rows.
    return m_rowsRead ? int(m_rows.size()) : int(m_keys.size() / size_t(m_keyWidth));
}

bool DataControl::bof() const
{
    return recordCount() == 0 || m_pos < 0;
}

bool DataControl::eof() const
{
    return recordCount() == 0 || m_pos >= recordCount();
}

bool DataControl::hasCurrentRow() const
{
    return m_open && m_pos >= 0 && m_pos < recordCount();
}

Status DataControl::loadCurrentRow()
{
    // Cleared first, so when reading fails the row has no values and field() reports every field
    // as missing.
    m_current.clear();
    if (!hasCurrentRow())
        return Status::success();
    if (m_rowsRead) {
        m_current = m_rows.at(size_t(m_pos));
        return Status::success();
    }
    // A row is read when it becomes current, so it shows what is stored now.
    auto stmt = m_db->prepare(m_rowSql);
    if (!stmt)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), stmt.message()));
    // The row's ids start at m_pos * m_keyWidth: position 2 with width 2 binds m_keys[4] and
    // m_keys[5] to ?1 and ?2.
    const size_t first = size_t(m_pos) * size_t(m_keyWidth);
    for (int k = 0; k < m_keyWidth; ++k)
        if (Status bound = stmt.value().bind(k + 1, m_keys.at(first + size_t(k))); !bound)
            return bound;
    // Only the first row the statement returns is used.
    const Statement::Step step = stmt.value().step();
    if (step == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), stmt->lastError()));
    // Sized to the columns fixed at open, so indexes from m_columnIndex stay in range even when no
    // row comes back.
    m_current.resize(m_columns.size());
    if (step == Statement::Step::Row) // a row deleted meanwhile shows as empty
        for (int c = 0; c < m_columns.size(); ++c)
            m_current[c] = stmt->value(c);
    return Status::success();
}

Status DataControl::moveTo(int pos)
{
    // A failed write cancels the move: the position stays where it was and the error is returned.
    if (hasCurrentRow())
        if (Status written = updateRecord(); !written)
            return written;
    m_pos = pos;
    // Controls are updated even when loading fails, so they show empty values rather than the
    // previous row.
    const Status loaded = loadCurrentRow();
    showCurrentRow();
    return loaded;
}

Status DataControl::moveFirst()
{
    if (!m_open || recordCount() == 0)
        return Status::failure(QStringLiteral("There is no current record."));
    return moveTo(0);
}

Status DataControl::moveLast()
{
    if (!m_open || recordCount() == 0)
        return Status::failure(QStringLiteral("There is no current record."));
    return moveTo(recordCount() - 1);
}

Status DataControl::moveNext()
{
    if (!m_open || eof())
        return Status::failure(QStringLiteral("There is no current record."));
    // From the last row this moves to recordCount(), past the end, where no row is current; from
    // row 0, movePrevious likewise reaches -1.
    return moveTo(m_pos + 1);
}

Status DataControl::movePrevious()
{
    if (!m_open || bof())
        return Status::failure(QStringLiteral("There is no current record."));
    return moveTo(m_pos - 1);
}

int DataControl::columnIndex(const QString &name) const
{
    return m_columnIndex.value(name.toLower(), -1);
}

Expected<QVariant> DataControl::field(const QString &name) const
{
    if (!hasCurrentRow())
        return Status::failure(QStringLiteral("There is no current record."));
    const int c = columnIndex(name);
    if (c < 0 || c >= m_current.size())
        return Status::failure(QStringLiteral("The field '%1' is not in %2.").arg(name, describeSource()));
    return m_current.at(c);
}

Status DataControl::updateRecord()
{
    if (!hasCurrentRow())
        return Status::success();
    QStringList assignments;
    QVariantList values;
    std::vector<int> columns;
    // Placeholders follow the order of the changed controls: edits of Answer, then Mark, give
    // "Answer" = ?1, "Mark" = ?2, with the row id as ?3. A control bound to a field that is not a
    // column is passed over.
    for (const Binding &binding : m_bindings) {
        if (!binding.control->isChanged())
            continue;
        const int c = columnIndex(binding.field);
        if (c < 0)
            continue;
        columns.push_back(c);
        values << binding.control->editedValue();
        assignments << QStringLiteral("%1 = ?%2").arg(quoteIdentifier(m_columns.at(c))).arg(values.size());
    }
    // A snapshot, or a query, stores nothing: the edit lives on screen until the next move.
    if (assignments.isEmpty() || m_type != RecordsetType::Dynaset || m_table.isEmpty())
        return Status::success();

    auto stmt = m_db->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                  .arg(quoteIdentifier(m_table), assignments.join(QStringLiteral(", ")))
                                  .arg(values.size() + 1));
    if (!stmt)
        return Status::failure(QStringLiteral("Cannot save to %1: %2.").arg(describeSource(), stmt.message()));
    for (int i = 0; i < values.size(); ++i)
        if (Status bound = stmt.value().bind(i + 1, values.at(i)); !bound)
            return bound;
    // Only a table gets here, and each of its rows has one key, so m_keys[m_pos] is the current
    // row's rowid.
    if (Status bound = stmt.value().bind(int(values.size()) + 1, m_keys.at(size_t(m_pos))); !bound)
        return bound;
    // An UPDATE returns no rows, so anything but Done counts as a failure.
    if (stmt.value().step() != Statement::Step::Done)
        return Status::failure(QStringLiteral("Cannot save to %1: %2.").arg(describeSource(), stmt->lastError()));
    // The saved values also go into m_current, so field() sees them without reading the row again.
    for (size_t i = 0; i < columns.size(); ++i)
        m_current[columns[i]] = values.at(qsizetype(i));
    return Status::success();
}

void DataControl::showCurrentRow()
{
    const bool hasRow = hasCurrentRow();
    for (const Binding &binding : m_bindings) {
        const int c = columnIndex(binding.field);
        // A field that is not a column, or a position with no row, shows as an invalid QVariant.
        const QVariant value = hasRow && c >= 0 && c < m_current.size() ? m_current.at(c) : QVariant();
        binding.control->display(value, hasRow);
    }
}

void DataControl::bind(const QString &field, std::unique_ptr<BoundControl> control)
{
    m_bindings.push_back({field, std::move(control)});
    const Binding &binding = m_bindings.back();
    const int c = columnIndex(field);
    const bool hasRow = hasCurrentRow();
    // A new control shows the current row at once, so a binding made after refresh is filled
    // straight away.
    binding.control->display(hasRow && c >= 0 && c < m_current.size() ? m_current.at(c) : QVariant(), hasRow);
}

Expected<std::shared_ptr<Database>> openDatabase(const QString &fileName)
{
    // Uses the program's password setting rather than a connect string, and the default ReadWrite
    // mode.
    return Database::open(fileName, bankPassword());
}

Status execute(Database &db, const QString &jetSql)
{
    auto translated = translateJet(jetSql);
    if (!translated)
        return translated.status();
    auto stmt = db.prepare(translated->sql);
    if (!stmt)
        return Status::failure(QStringLiteral("Cannot run a statement on %1: %2.").arg(db.describe(), stmt.message()));
    // The statement is stepped once and only Error fails it, so a statement that returns rows
    // succeeds on its first row.
    if (stmt.value().step() == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot run a statement on %1: %2.").arg(db.describe(), stmt->lastError()));
    return Status::success();
}

} // namespace bank
