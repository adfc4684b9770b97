#include "bank/bankfile.h"
#include "bank/database.h"
#include "bank/datacontrol.h"
#include "bank/jetsql.h"
#include "bank/settings.h"
#include "bank/statements.h"
#include "support/testbank.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace bank;
using testsupport::TempBank;

namespace {

// Stands in for a check box: shows a value and can be "clicked" to a new one.
class FakeControl final : public BoundControl
{
public:
    explicit FakeControl(QVariant *shown) : m_shown(shown) {}
    void display(const QVariant &value, bool) override
    {
        *m_shown = value;
        m_edited.reset();
    }
    bool isChanged() const override { return m_edited.has_value(); }
    QVariant editedValue() const override { return m_edited.value_or(QVariant()); }
    void edit(const QVariant &value) { m_edited = value; }

private:
    QVariant *m_shown;
    std::optional<QVariant> m_edited;
};

void setSheetTicks(const TempBank &fixture, int exam, qint64 id, const QString &ticks)
{
    testsupport::exec(fixture.bankPath(),
                      QStringLiteral("UPDATE IIS_Exam%1 SET correctanswer1=%2, correctanswer2=%3, "
                                     "correctanswer3=%4, correctanswer4=%5 WHERE ID=%6")
                          .arg(exam).arg(ticks[0]).arg(ticks[1]).arg(ticks[2]).arg(ticks[3]).arg(id));
}

QList<qint64> idsOf(DataControl &data)
{
    QList<qint64> ids;
    if (data.recordCount() == 0)
        return ids;
    if (!data.moveFirst())
        return ids;
    while (!data.eof()) {
        ids << data.field(QStringLiteral("ID")).value().toLongLong();
        (void)data.moveNext();
    }
    return ids;
}

} // namespace

class TestBank : public QObject
{
    Q_OBJECT

private slots:
    void statementTexts();
    void translation_data();
    void translation();
    void translationRefusesSecondStatement();
    void namesIgnoreCase();
    void reviewQueryHasBothChoiceColumns();
    void wrongAnswers_data();
    void wrongAnswers();
    void emptyRecordSet();
    void movingPastTheEnds();
    void answerResetTouchesOneSheet();
    void tickWrittenThroughOneControlIsSeenByAnother();
    void snapshotNeverWrites();
    void fileIsEncrypted();
    void badFiles_data();
    void badFiles();
    void checkFindsProblems();
    void rowsCheckedAsWrittenFindTheSame();
    void nullIdDoesNotHideOtherIds();
    void verifyQuestionTable_data();
    void verifyQuestionTable();
    void placingNeverReplaces();
    void leftFilesOfEndedProcessesOnly();
};

void TestBank::statementTexts()
{
    QCOMPARE(scoreQuery(1).size(), 629);
    QCOMPARE(reviewQuery(1).size(), 766);
    QCOMPARE(answerReset(1).size(), 147);
    QVERIFY(scoreQuery(1).startsWith(QLatin1String("SELECT IIS_Exam1.ID, IIS_Exam1.correctanswer1,  IIS_Exam1.")));
    QVERIFY(scoreQuery(2).contains(QLatin1String(" FROM IIS_exam2 INNER JOIN IIS_exam22 ")));
    QVERIFY(reviewQuery(3).contains(QLatin1String("[IIS_exam3].[correctanswer4]<>[IIS_exam33].[correctanswer4]")));
    QVERIFY(!reviewQuery(3).contains(QLatin1String("IIS_Exam")));
    QCOMPARE(answerReset(2), QStringLiteral("UPDATE IIS_Exam2 SET IIS_Exam2.correctanswer1 = No,  "
                                            "IIS_Exam2.correctanswer2 = No,  IIS_Exam2.correctanswer3 = No,  "
                                            "IIS_Exam2.correctanswer4 = No;"));
}

