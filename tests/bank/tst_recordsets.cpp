// A query's record set keeps only the row ids of its tables and reads a row when it becomes
// current; queries whose rows are not table rows are read whole. Both must give exactly the rows
// and values the statement gives, in its order, and keep the rows they were opened with.
//
// These cases belong with the bank's tests (tests/bank); they live beside the benchmark that
// made the record sets lean until they move there.
#include "bank/database.h"
#include "bank/datacontrol.h"
#include "bank/jetsql.h"
#include "bank/settings.h"
#include "bank/statements.h"
#include "support/testbank.h"

#include <QTest>

using namespace bank;
using testsupport::TempBank;

namespace {

using Rows = QList<QVariantList>;

// Every row of a statement in the Jet dialect as SQLite gives it, read straight from the bank.
Rows statementRows(const QString &bankPath, const QString &jetSql, QStringList *columns)
{
    Rows rows;
    auto translated = translateJet(jetSql);
    auto db = Database::open(bankPath, bankPassword());
    if (!translated || !db)
        return rows;
    auto stmt = db.value()->prepare(translated->sql);
    if (!stmt)
        return rows;
    for (int c = 0; c < stmt->columnCount(); ++c)
        *columns << stmt->columnName(c);
    while (stmt.value().step() == Statement::Step::Row) {
        QVariantList row;
        for (int c = 0; c < stmt->columnCount(); ++c)
            row << stmt->value(c);
        rows << row;
    }
    return rows;
}

bool isRepeated(const QStringList &names, qsizetype c)
{
    return names.indexOf(names.at(c)) != c || names.lastIndexOf(names.at(c)) != c;
}

// The current row of the data control, each field read by its name. A name that two columns
// share finds the first of them, as in Jet; such columns are left out of the comparison.
QVariantList currentRow(const DataControl &data)
{
    const QStringList names = data.fieldNames();
    QVariantList row;
    for (qsizetype c = 0; c < names.size(); ++c)
        row << (isRepeated(names, c) ? QVariant(QStringLiteral("(repeated)")) : data.field(names.at(c)).value());
    return row;
}

// Every row of the data control, first to last.
Rows controlRows(DataControl &data)
{
    Rows rows;
    if (data.recordCount() == 0 || !data.moveFirst())
        return rows;
    while (!data.eof()) {
        rows << currentRow(data);
        if (!data.moveNext())
            break;
    }
    return rows;
}

void markRepeated(const QStringList &names, Rows &rows)
{
    for (QVariantList &row : rows)
        for (qsizetype c = 0; c < names.size(); ++c)
            if (isRepeated(names, c))
                row[c] = QStringLiteral("(repeated)");
}

} // namespace

class TestRecordsets : public QObject
{
    Q_OBJECT

private slots:
    void sameRowsAsTheStatement_data();
    void sameRowsAsTheStatement();
    void rowsAreFixedAtOpen();
};

