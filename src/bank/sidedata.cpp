#include "bank/sidedata.h"

#include "bank/database.h"

#include <QHash>

namespace bank {

namespace {

QString exhibitsSchema()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (diagram1 TEXT PRIMARY KEY NOT NULL, description TEXT)")
        .arg(quoteIdentifier(kExhibitsTable));
}

QString areasSchema()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (exam INTEGER NOT NULL, ID INTEGER NOT NULL, "
                          "area TEXT NOT NULL, PRIMARY KEY (exam, ID))")
        .arg(quoteIdentifier(kQuestionAreasTable));
}

// Runs one insert of side data, making its table first when the bank has none yet.
Status insertRow(Database &db, const QString &schema, const QString &sql, const QVariantList &values)
{
    if (Status made = db.exec(schema); !made)
        return made;
    auto stmt = db.prepare(sql);
    if (!stmt)
        return stmt.status();
    for (qsizetype i = 0; i < values.size(); ++i)
        if (Status bound = stmt.value().bind(int(i) + 1, values.at(i)); !bound)
            return bound;
    if (stmt.value().step() != Statement::Step::Done)
        return Status::failure(stmt->lastError());
    return Status::success();
}

} // namespace

Status BankWriter::exhibitText(const QString &diagram, const QString &text)
{
    const Status inserted = insertRow(*m_db, exhibitsSchema(),
                                      QStringLiteral("INSERT INTO %1 (diagram1, description) VALUES (?1, ?2)")
                                          .arg(quoteIdentifier(kExhibitsTable)),
                                      {diagram, text});
    if (!inserted)
        return Status::failure(QStringLiteral("Cannot write %1: table %2, exhibit %3: %4")
                                   .arg(m_path, kExhibitsTable, diagram, inserted.message()));
    return Status::success();
}

Status BankWriter::area(int exam, qint64 id, const QString &area)
{
    const Status inserted = insertRow(*m_db, areasSchema(),
                                      QStringLiteral("INSERT INTO %1 (exam, ID, area) VALUES (?1, ?2, ?3)")
                                          .arg(quoteIdentifier(kQuestionAreasTable)),
                                      {exam, id, area});
    if (!inserted)
        return Status::failure(QStringLiteral("Cannot write %1: table \"%2\", exam %3, question %4: %5")
                                   .arg(m_path, kQuestionAreasTable)
                                   .arg(exam)
                                   .arg(id)
                                   .arg(inserted.message()));
    return Status::success();
}

QString exhibitText(Database &db, const QString &diagram)
{
    const QString table = db.tableName(kExhibitsTable);
    if (table.isEmpty() || diagram.isEmpty())
        return {};
    auto stmt = db.prepare(QStringLiteral("SELECT description FROM %1 WHERE diagram1 = ?1").arg(quoteIdentifier(table)));
    if (!stmt || !stmt.value().bind(1, diagram) || stmt.value().step() != Statement::Step::Row)
        return {};
    return stmt->value(0).toString();
}

Status readSideData(Database &db, BankContents &contents)
{
    auto failed = [&db](const QString &table, const QString &why) {
        return Status::failure(QStringLiteral("%1, table \"%2\": %3").arg(db.path(), table, why));
    };

    if (const QString table = db.tableName(kExhibitsTable); !table.isEmpty()) {
        auto stmt = db.prepare(QStringLiteral("SELECT diagram1, description FROM %1").arg(quoteIdentifier(table)));
        if (!stmt)
            return failed(table, stmt.message());
        Statement::Step step;
        while ((step = stmt.value().step()) == Statement::Step::Row) {
            const QString diagram = stmt->value(0).toString();
            const QString text = stmt->value(1).toString();
            if (!diagram.isEmpty() && !text.isEmpty())
                contents.exhibitTexts.insert(diagram, text);
        }
        if (step == Statement::Step::Error)
            return failed(table, stmt->lastError());
    }

    if (const QString table = db.tableName(kQuestionAreasTable); !table.isEmpty()) {
        std::array<QHash<qint64, Question *>, rules::kExamCount> byId;
        for (size_t e = 0; e < byId.size(); ++e)
            for (Question &q : contents.exams[e])
                byId[e].insert(q.id, &q);
        auto stmt = db.prepare(QStringLiteral("SELECT exam, ID, area FROM %1").arg(quoteIdentifier(table)));
        if (!stmt)
            return failed(table, stmt.message());
        Statement::Step step;
        while ((step = stmt.value().step()) == Statement::Step::Row) {
            const qint64 exam = stmt->value(0).toLongLong();
            // An area of a question the key does not hold has nothing to belong to.
            if (exam < 1 || exam > rules::kExamCount)
                continue;
            if (Question *q = byId[size_t(exam - 1)].value(stmt->value(1).toLongLong()))
                q->area = stmt->value(2).toString();
        }
        if (step == Statement::Step::Error)
            return failed(table, stmt->lastError());
    }
    return Status::success();
}

} // namespace bank