void TestBank::translation_data()
{
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sqlite");
    QTest::newRow("truth literals") << "SELECT a FROM t WHERE b = Yes OR c = no OR d = TRUE OR e = False"
                                    << "SELECT a FROM t WHERE b = 1 OR c = 0 OR d = 1 OR e = 0";
    QTest::newRow("literal words inside names and texts stay")
        << "SELECT t.No, [Yes] FROM t WHERE x = 'No' AND y = \"Yes\""
        << "SELECT t.No, \"Yes\" FROM t WHERE x = 'No' AND y = 'Yes'";
    QTest::newRow("brackets") << "SELECT [IIS_Exam1].[id] FROM [Test Information];"
                              << "SELECT \"IIS_Exam1\".\"id\" FROM \"Test Information\"";
    QTest::newRow("qualified update targets")
        << "UPDATE IIS_Exam1 SET IIS_Exam1.correctanswer1 = No,  iis_exam1.correctanswer2 = Yes WHERE IIS_Exam1.ID = 3;"
        << "UPDATE IIS_Exam1 SET correctanswer1 = 0,  correctanswer2 = 1 WHERE IIS_Exam1.ID = 3";
    QTest::newRow("no blank before the qualifier") << "UPDATE t SET[t].f = 1" << "UPDATE t SET f = 1";
    QTest::newRow("other table's qualifier is kept")
        << "UPDATE a SET b.c = 1" << "UPDATE a SET b.c = 1";
}

void TestBank::translation()
{
    QFETCH(QString, jet);
    QFETCH(QString, sqlite);
    const auto translated = translateJet(jet);
    QVERIFY2(translated.ok(), qPrintable(translated.message()));
    QCOMPARE(translated->sql, sqlite);
}

void TestBank::translationRefusesSecondStatement()
{
    QVERIFY(!translateJet(QStringLiteral("SELECT 1; DROP TABLE IIS_Exam1")).ok());
    QVERIFY(!translateJet(QStringLiteral("SELECT [unclosed FROM t")).ok());
    QVERIFY(!translateJet(QStringLiteral("  ;")).ok());
    // SQLite stops reading at a NUL: what follows it (here the WHERE) would be dropped silently.
    QVERIFY(!translateJet(QStringLiteral("DELETE FROM t -- x") + QChar(QChar::Null) + QStringLiteral("\nWHERE id = 5")).ok());
}

void TestBank::namesIgnoreCase()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    DataControl data;
    data.setRecordSource(QStringLiteral("IIS_exam2"));
    const Status opened = data.refresh();
    QVERIFY2(opened.ok(), qPrintable(opened.message()));
    QCOMPARE(data.recordCount(), 58);
    QCOMPARE(data.field(QStringLiteral("QUESTION")).value().toString(), QStringLiteral("Exam 2 question 1"));

    // [id] in a query finds the field ID, and IIS_exam2 the table IIS_Exam2.
    data.setRecordSource(QStringLiteral("SELECT [iis_exam2].[id] FROM [IIS_exam2] WHERE [id] = 7;"));
    QVERIFY(data.refresh().ok());
    QCOMPARE(data.recordCount(), 1);
    QCOMPARE(data.field(QStringLiteral("Id")).value().toLongLong(), 7);
}

void TestBank::reviewQueryHasBothChoiceColumns()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    setSheetTicks(fixture, 1, 2, QStringLiteral("0001")); // key of question 2 is 0100
    DataControl data;
    data.setRecordSource(reviewQuery(1));
    QVERIFY(data.refresh().ok());
    QVERIFY(data.fieldNames().contains(QStringLiteral("IIS_Exam11.correctanswer1")));
    QVERIFY(data.fieldNames().contains(QStringLiteral("IIS_Exam1.correctanswer1")));
    QVERIFY(data.fieldNames().contains(QStringLiteral("question")));
    QVERIFY(data.fieldNames().contains(QStringLiteral("diagram1")));
    QCOMPARE(data.fieldNames().first(), QStringLiteral("ID"));

    // Every question is wrong (the sheet is empty but for question 2); find question 2.
    while (data.field(QStringLiteral("ID")).value().toLongLong() != 2)
        QVERIFY(data.moveNext().ok());
    QCOMPARE(data.field(QStringLiteral("iis_exam11.correctanswer2")).value().toInt(), 1);
    QCOMPARE(data.field(QStringLiteral("iis_exam1.correctanswer2")).value().toInt(), 0);
    QCOMPARE(data.field(QStringLiteral("iis_exam1.correctanswer4")).value().toInt(), 1);
    QCOMPARE(data.field(QStringLiteral("IIS_Exam11.correctanswer4")).value().toInt(), 0);

    // Exam 2's query names its columns as it writes its tables.
    data.setRecordSource(reviewQuery(2));
    QVERIFY(data.refresh().ok());
    QVERIFY(data.fieldNames().contains(QStringLiteral("IIS_exam22.correctanswer3")));
    QVERIFY(data.field(QStringLiteral("iis_exam2.correctanswer3")).ok());
}

