#include "bank/datacontrol.h"

#include "bank/jetsql.h"
#include "bank/settings.h"
#include "bank/sqlchars.h"

#include <QFileInfo>

#include <optional>

namespace bank {

namespace {

// ---------------------------------------------------------------------------------------------
// Tracing a query's rows back to table rows

// A token of a statement in SQLite's dialect, as the Jet translation writes it: where it stands
// in the text and how deep in parentheses.
struct SqlToken
{
    enum class Kind { Word, Name, Text, Number, Punct };
    Kind kind;
    qsizetype start;
    qsizetype end;
    int depth; // of a parenthesis: the depth outside it
};

using sqlchars::isWordChar;
using sqlchars::isWordStart;
constexpr auto isSqlSpace = sqlchars::isSpace;

std::optional<std::vector<SqlToken>> scanSql(const QString &sql)
{
    std::vector<SqlToken> tokens;
    const qsizetype n = sql.size();
    int depth = 0;
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return k < n ? sql.at(k) : QChar(); };
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (isSqlSpace(c)) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return std::nullopt;
            i = end + 2;
            continue;
        }
        SqlToken::Kind kind = SqlToken::Kind::Punct;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Quotes are doubled inside.
            for (++i;; ++i) {
                if (i >= n)
                    return std::nullopt;
                if (sql.at(i) == c) {
                    if (at(i + 1) != c)
                        break;
                    ++i;
                }
            }
            ++i;
            kind = c == QLatin1Char('\'') ? SqlToken::Kind::Text : SqlToken::Kind::Name;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = sql.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return std::nullopt;
            i = end + 1;
            kind = SqlToken::Kind::Name;
        } else if (c.isDigit() || (c == QLatin1Char('.') && at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')))
                ++i;
            kind = SqlToken::Kind::Number;
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            kind = SqlToken::Kind::Word;
        } else {
            ++i;
            kind = SqlToken::Kind::Punct;
            if (c == QLatin1Char(')') && --depth < 0)
                return std::nullopt;
        }
        tokens.push_back({kind, start, i, depth});
        if (kind == SqlToken::Kind::Punct && c == QLatin1Char('('))
            ++depth;
    }
    if (depth != 0)
        return std::nullopt;
    return tokens;
}

// How to open a query by the row ids of its tables, and how to read one of its rows again.
struct KeysetPlan
{
    QString keysSql; // the query's FROM and everything after it, selecting one row id per table
    QString rowSql;  // the query's select list over its tables, one row id each bound as ?1, ?2, ...
    int width = 0;   // tables, and so row ids per row
};

