#include "support/testbank.h"

#include <QProcess>
#include <QTest>

namespace {

struct Writer
{
    QString table;
    int first;
    int last;
    QString pattern;
};

} // namespace

// Two programs on one bank at once, each writing ticks while the other writes and reads: neither
// fails with "database is locked", and every tick lands (where both write one question, the later
// write wins).
class TestTwoInstances : public QObject
{
    Q_OBJECT

private slots:
    void bothWritesLand_data();
    void bothWritesLand();
};

void TestTwoInstances::bothWritesLand_data()
{
    QTest::addColumn<QString>("secondTable");
    QTest::newRow("one exam each") << "IIS_Exam2";
    QTest::newRow("both on the same exam") << "IIS_Exam1";
}

void TestTwoInstances::bothWritesLand()
{
    QFETCH(QString, secondTable);
    testsupport::TempBank fixture;
    QVERIFY(fixture.ok());
    const Writer writers[] = {{QStringLiteral("IIS_Exam1"), 1, 40, QStringLiteral("1010")},
                              {secondTable, 20, 58, QStringLiteral("0101")}};
    QProcess processes[2];
    for (int i = 0; i < 2; ++i) {
        const Writer &w = writers[i];
        processes[i].setProcessChannelMode(QProcess::MergedChannels);
        processes[i].start(QStringLiteral(BANK_WRITER), {fixture.dir(), w.table, QString::number(w.first),
                                                         QString::number(w.last), w.pattern, QStringLiteral("4")});
    }
    for (QProcess &process : processes) {
        QVERIFY(process.waitForFinished(120000));
        QVERIFY2(process.exitCode() == 0, process.readAll().constData());
    }

    const QString bank = fixture.bankPath();
    for (int id = 1; id <= 58; ++id) {
        const QString first = testsupport::ticks(bank, QStringLiteral("IIS_Exam1"), id);
        if (secondTable == QLatin1String("IIS_Exam2")) {
            QCOMPARE(first, id <= 40 ? QStringLiteral("1010") : QStringLiteral("0000"));
            QCOMPARE(testsupport::ticks(bank, secondTable, id), id >= 20 ? QStringLiteral("0101") : QStringLiteral("0000"));
        } else if (id < 20) {
            QCOMPARE(first, QStringLiteral("1010"));
        } else if (id > 40) {
            QCOMPARE(first, QStringLiteral("0101"));
        } else {
            QVERIFY2(first == QLatin1String("1010") || first == QLatin1String("0101"), qPrintable(first));
        }
    }
    QCOMPARE(testsupport::query(bank, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestTwoInstances)
#include "tst_twoinstances.moc"
