#include "bank/bankfile.h"
#include "bank/settings.h"
#include "support/testbank.h"
#include "tools/bank/banksource.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QString output; // standard output and error together
};

Run runTool(const QStringList &args, const QString &password = bank::bankPassword())
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLLVANE_BANK_PASSWORD"), password);
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(KESTRUM_BANK), args);
    if (!tool.waitForFinished(60000))
        return {};
    return {tool.exitCode(), QString::fromUtf8(tool.readAll())};
}

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

bool sameQuestions(const bank::BankContents &a, const bank::BankContents &b)
{
    for (size_t e = 0; e < a.exams.size(); ++e) {
        if (a.exams[e].size() != b.exams[e].size())
            return false;
        for (size_t i = 0; i < a.exams[e].size(); ++i) {
            const bank::Question &x = a.exams[e][i];
            const bank::Question &y = b.exams[e][i];
            if (x.id != y.id || x.question != y.question || x.answers != y.answers || x.correct != y.correct
                || x.explanation != y.explanation || x.diagram != y.diagram)
                return false;
        }
    }
    const bank::TestInformation &s = a.information;
    const bank::TestInformation &t = b.information;
    return s.testName == t.testName && s.authorName == t.authorName && s.copyrightDate == t.copyrightDate
        && s.testDescription == t.testDescription && s.testDisclaimer == t.testDisclaimer
        && s.numberOfQuestions == t.numberOfQuestions;
}

// Written without raw strings: moc does not read those.
const QByteArray kGoodExam = "questions:\n"
                             "  - id: 1\n"
                             "    question: |\n"
                             "      Which one?\n"
                             "      (Second line: with a colon.)\n"
                             "    answers: [\"A\", \"B: b\", \"C 'c'\", \"D \\\"d\\\"\"]\n"
                             "    correct: [2, 4]\n"
                             "    explanation: |\n"
                             "      Because.\n"
                             "    exhibit: picture.png\n";

} // namespace

class TestBankTool : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void badSources_data();
    void badSources();
    void badBanks();
    void resetClearsSheets();
};

void TestBankTool::roundTrip()
{
    // A bank whose texts carry what YAML makes hard: line breaks, quotes, colons, non-ASCII.
    bank::BankContents contents = testsupport::sampleContents(4);
    contents.exams[0][0].question = QStringLiteral("Line one: \"quoted\"\n  indented 'two'\n\nÄ – ☃ #not a comment");
    contents.exams[1][1].answers[2] = QStringLiteral("- looks like a list item");
    contents.exams[2][2].explanation = QStringLiteral("yes");
    contents.information.testDescription = QStringLiteral("Multi\nline\n");

    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.mdb"));
    QVERIFY(bank::writeBank(first, bank::bankPassword(), contents).ok());
    Run exported = runTool({QStringLiteral("export"), first, QStringLiteral("-o"), dir.filePath(QStringLiteral("src"))});
    QVERIFY2(exported.exitCode == 0, qPrintable(exported.output));

    const QString second = dir.filePath(QStringLiteral("second.mdb"));
    Run built = runTool({QStringLiteral("build"), dir.filePath(QStringLiteral("src")), QStringLiteral("-o"), second});
    QVERIFY2(built.exitCode == 0, qPrintable(built.output));
    auto read = bank::readBank(second, bank::bankPassword());
    QVERIFY2(read.ok(), qPrintable(read.message()));
    QVERIFY(sameQuestions(contents, read.value()));
    // The answer sheets come out empty.
    QCOMPARE(testsupport::query(second, QStringLiteral("SELECT sum(correctanswer1 + correctanswer2 + "
                                                       "correctanswer3 + correctanswer4) FROM IIS_Exam2")).toInt(), 0);
}