void TestBank::wrongAnswers_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("wrong");
    // Question 5 of exam 3: the key is 1100 (answer 1, and every fifth question the next one).
    QTest::newRow("exact") << "1100" << false;
    QTest::newRow("extra tick") << "1110" << true;
    QTest::newRow("missing tick") << "1000" << true;
    QTest::newRow("no tick") << "0000" << true;
    QTest::newRow("other ticks") << "0011" << true;
}

void TestBank::wrongAnswers()
{
    QFETCH(QString, sheet);
    QFETCH(bool, wrong);
    TempBank fixture;
    QVERIFY(fixture.ok());
    QCOMPARE(testsupport::ticks(fixture.bankPath(), QStringLiteral("IIS_Exam33"), 5), QStringLiteral("1100"));
    setSheetTicks(fixture, 3, 5, sheet);
    for (const QString &query : {scoreQuery(3), reviewQuery(3)}) {
        DataControl data;
        data.setRecordSource(query);
        QVERIFY(data.refresh().ok());
        // Every other question is unanswered, so wrong.
        QCOMPARE(data.recordCount(), wrong ? 58 : 57);
        QCOMPARE(idsOf(data).contains(5), wrong);
    }
}

void TestBank::emptyRecordSet()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    DataControl data;
    data.setRecordSource(QStringLiteral("SELECT * FROM IIS_Exam1 WHERE ID > 1000"));
    QVERIFY(data.refresh().ok());
    QCOMPARE(data.recordCount(), 0);
    QVERIFY(data.bof());
    QVERIFY(data.eof());
    QVERIFY(!data.moveLast().ok());
    QVERIFY(!data.moveFirst().ok());
    QVERIFY(!data.moveNext().ok());
    QVERIFY(!data.movePrevious().ok());
    QVERIFY(!data.field(QStringLiteral("diagram1")).ok());
}

void TestBank::movingPastTheEnds()
{
    TempBank fixture(testsupport::sampleContents(3));
    QVERIFY(fixture.ok());
    for (RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
        DataControl data;
        data.setRecordsetType(type);
        data.setRecordSource(QStringLiteral("IIS_Exam1"));
        QVERIFY(data.refresh().ok());
        QVERIFY(!data.bof() && !data.eof());
        QVERIFY(data.moveLast().ok());
        QVERIFY(data.moveNext().ok());
        QVERIFY(data.eof());
        QVERIFY(!data.field(QStringLiteral("ID")).ok());
        QVERIFY(!data.moveNext().ok()); // already past the end
        QVERIFY(data.movePrevious().ok());
        QCOMPARE(data.field(QStringLiteral("ID")).value().toLongLong(), 3);

        QVERIFY(data.moveFirst().ok());
        QVERIFY(data.movePrevious().ok());
        QVERIFY(data.bof() && !data.eof());
        QVERIFY(!data.movePrevious().ok());
        QVERIFY(data.moveNext().ok());
        QCOMPARE(data.field(QStringLiteral("ID")).value().toLongLong(), 1);
    }
}

void TestBank::answerResetTouchesOneSheet()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    for (int exam = 1; exam <= 3; ++exam)
        testsupport::exec(fixture.bankPath(), QStringLiteral("UPDATE IIS_Exam%1 SET correctanswer2 = 1, "
                                                             "correctanswer4 = 1").arg(exam));
    auto db = openDatabase(QString::fromLatin1(kBankFileName));
    QVERIFY2(db.ok(), qPrintable(db.message()));
    QVERIFY(execute(*db.value(), answerReset(2)).ok());

    const QString path = fixture.bankPath();
    QCOMPARE(testsupport::query(path, "SELECT count(*) FROM IIS_Exam2 WHERE correctanswer1 + correctanswer2 "
                                      "+ correctanswer3 + correctanswer4 > 0").toInt(), 0);
    QCOMPARE(testsupport::query(path, "SELECT count(*) FROM IIS_Exam1 WHERE correctanswer2 = 1 AND correctanswer4 = 1").toInt(), 58);
    QCOMPARE(testsupport::query(path, "SELECT count(*) FROM IIS_Exam3 WHERE correctanswer2 = 1 AND correctanswer4 = 1").toInt(), 58);
    QCOMPARE(testsupport::ticks(path, "IIS_Exam22", 2), QStringLiteral("0100"));
}

