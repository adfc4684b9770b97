#pragma once

#include "bank/database.h"
#include "bank/status.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace bank {

// What a data control needs from a control bound to one of its fields. The widgets' side of
// binding lives with the windows; the data control only hands values over and collects edits.
class BoundControl
{
public:
    virtual ~BoundControl() = default;
    // Shows the field of the new current row; hasRow is false when there is none (before the
    // first or after the last row, or an empty record set). Clears any pending edit.
    virtual void display(const QVariant &value, bool hasRow) = 0;
    // True when the user changed the value since the last display.
    virtual bool isChanged() const = 0;
    virtual QVariant editedValue() const = 0;
};

enum class RecordsetType {
    Snapshot, // read-only: nothing is ever written through it
    Dynaset,  // updatable: edits in bound controls are written back before every move
};

// A data control as every window holds one: connection settings, a record source (a table name
// or a query in the Jet dialect), the record set opened from it, a current row, and the controls
// bound to its fields. No statement stays open between two calls; the connection does.
//
// Opening fixes which rows the record set holds and their order: a table's row ids, or for a
// query the row ids of the rows of each of its tables that make up each result row. The values
// of a row are read when it becomes current, so a record set holds a few bytes per row however
// long its texts are. A query whose rows cannot be traced back to table rows (an aggregate,
// DISTINCT, a union, an outer join, ...) has its rows read whole when it is opened.
class DataControl : public QObject
{
    Q_OBJECT

public:
    explicit DataControl(QObject *parent = nullptr);
    ~DataControl() override;
    Q_DISABLE_COPY_MOVE(DataControl)

    void setDatabaseName(const QString &fileName) { m_databaseName = fileName; }
    QString databaseName() const { return m_databaseName; }
    void setConnect(const QString &connect) { m_connect = connect; }
    void setRecordSource(const QString &source) { m_recordSource = source; }
    QString recordSource() const { return m_recordSource; }
    void setRecordsetType(RecordsetType type) { m_type = type; }
    RecordsetType recordsetType() const { return m_type; }

    // Opens (or opens again) the record source; the first row, if any, becomes current and the
    // bound controls show it. Pending edits of the old current row are written back first.
    Status refresh();
    // Closes the record set and the connection. Pending edits are not written.
    void close();

    Status moveFirst();
    Status moveLast();
    Status moveNext();
    Status movePrevious();
    bool bof() const;
    bool eof() const;
    bool hasCurrentRow() const;
    int recordCount() const;
    // 0-based position of the current row, -1 before the first, recordCount() after the last.
    int position() const { return m_pos; }

    // The named field of the current row (case does not matter): an invalid QVariant for NULL.
    Expected<QVariant> field(const QString &name) const;
    QStringList fieldNames() const { return m_columns; }

    // Writes the edits of bound controls to the current row now (only on an updatable table).
    Status updateRecord();

    // Binds a control to a field; the data control owns the binding from then on.
    void bind(const QString &field, std::unique_ptr<BoundControl> control);

    std::shared_ptr<Database> database() const { return m_db; }

private:
    struct Binding
    {
        QString field;
        std::unique_ptr<BoundControl> control;
    };

    Status ensureConnection();
    Status openTable(const QString &table);
    Status openQuery(const QString &jetSql);
    Status openKeys(const QString &keysSql, int width);
    Status readRows(const QString &sql, const QStringList &jetNames);
    static QStringList columnNamesOf(const Statement &query, const QStringList &jetNames);
    void indexColumns();
    Status loadCurrentRow();
    Status moveTo(int pos);
    void showCurrentRow();
    int columnIndex(const QString &name) const;
    QString describeSource() const;

    QString m_databaseName;
    QString m_connect;
    QString m_recordSource;
    RecordsetType m_type = RecordsetType::Snapshot;

    std::shared_ptr<Database> m_db;
    bool m_open = false;
    QString m_table; // set when the record source is a table
    QStringList m_columns;
    QHash<QString, int> m_columnIndex; // lower-case name to column
    // Row ids, m_keyWidth per row in the record set's order: one table's, or one per table of a
    // query. m_rowSql reads the row of given ids (?1, ?2, ...).
    std::vector<qint64> m_keys;
    int m_keyWidth = 1;
    QString m_rowSql;
    std::vector<QVector<QVariant>> m_rows; // the rows of a query read whole at open
    bool m_rowsRead = false;               // m_rows, not m_keys, holds the record set
    QVector<QVariant> m_current;           // the current row's values
    int m_pos = -1;

    std::vector<Binding> m_bindings;
};

// A direct connection by the file name alone, keyed with the program's password setting.
Expected<std::shared_ptr<Database>> openDatabase(const QString &fileName);
// Runs an action statement in the Jet dialect on a connection.
Status execute(Database &db, const QString &jetSql);

} // namespace bank
