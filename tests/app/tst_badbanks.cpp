#include "app/programwindows.h"
#include "bank/bankfile.h"
#include "bank/database.h"
#include "bank/settings.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTextEdit>

using testsupport::ProgramFixture;

namespace {

// How each fixture is made from a sound bank.
enum class Make { NoFile, Empty, Truncated, Plain, OtherPassword, EmptyPassword, Jet, Ace, Sql };

void writeRaw(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void damage(const QString &path, Make make, const QString &sql)
{
    switch (make) {
    case Make::NoFile:
        QVERIFY(QFile::remove(path));
        break;
    case Make::Empty:
        writeRaw(path, {});
        break;
    case Make::Truncated:
        QVERIFY(QFile::resize(path, 4096));
        break;
    case Make::Plain: {
        QVERIFY(QFile::remove(path));
        testsupport::writePlainDatabase(path, QStringLiteral("CREATE TABLE IIS_Exam1 (ID INTEGER)"));
        break;
    }
    case Make::OtherPassword:
        QVERIFY(QFile::remove(path));
        QVERIFY(bank::writeBank(path, QStringLiteral("another"), testsupport::sampleContents(3)).ok());
        break;
    case Make::EmptyPassword: // set, but empty: the program must not open the bank without one
        qputenv("TOLLVANE_BANK_PASSWORD", "");
        break;
    case Make::Jet:
    case Make::Ace: {
        QByteArray header("\0\1\0\0", 4);
        header += make == Make::Jet ? "Standard Jet DB" : "Standard ACE DB";
        writeRaw(path, header.leftJustified(8192, '\0'));
        break;
    }
    case Make::Sql:
        testsupport::exec(path, sql);
        break;
    }
}

// CREATE TABLE ... AS SELECT drops the constraints, so the copy can hold NULL choices.
QString unconstrained(const QString &table, const QString &columns = QStringLiteral("*"))
{
    return QStringLiteral("CREATE TABLE t AS SELECT %2 FROM %1; DROP TABLE %1; ALTER TABLE t RENAME TO %1;")
        .arg(table, columns);
}

} // namespace

// Damaged, foreign and odd banks: every window that opens the bank says clearly what is wrong
// and with which file, nothing crashes, the file is left byte for byte as it was, and whatever
// can still work does.
class TestBadBanks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void windowsTellWhatIsWrong_data();
    void windowsTellWhatIsWrong();
    void oddTextStillShows();
};

void TestBadBanks::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestBadBanks::init()
{
    QVERIFY(windows().visibleWindows().isEmpty());
}

void TestBadBanks::windowsTellWhatIsWrong_data()
{
    QTest::addColumn<int>("make");
    QTest::addColumn<QString>("sql");
    // Which of the test-information screen, exam 1, review 1 and exam 2 open ("1") or refuse ("0").
    QTest::addColumn<QString>("opens");
    QTest::addColumn<QString>("told");

    const auto row = [](const char *name, Make make, const QString &sql, const char *opens, const char *told) {
        QTest::newRow(name) << int(make) << sql << QString::fromLatin1(opens) << QString::fromLatin1(told);
    };
    row("no file", Make::NoFile, {}, "0000", "the file does not exist");
    row("empty file", Make::Empty, {}, "0000", "the file is empty");
    row("truncated", Make::Truncated, {}, "0000", "Cannot");
    row("plain SQLite", Make::Plain, {}, "0000", "plain SQLite database");
    row("other password", Make::OtherPassword, {}, "0000", "the password is wrong");
    row("empty password", Make::EmptyPassword, {}, "0000", "the bank password is empty");
    row("Access (Jet)", Make::Jet, {}, "0000", "old Access database");
    row("Access (ACE)", Make::Ace, {}, "0000", "old Access database");
    row("no test information table", Make::Sql, "DROP TABLE \"Test Information\"", "0111", "Test Information");
    row("no test information row", Make::Sql, "DELETE FROM \"Test Information\"", "0111", "holds no test information");
    row("exam 1's sheet missing", Make::Sql, "DROP TABLE IIS_Exam1", "1011", "Cannot open 'IIS_Exam1' of the question bank");
    row("exam 1's key without a field", Make::Sql,
        unconstrained(QStringLiteral("IIS_Exam11"), QStringLiteral("ID, question, answer1, answer2, answer3, answer4, "
                                                                   "correctanswer1, correctanswer2, correctanswer3, "
                                                                   "correctanswer4, diagram1")),
        "1001", "table IIS_Exam11 has no field explanation.");
    row("NULL choice in exam 1's sheet", Make::Sql,
        unconstrained(QStringLiteral("IIS_Exam1")) + QStringLiteral("UPDATE IIS_Exam1 SET correctanswer4 = NULL"),
        "1011", "58 question(s) have a choice field without a value");
    row("exam 1's sheet and key differ", Make::Sql, "UPDATE IIS_Exam1 SET ID = ID + 100 WHERE ID = 5", "1011",
        "do not hold the same questions (2 question(s) are in only one of them)");
    // A key made elsewhere, where ID is a plain column: its NULL ID must not hide that question 5
    // of the sheet is missing from it.
    row("a NULL ID in exam 1's key", Make::Sql,
        unconstrained(QStringLiteral("IIS_Exam11")) + QStringLiteral("UPDATE IIS_Exam11 SET ID = NULL WHERE ID = 5"),
        "1011", "do not hold the same questions (1 question(s) are in only one of them)");
    row("no questions in exam 1", Make::Sql, "DELETE FROM IIS_Exam1; DELETE FROM IIS_Exam11", "1011",
        "holds no questions");
}