void TestBank::tickWrittenThroughOneControlIsSeenByAnother()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    DataControl exam;
    exam.setRecordsetType(RecordsetType::Dynaset);
    exam.setRecordSource(QStringLiteral("IIS_Exam1"));
    QVERIFY(exam.refresh().ok());
    QVariant shown;
    auto control = std::make_unique<FakeControl>(&shown);
    FakeControl *check2 = control.get();
    exam.bind(QStringLiteral("correctanswer2"), std::move(control));
    QCOMPARE(shown.toInt(), 0);

    check2->edit(1); // question 1's key is 1000: the tick makes it wrong either way
    // Nothing is written until the record set moves.
    QCOMPARE(testsupport::ticks(fixture.bankPath(), "IIS_Exam1", 1), QStringLiteral("0000"));
    QVERIFY(exam.moveNext().ok());
    QCOMPARE(testsupport::ticks(fixture.bankPath(), "IIS_Exam1", 1), QStringLiteral("0100"));

    // Make question 1 right through the control and check the score query sees it.
    check2->edit(0);
    QVERIFY(exam.movePrevious().ok());
    QCOMPARE(shown.toInt(), 1);
    check2->edit(0);
    QVERIFY(exam.moveFirst().ok());
    testsupport::exec(fixture.bankPath(), "UPDATE IIS_Exam1 SET correctanswer1 = 1 WHERE ID = 1");
    DataControl score;
    score.setRecordsetType(RecordsetType::Dynaset);
    score.setRecordSource(scoreQuery(1));
    QVERIFY(score.refresh().ok());
    QVERIFY(!idsOf(score).contains(1));
}

void TestBank::snapshotNeverWrites()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    const QByteArray before = testsupport::fileHash(fixture.bankPath());
    DataControl review;
    review.setRecordsetType(RecordsetType::Snapshot);
    review.setRecordSource(QStringLiteral("IIS_Exam11"));
    QVERIFY(review.refresh().ok());
    QVariant shown;
    auto control = std::make_unique<FakeControl>(&shown);
    FakeControl *check = control.get();
    review.bind(QStringLiteral("correctanswer3"), std::move(control));
    check->edit(1);
    QVERIFY(review.moveNext().ok());
    QVERIFY(review.movePrevious().ok());
    QCOMPARE(shown.toInt(), 0);
    QVERIFY(review.refresh().ok());
    review.close();
    QCOMPARE(testsupport::fileHash(fixture.bankPath()), before);
}

void TestBank::fileIsEncrypted()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    QFile file(fixture.bankPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(!bytes.startsWith("SQLite format 3"));
    QVERIFY(!bytes.contains("Exam 1 question"));

    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString sqlcipher = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    if (sqlite.isEmpty() || sqlcipher.isEmpty())
        QSKIP("the sqlite3 and sqlcipher command-line programs are not installed");
    QProcess plain;
    plain.start(sqlite, {fixture.bankPath(), QStringLiteral("SELECT count(*) FROM IIS_Exam1;")});
    QVERIFY(plain.waitForFinished());
    QVERIFY(plain.exitCode() != 0 || !plain.readAllStandardOutput().contains("58"));

    // The lines the bank's documentation gives for the shell, on SQLCipher 3 and 4 alike; a tick
    // the shell writes is read back by the program.
    QProcess keyed;
    keyed.start(sqlcipher, {QStringLiteral("-batch"), fixture.bankPath()});
    keyed.write(QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_compatibility = 3;\n"
                               "UPDATE IIS_Exam1 SET correctanswer2 = 1 WHERE ID = 1;\n"
                               "SELECT count(*) FROM IIS_Exam1;\n")
                    .arg(bankPassword()).toUtf8());
    keyed.closeWriteChannel();
    QVERIFY(keyed.waitForFinished());
    const QByteArray output = keyed.readAllStandardOutput().trimmed();
    QVERIFY2(output.endsWith("\n58") || output == "58", output.constData()); // SQLCipher 4 says "ok" to the key
    QCOMPARE(testsupport::ticks(fixture.bankPath(), QStringLiteral("IIS_Exam1"), 1), QStringLiteral("0100"));
}

