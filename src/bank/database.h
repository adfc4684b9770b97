#pragma once

#include "bank/status.h"

#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace bank {

class Statement;

// One keyed connection to an encrypted bank file. Opening never creates or changes the file
// unless asked to create it; every failure comes back as a message that names the file.
class Database
{
public:
    enum class Mode { ReadWrite, ReadOnly, Create };

    static Expected<std::shared_ptr<Database>> open(const QString &path, const QString &password,
                                                    Mode mode = Mode::ReadWrite);
    ~Database();
    Q_DISABLE_COPY_MOVE(Database)

    // Runs statements that return no rows (one or several, separated by ';').
    Status exec(const QString &sql);
    Expected<Statement> prepare(const QString &sql);

    bool hasTable(const QString &name);
    // The table's real name when a table of that name exists, matched without regard to case.
    QString tableName(const QString &name);

    QString path() const { return m_path; }
    // "the question bank 'Varnock.mdb'": how messages name this file.
    QString describe() const;
    QString lastError() const;

private:
    Database(sqlite3 *db, QString path) : m_db(db), m_path(std::move(path)) {}

    sqlite3 *m_db = nullptr;
    QString m_path;
};

// A prepared statement that lives only as long as one piece of work: it is finalized when it goes
// out of scope, so no statement stays open between two event handlers.
class Statement
{
public:
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    ~Statement();
    Q_DISABLE_COPY(Statement)

    enum class Step { Row, Done, Error };

    Status bind(int index, const QVariant &value); // 1-based, as SQLite counts
    // Text already in UTF-8, as the bank stores it; a null array binds NULL. The statement reads
    // the bytes where they are, without a copy: they must stay until it is reset and its
    // bindings cleared.
    Status bindText(int index, const QByteArray &utf8);
    void clearBindings();
    Step step();
    Status reset();

    int columnCount() const;
    QString columnName(int column) const;
    // A column's value: an invalid QVariant for NULL, qlonglong, double, QString or QByteArray.
    QVariant value(int column) const;
    QString lastError() const;

private:
    friend class Database;
    Statement(sqlite3_stmt *stmt, sqlite3 *db) : m_stmt(stmt), m_db(db) {}

    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
};

// Quotes a name for use as an SQLite identifier.
QString quoteIdentifier(const QString &name);

} // namespace bank
