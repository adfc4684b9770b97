// Two copies of the real program on one bank: the second is refused, naming the bank and the copy
// that holds it; a copy that was killed leaves nothing that blocks the next start.
#include "bank/banklock.h"
#include "support/testbank.h"

#include <QFile>
#include <QProcess>
#include <QTest>

class TestTwoCopies : public QObject
{
    Q_OBJECT

private slots:
    void secondCopyIsRefused();
};

void TestTwoCopies::secondCopyIsRefused()
{
    testsupport::TempBank bank;
    QVERIFY(bank.ok());
    const QString path = bank.bankPath();
    const QByteArray before = testsupport::fileHash(path);

    QProcess first;
    first.setWorkingDirectory(bank.dir());
    first.start(QStringLiteral(KESTRUM), {});
    QVERIFY(first.waitForStarted());
    // Once the first copy runs it holds the bank: a claim from here is refused, naming the bank
    // and the copy that holds it.
    QTRY_VERIFY_WITH_TIMEOUT(!bank::BankLock::claim(path).ok(), 30000);
    const QString refusal = bank::BankLock::claim(path).message();
    QVERIFY2(refusal.contains(QStringLiteral("already running on the question bank '%1'").arg(path))
                 && refusal.contains(QStringLiteral("(process %1 on ").arg(first.processId())),
             qPrintable(refusal));

    // A second copy started on the same bank says so. It then waits on its message box, so it is
    // ended from here.
    QProcess second;
    second.setWorkingDirectory(bank.dir());
    second.start(QStringLiteral(KESTRUM), {});
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError()).contains("Tollvane: Tollvane is already running"),
                             30000);
    QVERIFY2(said.contains(QFile::encodeName(path)), said.constData());
    second.kill();
    QVERIFY(second.waitForFinished());
    QCOMPARE(first.state(), QProcess::Running);

    // The first copy killed: its lock file stays, and blocks nothing.
    first.kill();
    QVERIFY(first.waitForFinished());
    QVERIFY(QFile::exists(bank::BankLock::lockFilePath(path)));
    auto claimed = bank::BankLock::claim(path);
    QVERIFY2(claimed.ok(), qPrintable(claimed.message()));
    QVERIFY(claimed.value()->held());
    QCOMPARE(testsupport::fileHash(path), before);
}

QTEST_GUILESS_MAIN(TestTwoCopies)
#include "tst_twocopies.moc"