void TestBank::badFiles_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    const QString good = bankPassword();
    QTest::newRow("missing") << QByteArray() << good << "does not exist";
    QTest::newRow("empty") << QByteArray("EMPTY") << good << "the file is empty";
    QTest::newRow("wrong password") << QByteArray("GOOD") << "not-the-password" << "password is wrong";
    QTest::newRow("truncated") << QByteArray("TRUNCATE") << good << "";
    QTest::newRow("plain sqlite") << QByteArray("PLAIN") << good << "plain SQLite";
    QTest::newRow("old access") << QByteArray("\0\1\0\0Standard Jet DB\0\0\0\0", 23) << good << "old Access";
}

void TestBank::badFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Varnock.mdb"));
    if (content == "GOOD" || content == "TRUNCATE") {
        QVERIFY(writeBank(path, bankPassword(), testsupport::sampleContents(2)).ok());
        if (content == "TRUNCATE")
            QVERIFY(QFile::resize(path, 3000));
    } else if (content == "PLAIN") {
        testsupport::writePlainDatabase(path, QStringLiteral("CREATE TABLE t(x)"));
    } else if (content == "EMPTY") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.leftJustified(4096, '\0'));
    }
    const QByteArray before = testsupport::fileHash(path);

    auto opened = Database::open(path, password);
    QString message = opened.ok() ? QString() : opened.message();
    if (opened.ok()) { // a truncated file may open; reading its tables then fails
        auto db = opened.value();
        opened = Status::failure(QStringLiteral("unexpected"));
        DataControl data;
        data.setDatabaseName(path);
        data.setConnect(QStringLiteral(";pwd=") + password);
        data.setRecordSource(QStringLiteral("IIS_Exam1"));
        const Status status = data.refresh();
        QVERIFY(!status.ok());
        message = status.message();
    }
    QVERIFY2(message.contains(path), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(testsupport::fileHash(path), before);
    QCOMPARE(QFile::exists(path), !content.isEmpty());
}

void TestBank::checkFindsProblems()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    QVERIFY(QFile::remove(fixture.filePath(QStringLiteral("exhibit-1-3.png"))));
    QFile notAPicture(fixture.filePath(QStringLiteral("exhibit-2-3.png")));
    QVERIFY(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();
    testsupport::exec(fixture.bankPath(), "UPDATE IIS_Exam1 SET correctanswer3 = 1 WHERE ID = 4");
    testsupport::exec(fixture.bankPath(), "UPDATE IIS_Exam22 SET correctanswer2 = 0 WHERE ID = 2");
    testsupport::exec(fixture.bankPath(), "UPDATE IIS_Exam3 SET ID = 100 WHERE ID = 7");
    testsupport::exec(fixture.bankPath(), "DELETE FROM IIS_Exam33 WHERE ID = 9");
    testsupport::exec(fixture.bankPath(), "DROP TABLE \"Test Information\"");

    const QStringList problems = checkBank(fixture.bankPath(), bankPassword());
    const QString all = problems.join(QLatin1Char('\n'));
    QVERIFY2(all.contains("IIS_Exam11: question 3: the exhibit exhibit-1-3.png is missing"), qPrintable(all));
    QVERIFY2(all.contains("IIS_Exam22: question 3: the exhibit exhibit-2-3.png is not a readable picture"), qPrintable(all));
    QVERIFY2(all.contains("IIS_Exam1: 1 question(s) still have ticks"), qPrintable(all));
    QVERIFY2(all.contains("IIS_Exam22: question 2 has no correct choice"), qPrintable(all));
    QVERIFY2(all.contains("IIS_Exam3: its IDs differ from those of IIS_Exam33"), qPrintable(all));
    QVERIFY2(all.contains("IIS_Exam33: it holds 57 questions, not 58"), qPrintable(all));
    QVERIFY2(all.contains("Test Information: the table is missing"), qPrintable(all));
    QCOMPARE(problems.size(), 7);

    TempBank sound;
    QVERIFY(sound.ok());
    QCOMPARE(checkBank(sound.bankPath(), bankPassword()), QStringList());
}