void TestBankTool::badSources_data()
{
    QTest::addColumn<QByteArray>("exam2");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not yaml") << QByteArray("questions:\n  - id: 1\n    question: [unclosed\n") << "exam2.yaml:";
    QTest::newRow("three answers") << QByteArray(kGoodExam).replace(", \"D \\\"d\\\"\"", "")
                                   << "exam2.yaml:6: question 1: 'answers' must hold four answers";
    QTest::newRow("no correct answer") << QByteArray(kGoodExam).replace("[2, 4]", "[]")
                                       << "question 1: 'correct' must list the correct answers";
    QTest::newRow("answer 5") << QByteArray(kGoodExam).replace("[2, 4]", "[2, 5]")
                              << "question 1: a correct answer must be a number from 1 to 4";
    QTest::newRow("no explanation") << QByteArray(kGoodExam).replace("    explanation: |\n      Because.\n", "")
                                    << "exam2.yaml:2: 'explanation' is missing";
    QTest::newRow("id twice") << kGoodExam + QByteArray(kGoodExam).replace("questions:\n", "")
                              << "question 1: the id is used twice";
}

void TestBankTool::badSources()
{
    QFETCH(QByteArray, exam2);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(banksource::write(testsupport::sampleContents(2), src).ok());
    writeText(src + QStringLiteral("/exam2.yaml"), exam2);

    // A bank already at the output path stays as it was; nothing half-written appears beside it.
    const QString out = dir.filePath(QStringLiteral("Varnock.mdb"));
    writeText(out, "previous bank");
    Run built = runTool({QStringLiteral("build"), src, QStringLiteral("-o"), out});
    QCOMPARE(built.exitCode, 1);
    QVERIFY2(built.output.contains(expected), qPrintable(built.output));
    QVERIFY2(built.output.contains(src + QStringLiteral("/exam2.yaml")), qPrintable(built.output));
    QFile previous(out);
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QCOMPARE(previous.readAll(), QByteArray("previous bank"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Varnock.mdb")});
}

void TestBankTool::badBanks()
{
    testsupport::TempBank fixture;
    QVERIFY(fixture.ok());
    const QByteArray before = testsupport::fileHash(fixture.bankPath());

    Run wrongPassword = runTool({QStringLiteral("check"), fixture.bankPath()}, QStringLiteral("wrong"));
    QCOMPARE(wrongPassword.exitCode, 1);
    QVERIFY2(wrongPassword.output.contains(fixture.bankPath()) && wrongPassword.output.contains("password is wrong"),
             qPrintable(wrongPassword.output));
    Run exportWrong = runTool({QStringLiteral("export"), fixture.bankPath(), QStringLiteral("-o"), fixture.filePath("x")},
                              QStringLiteral("wrong"));
    QCOMPARE(exportWrong.exitCode, 1);
    QVERIFY(!QFile::exists(fixture.filePath(QStringLiteral("x"))));
    QCOMPARE(testsupport::fileHash(fixture.bankPath()), before);

    const QString notABank = fixture.filePath(QStringLiteral("notes.txt"));
    writeText(notABank, QByteArray("just some text, long enough to have a header").repeated(40));
    Run check = runTool({QStringLiteral("check"), notABank});
    QCOMPARE(check.exitCode, 1);
    QVERIFY2(check.output.contains(notABank), qPrintable(check.output));

    Run sound = runTool({QStringLiteral("check"), fixture.bankPath()});
    QVERIFY2(sound.exitCode == 0 && sound.output.contains("no problems found"), qPrintable(sound.output));
    QCOMPARE(runTool({QStringLiteral("frobnicate")}).exitCode, 2);
}

void TestBankTool::resetClearsSheets()
{
    testsupport::TempBank fixture;
    QVERIFY(fixture.ok());
    testsupport::exec(fixture.bankPath(), QStringLiteral("UPDATE IIS_Exam1 SET correctanswer2 = 1"));
    testsupport::exec(fixture.bankPath(), QStringLiteral("UPDATE IIS_Exam3 SET correctanswer4 = 1 WHERE ID = 9"));
    Run reset = runTool({QStringLiteral("reset"), fixture.bankPath()});
    QVERIFY2(reset.exitCode == 0, qPrintable(reset.output));
    QCOMPARE(testsupport::ticks(fixture.bankPath(), QStringLiteral("IIS_Exam1"), 5), QStringLiteral("0000"));
    QCOMPARE(testsupport::ticks(fixture.bankPath(), QStringLiteral("IIS_Exam3"), 9), QStringLiteral("0000"));
    QCOMPARE(testsupport::ticks(fixture.bankPath(), QStringLiteral("IIS_Exam11"), 2), QStringLiteral("0100"));
}

QTEST_GUILESS_MAIN(TestBankTool)
#include "tst_banktool.moc"