// The plan for a SELECT whose every result row is one row of each table in its FROM, evaluated
// row by row: plain tables joined by commas, JOIN, INNER JOIN or CROSS JOIN, and a select list
// without any call (an aggregate or window function would make one result row out of several).
// Anything else has no plan; so has a statement the plan might read differently, such as an
// ORDER BY that could mean a select list's alias or position.
std::optional<KeysetPlan> planKeyset(const QString &sql)
{
    const auto scanned = scanSql(sql);
    if (!scanned)
        return std::nullopt;
    const std::vector<SqlToken> &t = *scanned;
    const size_t n = t.size();
    const auto text = [&](size_t k) { return sql.mid(t[k].start, t[k].end - t[k].start); };
    const auto isWord = [&](size_t k, const char *word) {
        return k < n && t[k].kind == SqlToken::Kind::Word
            && text(k).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    const auto isPunct = [&](size_t k, char c) {
        return k < n && t[k].kind == SqlToken::Kind::Punct && sql.at(t[k].start) == QLatin1Char(c);
    };
    static const char *const clauseWords[] = {"WHERE", "ORDER", "LIMIT", "GROUP", "HAVING", "WINDOW",
                                              "UNION", "INTERSECT", "EXCEPT", "JOIN", "INNER", "CROSS",
                                              "LEFT", "RIGHT", "FULL", "OUTER", "NATURAL", "ON", "USING",
                                              "INDEXED", "NOT", "AS"};
    const auto isClauseWord = [&](size_t k) {
        for (const char *word : clauseWords)
            if (isWord(k, word))
                return true;
        return false;
    };
    const auto isName = [&](size_t k) {
        return k < n && (t[k].kind == SqlToken::Kind::Name || (t[k].kind == SqlToken::Kind::Word && !isClauseWord(k)));
    };

    if (!isWord(0, "SELECT"))
        return std::nullopt;
    // The row statement binds the row ids to ?1, ?2, ...: a statement of its own parameters has
    // no plan.
    for (size_t k = 0; k < n; ++k)
        if (isPunct(k, '?') || isPunct(k, ':') || isPunct(k, '@') || isPunct(k, '$'))
            return std::nullopt;
    size_t listStart = 1;
    if (isWord(listStart, "ALL"))
        ++listStart;
    size_t from = listStart;
    while (from < n && !(t[from].depth == 0 && isWord(from, "FROM")))
        ++from;
    if (from == n || from == listStart)
        return std::nullopt;

    bool aliased = false;
    for (size_t k = listStart; k < from; ++k) {
        if (isPunct(k, '(') || isPunct(k, ';') || isWord(k, "DISTINCT"))
            return std::nullopt;
        if (isWord(k, "AS") || (k + 1 < from && isName(k + 1) && (isName(k) || t[k].kind == SqlToken::Kind::Text
                                                                  || t[k].kind == SqlToken::Kind::Number)))
            aliased = true;
    }
    bool ordered = false;
    for (size_t k = from; k < n; ++k) {
        if (t[k].depth != 0)
            continue;
        for (const char *word : {"GROUP", "HAVING", "WINDOW", "UNION", "INTERSECT", "EXCEPT", "VALUES", "DISTINCT"})
            if (isWord(k, word))
                return std::nullopt;
        if (isPunct(k, ';'))
            return std::nullopt;
        if (isWord(k, "ORDER"))
            ordered = true;
        // ORDER BY 2 means the select list's second column, which the keys' select list is not.
        if (ordered && t[k].kind == SqlToken::Kind::Number && (isWord(k - 1, "BY") || isPunct(k - 1, ',')))
            return std::nullopt;
    }
    if (ordered && aliased)
        return std::nullopt;

    QStringList tables;
    QStringList qualifiers;
    size_t k = from + 1;
    for (;;) {
        // A table: [schema.]name [[AS] alias]
        if (!isName(k) || t[k].depth != 0)
            return std::nullopt;
        const size_t tableStart = k;
        if (isPunct(k + 1, '.') && isName(k + 2))
            k += 2;
        QString qualifier = text(k);
        const QString table = sql.mid(t[tableStart].start, t[k].end - t[tableStart].start);
        ++k;
        if (isPunct(k, '(') || isWord(k, "INDEXED") || isWord(k, "NOT"))
            return std::nullopt;
        QString alias;
        if (isWord(k, "AS")) {
            if (!isName(k + 1))
                return std::nullopt;
            alias = text(k + 1);
            k += 2;
        } else if (isName(k)) {
            alias = text(k);
            ++k;
        }
        tables << (alias.isEmpty() ? table : table + QStringLiteral(" AS ") + alias);
        qualifiers << (alias.isEmpty() ? qualifier : alias);

        // What joins it to the next table.
        if (isWord(k, "ON")) {
            for (++k; k < n; ++k)
                if (t[k].depth == 0 && (isPunct(k, ',') || isClauseWord(k)) && !isWord(k, "NOT") && !isWord(k, "AS"))
                    break;
        }
        if (k == n || isWord(k, "WHERE") || isWord(k, "ORDER") || isWord(k, "LIMIT"))
            break;
        if (isPunct(k, ',')) {
            ++k;
            continue;
        }
        if (isWord(k, "INNER") || isWord(k, "CROSS"))
            ++k;
        if (!isWord(k, "JOIN"))
            return std::nullopt; // an outer or natural join, USING, or something not understood
        ++k;
    }

    KeysetPlan plan;
    plan.width = int(qualifiers.size());
    QStringList keys;
    QStringList match;
    for (int q = 0; q < plan.width; ++q) {
        keys << qualifiers.at(q) + QStringLiteral(".rowid");
        match << QStringLiteral("%1.rowid = ?%2").arg(qualifiers.at(q)).arg(q + 1);
    }
    plan.keysSql = QStringLiteral("SELECT ") + keys.join(QStringLiteral(", ")) + QLatin1Char(' ') + sql.mid(t[from].start);
    plan.rowSql = QStringLiteral("SELECT ") + sql.mid(t[listStart].start, t[from].start - t[listStart].start)
        + QStringLiteral(" FROM ") + tables.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ")
        + match.join(QStringLiteral(" AND "));
    return plan;
}

} // namespace

DataControl::DataControl(QObject *parent)
    : QObject(parent), m_databaseName(QString::fromLatin1(kBankFileName)), m_connect(defaultConnect())
{
}

DataControl::~DataControl() = default;