// A writer that checks the rows as it writes them (the Access import does) must find what the
// check finds when it reads the same rows back.
void TestBank::rowsCheckedAsWrittenFindTheSame()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BankContents contents = testsupport::sampleContents(57);
    contents.exhibitsAsGiven = true;
    for (auto &exam : contents.exams)
        for (Question &q : exam)
            q.diagram.clear();
    contents.exams[0][2].diagram = QStringLiteral("missing.png");
    contents.exams[1][3].diagram = QStringLiteral(""); // empty, not NULL: no exhibit either way
    contents.exams[1][4].diagram = QStringLiteral("not-a-picture.png");
    contents.exams[2][5].correct = {false, false, false, false};
    QFile notAPicture(dir.filePath(QStringLiteral("not-a-picture.png")));
    QVERIFY(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();
    auto sheets = contents.exams;
    for (auto &sheet : sheets)
        for (Question &q : sheet)
            q.correct = {};
    sheets[1][7].correct = {false, true, false, true}; // a candidate's ticks left in one sheet
    sheets[1][8].correct = {true, false, false, false};
    sheets[2].pop_back();                              // and an ID only in exam 3's key
    contents.answerSheets = sheets;

    const QString path = dir.filePath(QStringLiteral("Varnock.mdb"));
    BankRowChecks checks{QDir(dir.path())};
    {
        auto created = BankWriter::create(path, bankPassword());
        QVERIFY2(created.ok(), qPrintable(created.message()));
        BankWriter &writer = *created.value();
        QVERIFY(writer.information(contents.information).ok());
        for (int exam = 1; exam <= rules::kExamCount; ++exam)
            for (QuestionTable table : {QuestionTable::AnswerKey, QuestionTable::AnswerSheet})
                for (const Question &q : (table == QuestionTable::AnswerKey ? contents.exams : sheets)[size_t(exam - 1)]) {
                    QVERIFY(writer.question(exam, table, q, true, true).ok());
                    checks.of(exam, table).add(q, true);
                }
        QVERIFY(writer.commit().ok());
    }

    const QStringList readBack = checkBank(path, bankPassword());
    const QString all = readBack.join(QLatin1Char('\n'));
    for (const char *finding : {"IIS_Exam11: it holds 57 questions, not 58", "IIS_Exam11: question 3: the exhibit missing.png is missing",
                                "IIS_Exam22: question 5: the exhibit not-a-picture.png is not a readable picture",
                                "IIS_Exam2: 2 question(s) still have ticks", "IIS_Exam33: question 6 has no correct choice",
                                "IIS_Exam3: its IDs differ from those of IIS_Exam33 (1 only in the key, 0 only in the sheet)"})
        QVERIFY2(all.contains(QLatin1String(finding)), qPrintable(all));
    QCOMPARE(checkBank(path, bankPassword(), checks), readBack);
}

// A bank made by another tool, where ID is a plain column: a NULL ID in the key must not make
// every other difference between the key's IDs and the sheet's unknown, and so unreported.
void TestBank::nullIdDoesNotHideOtherIds()
{
    TempBank fixture;
    QVERIFY(fixture.ok());
    testsupport::exec(fixture.bankPath(), "CREATE TABLE copied AS SELECT * FROM IIS_Exam33");
    testsupport::exec(fixture.bankPath(), "DROP TABLE IIS_Exam33");
    testsupport::exec(fixture.bankPath(), "ALTER TABLE copied RENAME TO IIS_Exam33");
    testsupport::exec(fixture.bankPath(), "UPDATE IIS_Exam33 SET ID = NULL WHERE ID = 9");

    const QString all = checkBank(fixture.bankPath(), bankPassword()).join(QLatin1Char('\n'));
    QVERIFY2(all.contains("IIS_Exam3: its IDs differ from those of IIS_Exam33 (0 only in the key, 1 only in the sheet)"),
             qPrintable(all));
}

