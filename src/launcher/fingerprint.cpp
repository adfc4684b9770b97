#include "launcher/fingerprint.h"

#include "bank/bankfile.h"
#include "bank/database.h"
#include "bank/examrules.h"
#include "bank/statements.h"

#include <QCryptographicHash>
#include <QStringList>

namespace launcher {

namespace {

// Every value goes in with its kind and length, so that no two different rows feed the same bytes.
void addValue(QCryptographicHash &hash, const QVariant &value)
{
    QByteArray bytes;
    char kind = 'N';
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        break;
    case QMetaType::LongLong:
        kind = 'I';
        bytes = QByteArray::number(value.toLongLong());
        break;
    case QMetaType::Double:
        kind = 'R';
        bytes = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    case QMetaType::QByteArray:
        kind = 'B';
        bytes = value.toByteArray();
        break;
    default:
        kind = 'T';
        bytes = value.toString().toUtf8();
        break;
    }
    hash.addData(QByteArrayView(&kind, 1));
    hash.addData(QByteArray::number(bytes.size()) + ':');
    hash.addData(bytes);
}

bank::Status addTable(QCryptographicHash &hash, bank::Database &db, const QString &table, const QStringList &fields,
                      const QString &order)
{
    const QString realName = db.tableName(table);
    if (realName.isEmpty())
        return bank::Status::failure(QStringLiteral("%1 has no table %2").arg(db.describe(), table));
    auto stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                               .arg(fields.join(QStringLiteral(", ")), bank::quoteIdentifier(realName), order));
    if (!stmt)
        return bank::Status::failure(QStringLiteral("%1, table %2: %3").arg(db.describe(), table, stmt.message()));
    hash.addData(QByteArray("table ") + table.toUtf8() + '\n');
    bank::Statement::Step step;
    while ((step = stmt.value().step()) == bank::Statement::Step::Row) {
        hash.addData(QByteArrayView("row\n"));
        for (int c = 0; c < fields.size(); ++c)
            addValue(hash, stmt->value(c));
    }
    if (step == bank::Statement::Step::Error)
        return bank::Status::failure(
            QStringLiteral("%1, table %2: %3").arg(db.describe(), table, stmt->lastError()));
    return bank::Status::success();
}

} // namespace

bank::Expected<QByteArray> questionFingerprint(bank::Database &db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QStringList information = {QStringLiteral("test_name"),        QStringLiteral("author_name"),
                                     QStringLiteral("copyright_date"),   QStringLiteral("test_description"),
                                     QStringLiteral("test_disclaimer"),  QStringLiteral("number_of_questions")};
    // "Test Information" has no key: its rows are taken in the order of all their fields.
    if (bank::Status added = addTable(hash, db, QStringLiteral("Test Information"), information,
                                      QStringLiteral("1, 2, 3, 4, 5, 6"));
        !added)
        return added;
    const QStringList keyFields = bank::questionFields();
    QStringList sheetFields = keyFields;
    sheetFields.removeIf([](const QString &field) { return field.startsWith(QLatin1String("correctanswer")); });
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam) {
        if (bank::Status added = addTable(hash, db, bank::answerKeyTable(exam), keyFields, QStringLiteral("ID")); !added)
            return added;
        if (bank::Status added = addTable(hash, db, bank::answerSheetTable(exam), sheetFields, QStringLiteral("ID"));
            !added)
            return added;
    }
    return hash.result().toHex();
}

bank::Expected<QByteArray> questionFingerprint(const QString &path, const QString &password)
{
    auto opened = bank::Database::open(path, password, bank::Database::Mode::ReadOnly);
    if (!opened)
        return opened.status();
    return questionFingerprint(*opened.value());
}

} // namespace launcher