void TestBadBanks::windowsTellWhatIsWrong()
{
    QFETCH(int, make);
    QFETCH(QString, sql);
    QFETCH(QString, opens);
    QFETCH(QString, told);
    ProgramFixture fixture;
    const QString path = fixture.bank().bankPath();
    const QString password = bank::bankPassword();
    const bool passwordSet = qEnvironmentVariableIsSet("TOLLVANE_BANK_PASSWORD");
    const auto restorePassword = qScopeGuard([&] {
        if (passwordSet)
            qputenv("TOLLVANE_BANK_PASSWORD", password.toUtf8());
        else
            qunsetenv("TOLLVANE_BANK_PASSWORD");
    });
    damage(path, Make(make), sql);
    const QByteArray before = testsupport::fileHash(path);

    const struct
    {
        QString window;
        int examNo;
    } attempts[] = {{windowname::testInformation(), 1}, {windowname::exam(1), 1}, {windowname::review(1), 11},
                    {windowname::exam(2), 2}};
    for (int i = 0; i < 4; ++i) {
        const QString name = attempts[i].window;
        fixture.seam().shown.clear();
        shared().examNo = attempts[i].examNo;
        QWidget *window = windows().show(name);
        QCOMPARE(window != nullptr, opens.at(i) == QLatin1Char('1'));
        if (window) {
            QVERIFY2(fixture.seam().shown.isEmpty(), qPrintable(fixture.seam().shown.join('\n')));
            windows().unload(name);
            continue;
        }
        QCOMPARE(fixture.seam().shown.size(), 1);
        const QString message = fixture.seam().shown.first();
        QVERIFY2(message.contains(told), qPrintable(message));
        QVERIFY2(message.contains(QFileInfo(path).absoluteFilePath()), qPrintable(message));
        QVERIFY2(!message.contains(password), "the password must not be shown");
    }
    QCOMPARE(testsupport::fileHash(path), before);
    QCOMPARE(fixture.programEnds(), 0);
}

void TestBadBanks::oddTextStillShows()
{
    // A megabyte of question text, text that is not UTF-8 and NULL texts all show without harm.
    ProgramFixture fixture;
    const QString path = fixture.bank().bankPath();
    testsupport::exec(path, QStringLiteral("UPDATE IIS_Exam1 SET question = printf('%.*c', 1048576, 'x') WHERE ID = 1;"
                                           "UPDATE IIS_Exam1 SET answer1 = CAST(X'C328FFFE41' AS TEXT) WHERE ID = 1;"
                                           "UPDATE IIS_Exam1 SET answer2 = NULL, explanation = NULL WHERE ID = 1"));
    const QByteArray before = testsupport::fileHash(path);
    shared().examNo = 1;
    QWidget *exam = windows().show(windowname::exam(1));
    QVERIFY(exam);
    QCOMPARE(exam->findChild<QTextEdit *>(QStringLiteral("text2(0)"))->toPlainText().size(), 1048576);
    QVERIFY(exam->findChild<QTextEdit *>(QStringLiteral("text2(1)"))->toPlainText().endsWith(QLatin1Char('A')));
    QCOMPARE(exam->findChild<QTextEdit *>(QStringLiteral("text2(2)"))->toPlainText(), QString());
    QVERIFY(fixture.seam().shown.isEmpty());
    windows().unload(windowname::exam(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(testsupport::fileHash(path), before);
}

QTEST_MAIN(TestBadBanks)
#include "tst_badbanks.moc"