void TestRecordsets::sameRowsAsTheStatement_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("count");
    // Traced back to table rows.
    QTest::newRow("score query") << scoreQuery(1) << 54; // 4 of the ticks below are right
    QTest::newRow("review query") << reviewQuery(2) << 58;
    QTest::newRow("comma join") << "SELECT IIS_Exam1.ID, IIS_Exam1.question, IIS_Exam11.correctanswer2 FROM IIS_Exam1, IIS_Exam11 "
                                   "WHERE IIS_Exam1.ID = IIS_Exam11.ID AND IIS_Exam1.ID > 55" << 3;
    QTest::newRow("self join") << "SELECT a.ID, b.question FROM IIS_Exam1 AS a JOIN IIS_Exam1 b ON b.ID = a.ID + 1 "
                                  "WHERE a.ID <= 2" << 2;
    QTest::newRow("ordered, limited") << "SELECT ID, question FROM IIS_Exam1 ORDER BY ID DESC LIMIT 2" << 2;
    QTest::newRow("star over a join") << "SELECT * FROM [IIS_Exam1] INNER JOIN [IIS_Exam11] "
                                         "ON [IIS_Exam1].[ID] = [IIS_Exam11].[ID] WHERE [IIS_Exam1].[ID] = 3" << 1;
    QTest::newRow("a name with a blank") << "SELECT [test_name], author_name FROM [Test Information]" << 1;
    QTest::newRow("FROM in a text") << "SELECT ID FROM IIS_Exam1 WHERE question <> 'x FROM (y' AND ID < 3" << 2;
    QTest::newRow("expression") << "SELECT ID * 2 AS twice, 'x' FROM IIS_Exam2 WHERE ID BETWEEN 4 AND 6" << 3;
    // Read whole.
    QTest::newRow("aggregate") << "SELECT count(*) AS n FROM IIS_Exam1" << 1;
    QTest::newRow("distinct") << "SELECT DISTINCT correctanswer1 FROM IIS_Exam11" << 2;
    QTest::newRow("outer join") << "SELECT a.ID, b.ID AS other FROM IIS_Exam1 AS a LEFT JOIN IIS_Exam11 b "
                                   "ON b.ID = a.ID + 56 WHERE a.ID < 4" << 3;
    QTest::newRow("order by position") << "SELECT ID, question FROM IIS_Exam1 ORDER BY 1 DESC" << 58;
    QTest::newRow("alias in where") << "SELECT ID AS n FROM IIS_Exam1 WHERE n > 55" << 3;
    QTest::newRow("ordered by an alias") << "SELECT answer1 AS ID, ID AS k FROM IIS_Exam3 ORDER BY ID LIMIT 3" << 3;
    QTest::newRow("union") << "SELECT ID FROM IIS_Exam1 WHERE ID < 3 UNION ALL SELECT ID FROM IIS_Exam2 WHERE ID < 2" << 3;
    QTest::newRow("a parameter of its own") << "SELECT ID, ?1 FROM IIS_Exam1 WHERE ID < 3" << 2;
    QTest::newRow("subquery in FROM") << "SELECT q.ID FROM (SELECT ID FROM IIS_Exam1 WHERE ID > 56) AS q" << 2;
}

void TestRecordsets::sameRowsAsTheStatement()
{
    QFETCH(QString, sql);
    QFETCH(int, count);
    TempBank fixture;
    QVERIFY(fixture.ok());
    testsupport::exec(fixture.bankPath(), QStringLiteral("UPDATE IIS_Exam1 SET correctanswer2 = 1 WHERE ID % 3 = 0"));

    QStringList columns;
    Rows expected = statementRows(fixture.bankPath(), sql, &columns);
    QCOMPARE(expected.size(), count);

    for (const RecordsetType type : {RecordsetType::Snapshot, RecordsetType::Dynaset}) {
        DataControl data;
        data.setRecordSource(sql);
        data.setRecordsetType(type);
        const Status opened = data.refresh();
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        QCOMPARE(data.recordCount(), count);
        QCOMPARE(data.fieldNames().size(), columns.size());
        Rows want = expected;
        markRepeated(data.fieldNames(), want);
        QCOMPARE(controlRows(data), want);
        // Back from past the end onto the last row, and its values again.
        QVERIFY(data.eof());
        QVERIFY(data.movePrevious().ok());
        QCOMPARE(currentRow(data), want.constLast());
    }
}

void TestRecordsets::rowsAreFixedAtOpen()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    DataControl data;
    data.setRecordSource(scoreQuery(1));
    QVERIFY(data.refresh().ok());
    QCOMPARE(data.recordCount(), 58); // nothing ticked: every question is wrong

    // Question 2 answered right after the open: the record set still holds it, in its place,
    // until it is opened again.
    testsupport::exec(fixture.bankPath(), QStringLiteral("UPDATE IIS_Exam1 SET correctanswer2 = 1 WHERE ID = 2"));
    QCOMPARE(data.recordCount(), 58);
    QVERIFY(data.moveNext().ok());
    QCOMPARE(data.field(QStringLiteral("ID")).value().toLongLong(), 2);
    QVERIFY(data.moveLast().ok());
    QCOMPARE(data.position(), 57);

    QVERIFY(data.refresh().ok());
    QCOMPARE(data.recordCount(), 57);
    QVERIFY(data.moveNext().ok());
    QCOMPARE(data.field(QStringLiteral("ID")).value().toLongLong(), 3);
}

QTEST_GUILESS_MAIN(TestRecordsets)
#include "tst_recordsets.moc"