void TestBank::verifyQuestionTable_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("problem");
    // CREATE TABLE ... AS SELECT keeps no constraints, so the copy can hold what a bank made
    // elsewhere might: NULL choices, a field left out.
    const QString copyWithout = QStringLiteral(
        "CREATE TABLE t AS SELECT %1 FROM IIS_Exam1; DROP TABLE IIS_Exam1; ALTER TABLE t RENAME TO IIS_Exam1;");
    const QString allButDiagram = QStringLiteral("ID, question, answer1, answer2, answer3, answer4, correctanswer1, "
                                                 "correctanswer2, correctanswer3, correctanswer4, explanation");
    QTest::newRow("sound") << QString() << QString();
    QTest::newRow("no table") << "DROP TABLE IIS_Exam1" << "it has no table iis_exam1.";
    QTest::newRow("no field") << copyWithout.arg(allButDiagram) << "table IIS_Exam1 has no field diagram1.";
    QTest::newRow("NULL choice") << copyWithout.arg(allButDiagram + QStringLiteral(", diagram1"))
            + QStringLiteral("UPDATE IIS_Exam1 SET correctanswer3 = NULL WHERE ID IN (4, 5);")
                                 << "in table IIS_Exam1, 2 question(s) have a choice field without a value.";
}

void TestBank::verifyQuestionTable()
{
    QFETCH(QString, damage);
    QFETCH(QString, problem);
    TempBank fixture(testsupport::sampleContents(6));
    QVERIFY(fixture.ok());
    if (!damage.isEmpty())
        testsupport::exec(fixture.bankPath(), damage);
    auto db = openDatabase(fixture.bankPath());
    QVERIFY(db.ok());
    const Status status = bank::verifyQuestionTable(*db.value(), QStringLiteral("iis_exam1"));
    QCOMPARE(status.ok(), problem.isEmpty());
    QVERIFY2(status.message().endsWith(problem), qPrintable(status.message()));
    QVERIFY(status.message().contains(fixture.bankPath()) || status.ok());
}

// A finished file takes a new name, never one that is there. How (a hard link, a rename that does
// not replace, or a name claimed first) depends on the file system: CTest runs this under each.
void TestBank::placingNeverReplaces()
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("new.tmp"));
    const QString to = dir.filePath(QStringLiteral("Varnock.mdb"));
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    };
    write(from, "the new bank");
    write(to, "the bank before");

    const Status refused = placeWithoutReplacing(from, to);
    QVERIFY(!refused.ok());
    QVERIFY2(refused.message().contains(QStringLiteral("'%1' already exists").arg(to)), qPrintable(refused.message()));
    QCOMPARE(read(to), QByteArray("the bank before"));
    QCOMPARE(read(from), QByteArray("the new bank"));

    QVERIFY(QFile::remove(to));
    const Status placed = placeWithoutReplacing(from, to);
    QVERIFY2(placed.ok(), qPrintable(placed.message()));
    QCOMPARE(read(to), QByteArray("the new bank"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Varnock.mdb")});
}

// What a killed writer left is removed; what a running process writes, or any other file, is not.
void TestBank::leftFilesOfEndedProcessesOnly()
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("Varnock.mdb.importing-"));
    auto mine = createUniqueFile(prefix);
    QVERIFY2(mine.ok(), qPrintable(mine.message()));
    QVERIFY(QFileInfo(mine.value()).fileName().startsWith(QStringLiteral("Varnock.mdb.importing-")));
    QVERIFY(mine.value() != createUniqueFile(prefix).value());

    QProcess ended; // a process that has ended, under whose ID a file is left
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForStarted());
    const qint64 endedId = ended.processId();
    QVERIFY(ended.waitForFinished());
    const QString ownID = QStringLiteral("-%1-").arg(QCoreApplication::applicationPid());
    QString left = mine.value();
    left.replace(left.lastIndexOf(ownID), ownID.size(), QStringLiteral("-%1-").arg(endedId));
    QVERIFY(QFile::copy(mine.value(), left));
    const QStringList others = {QStringLiteral("Varnock.mdb.importing-notes"), QStringLiteral("Varnock.mdb"),
                                QFileInfo(left).fileName() + QStringLiteral(".kept")};
    for (const QString &other : others)
        QVERIFY(QFile::copy(mine.value(), dir.filePath(other)));

    removeLeftFiles(prefix);
    QVERIFY(!QFile::exists(left));
    QVERIFY(QFile::exists(mine.value()));
    for (const QString &other : others)
        QVERIFY2(QFile::exists(dir.filePath(other)), qPrintable(other));
}

QTEST_MAIN(TestBank)
#include "tst_bank.moc"