QString DataControl::describeSource() const
{
    const QString where = m_db ? m_db->describe()
                               : QStringLiteral("the question bank '%1'").arg(QFileInfo(m_databaseName).absoluteFilePath());
    if (!m_table.isEmpty() || m_recordSource.size() < 40)
        return QStringLiteral("'%1' of %2").arg(m_table.isEmpty() ? m_recordSource : m_table, where);
    return QStringLiteral("a query of %1").arg(where);
}

Status DataControl::ensureConnection()
{
    if (m_db)
        return Status::success();
    auto db = Database::open(m_databaseName, passwordFromConnect(m_connect));
    if (!db)
        return db.status();
    m_db = std::move(db).value();
    return Status::success();
}

Status DataControl::refresh()
{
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

    Status status = ensureConnection();
    if (status) {
        const QString table = m_db->tableName(m_recordSource.trimmed());
        status = table.isEmpty() ? openQuery(m_recordSource) : openTable(table);
    }
    if (!status) {
        showCurrentRow();
        return status;
    }
    m_open = true;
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
    m_keyWidth = width;
    Statement::Step step;
    while ((step = keys.value().step()) == Statement::Step::Row)
        for (int k = 0; k < width; ++k)
            m_keys.push_back(keys->value(k).toLongLong());
    if (step == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), keys->lastError()));
    return Status::success();
}

Status DataControl::openQuery(const QString &jetSql)
{
    auto translated = translateJet(jetSql);
    if (!translated)
        return Status::failure(QStringLiteral("Cannot open %1: %2").arg(describeSource(), translated.message()));
    if (!translated->isSelect)
        return Status::failure(
            QStringLiteral("Cannot open %1: there is no table of that name.").arg(describeSource()));

    // The score sheet only counts the rows and the answer review shows one at a time: opening
    // keeps each row's row ids, and the row's values are read when it becomes current.
    if (const std::optional<KeysetPlan> plan = planKeyset(translated->sql)) {
        auto row = m_db->prepare(plan->rowSql);
        if (row) {
            const QStringList columns = columnNamesOf(row.value(), translated->columnNames);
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
        const bool named = jetNames.size() == count && !jetNames.at(c).isEmpty();
        names << (named ? jetNames.at(c) : query.columnName(c));
    }
    return names;
}

void DataControl::indexColumns()
{
    // The first of two columns of one name wins a lookup, as it does in Jet.
    m_columnIndex.clear();
    for (qsizetype c = m_columns.size() - 1; c >= 0; --c)
        m_columnIndex.insert(m_columns.at(c).toLower(), int(c));
}

void DataControl::close()
{
    m_open = false;
    m_keys = std::vector<qint64>();
    m_rows = std::vector<QVector<QVariant>>();
    m_rowsRead = false;
    m_current.clear();
    m_pos = -1;
    m_db.reset();
}

int DataControl::recordCount() const
{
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
    const size_t first = size_t(m_pos) * size_t(m_keyWidth);
    for (int k = 0; k < m_keyWidth; ++k)
        if (Status bound = stmt.value().bind(k + 1, m_keys.at(first + size_t(k))); !bound)
            return bound;
    const Statement::Step step = stmt.value().step();
    if (step == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot read %1: %2.").arg(describeSource(), stmt->lastError()));
    m_current.resize(m_columns.size());
    if (step == Statement::Step::Row) // a row deleted meanwhile shows as empty
        for (int c = 0; c < m_columns.size(); ++c)
            m_current[c] = stmt->value(c);
    return Status::success();
}

Status DataControl::moveTo(int pos)
{
    if (hasCurrentRow())
        if (Status written = updateRecord(); !written)
            return written;
    m_pos = pos;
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
    if (Status bound = stmt.value().bind(int(values.size()) + 1, m_keys.at(size_t(m_pos))); !bound)
        return bound;
    if (stmt.value().step() != Statement::Step::Done)
        return Status::failure(QStringLiteral("Cannot save to %1: %2.").arg(describeSource(), stmt->lastError()));
    for (size_t i = 0; i < columns.size(); ++i)
        m_current[columns[i]] = values.at(qsizetype(i));
    return Status::success();
}

void DataControl::showCurrentRow()
{
    const bool hasRow = hasCurrentRow();
    for (const Binding &binding : m_bindings) {
        const int c = columnIndex(binding.field);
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
    binding.control->display(hasRow && c >= 0 && c < m_current.size() ? m_current.at(c) : QVariant(), hasRow);
}

Expected<std::shared_ptr<Database>> openDatabase(const QString &fileName)
{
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
    if (stmt.value().step() == Statement::Step::Error)
        return Status::failure(QStringLiteral("Cannot run a statement on %1: %2.").arg(db.describe(), stmt->lastError()));
    return Status::success();
}

} // namespace bank
