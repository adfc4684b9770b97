#include "bank/bankfile.h"
#include "bank/settings.h"
#include "support/testbank.h"
#include "tools/bank/balance.h"
#include "tools/bank/banksource.h"

#include <QDir>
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

// Runs kestrum-bank; `fault` names a file-system fault of tests/support/fsfaults.cpp to put in
// its way.
Run runTool(const QStringList &args, const QString &password = bank::bankPassword(), const QString &fault = {})
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLLVANE_BANK_PASSWORD"), password);
    if (!fault.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FS_FAULTS));
        env.insert(fault, QStringLiteral("1"));
    }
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

// The sample bank with answers whose lengths turn with every fourth question, so that no exam
// gives its keys away: in each, 11 of the 47 single-answer questions are keyed to the longest
// answer, 12 to the shortest, and 12, 12, 11, 12 to answers 1 to 4.
bank::BankContents balancedContents()
{
    bank::BankContents contents = testsupport::sampleContents();
    for (auto &exam : contents.exams)
        for (bank::Question &q : exam)
            for (qsizetype k = 0; k < 4; ++k)
                q.answers[size_t(k)] += QString((k + q.id / 4) % 4, QLatin1Char('.'));
    return contents;
}

// Exam 1 keys answer 1 every time and makes it the longest; exam 3 has only multi-answer questions.
bank::BankContents unbalancedContents()
{
    bank::BankContents contents = balancedContents();
    for (bank::Question &q : contents.exams[0]) {
        q.correct = {true, false, false, false};
        q.answers[0] += QStringLiteral(" (the right one)");
    }
    for (bank::Question &q : contents.exams[2])
        q.correct = {false, true, false, true};
    return contents;
}

// Exam 2 of a bank made from lines "KEYS|answer 1|answer 2|answer 3|answer 4", e.g. "13|a|b|c|d".
bank::BankContents examTwoOf(const QStringList &questions)
{
    bank::BankContents contents;
    qint64 id = 0;
    for (const QString &line : questions) {
        const QStringList parts = line.split(QLatin1Char('|'));
        bank::Question q;
        q.id = ++id;
        for (size_t k = 0; k < 4; ++k) {
            q.answers[k] = parts.at(qsizetype(k) + 1);
            q.correct[k] = parts.first().contains(QString::number(k + 1));
        }
        contents.exams[1].push_back(q);
    }
    return contents;
}

QString lastLine(const QString &output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

Q_DECLARE_METATYPE(bank::BankContents)

class TestBankTool : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void badSources_data();
    void badSources();
    void buildLeavesOtherFilesAlone();
    void emptyPasswordRefused();
    void badBanks();
    void resetClearsSheets();
    void checkShowsBalance_data();
    void checkShowsBalance();
    void balanceFigures_data();
    void balanceFigures();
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
    QVERIFY(testsupport::sameContents(contents, read.value()));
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

// The file the bank is written to before it takes its name is one of the tool's own: a file
// already there under a name like it is not touched.
void TestBankTool::buildLeavesOtherFilesAlone()
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(banksource::write(testsupport::sampleContents(2), src).ok());
    const QString out = dir.filePath(QStringLiteral("Varnock.mdb"));
    writeText(out + QStringLiteral(".partial"), "someone's notes");
    const Run built = runTool({QStringLiteral("build"), src, QStringLiteral("-o"), out});
    QVERIFY2(built.exitCode == 0, qPrintable(built.output));
    QFile notes(out + QStringLiteral(".partial"));
    QVERIFY(notes.open(QIODevice::ReadOnly));
    QCOMPARE(notes.readAll(), QByteArray("someone's notes"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("Varnock.mdb"), QStringLiteral("Varnock.mdb.partial")}));

    // A bank whose folder cannot be flushed to the disk may be lost to a power failure: said so.
    const Run unflushed = runTool({QStringLiteral("build"), src, QStringLiteral("-o"), out}, bank::bankPassword(),
                                  QStringLiteral("TOLLVANE_FAULT_FOLDER_SYNC"));
    QCOMPARE(unflushed.exitCode, 1);
    QVERIFY2(unflushed.output.contains(QStringLiteral("could not be flushed to the disk (Input/output error)")),
             qPrintable(unflushed.output));
}

// A password set but empty would give a bank anyone can read: every command refuses it, says
// why, and writes nothing.
void TestBankTool::emptyPasswordRefused()
{
    testsupport::TempBank fixture;
    QVERIFY(fixture.ok());
    const QString bankPath = fixture.bankPath();
    const QString src = fixture.filePath(QStringLiteral("src"));
    QVERIFY(banksource::write(testsupport::sampleContents(2), src).ok());
    testsupport::exec(bankPath, QStringLiteral("UPDATE IIS_Exam1 SET correctanswer2 = 1 WHERE ID = 3"));
    const QByteArray before = testsupport::fileHash(bankPath);
    const QStringList entries = QDir(fixture.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    const QList<QStringList> commands = {
        {QStringLiteral("build"), src, QStringLiteral("-o"), fixture.filePath(QStringLiteral("new.mdb"))},
        {QStringLiteral("check"), bankPath},
        {QStringLiteral("export"), bankPath, QStringLiteral("-o"), fixture.filePath(QStringLiteral("exported"))},
        {QStringLiteral("reset"), bankPath},
        {QStringLiteral("import"), fixture.filePath(QStringLiteral("old.mdb")), QStringLiteral("-o"),
         fixture.filePath(QStringLiteral("imported.mdb"))},
    };
    for (const QStringList &command : commands) {
        const Run run = runTool(command, QStringLiteral(""));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.output.contains(QStringLiteral("the bank password is empty (TOLLVANE_BANK_PASSWORD is set to nothing)")),
                 qPrintable(command.first() + QStringLiteral(": ") + run.output));
    }
    QCOMPARE(testsupport::fileHash(bankPath), before);
    QCOMPARE(QDir(fixture.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entries);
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

void TestBankTool::checkShowsBalance_data()
{
    QTest::addColumn<bank::BankContents>("contents");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lines"); // each a whole line of the output, in this order
    QTest::addColumn<QString>("last");      // the last line, after the bank's path

    const QStringList balancedExam = {
        QStringLiteral("exam 2: 58 questions: 47 single-answer, 11 multi-answer, 19 exhibits"),
        QStringLiteral("  keyed answer the longest (ties counted): 11 of 47 (23.4 %)"),
        QStringLiteral("  keyed answer the shortest (ties counted): 12 of 47 (25.5 %)"),
        QStringLiteral("  keyed positions 1, 2, 3, 4: 12, 12, 11, 12"),
        QStringLiteral("exam 3: 58 questions: 47 single-answer, 11 multi-answer, 19 exhibits")};
    QTest::newRow("balanced") << balancedContents() << 0 << balancedExam << ": no problems found";

    const QStringList unbalancedExam = {
        QStringLiteral("exam 1: 58 questions: 58 single-answer, 0 multi-answer, 19 exhibits"),
        QStringLiteral("  keyed answer the longest (ties counted): 58 of 58 (100.0 %)"),
        QStringLiteral("  keyed answer the shortest (ties counted): 0 of 58 (0.0 %)"),
        QStringLiteral("  keyed positions 1, 2, 3, 4: 58, 0, 0, 0"),
        QStringLiteral("  warning: exam 1: the keyed answer is the longest in 100.0 % of single-answer questions "
                       "(limit 30 %)"),
        QStringLiteral("  warning: exam 1: 100.0 % of single-answer questions are keyed 1 (limit 40 %)"),
        QStringLiteral("exam 2: 58 questions: 47 single-answer, 11 multi-answer, 19 exhibits")};
    QTest::newRow("unbalanced")
        << unbalancedContents() << 0
        << (unbalancedExam
            + QStringList{QStringLiteral("exam 3: 58 questions: 0 single-answer, 58 multi-answer, 19 exhibits"),
                          QStringLiteral("  no single-answer questions: nothing to measure")})
        << ": no problems found; 2 balance warning(s): answers can be guessed by their shape";

    // A bank with problems still shows its figures, and the problems decide the exit code.
    bank::BankContents shortExam = unbalancedContents();
    shortExam.exams[1].pop_back();
    QTest::newRow("with problems") << shortExam << 1 << unbalancedExam.mid(0, 6)
                                   << "2 problem(s) found; 2 balance warning(s): answers can be guessed by their shape";
}

void TestBankTool::checkShowsBalance()
{
    QFETCH(bank::BankContents, contents);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lines);
    QFETCH(QString, last);
    testsupport::TempBank fixture(contents);
    QVERIFY(fixture.ok());

    Run check = runTool({QStringLiteral("check"), fixture.bankPath()});
    QCOMPARE(check.exitCode, exitCode);
    const QStringList output = check.output.split(QLatin1Char('\n'));
    qsizetype at = 0;
    for (const QString &line : lines) {
        at = output.indexOf(line, at);
        QVERIFY2(at >= 0, qPrintable(line + QStringLiteral("\n--- not found in order in ---\n") + check.output));
    }
    QCOMPARE(check.output.count(QStringLiteral("warning:")), int(lines.filter(QStringLiteral("warning:")).size()));
    QVERIFY2(lastLine(check.output).endsWith(last), qPrintable(check.output));
}

void TestBankTool::balanceFigures_data()
{
    QTest::addColumn<QStringList>("questions"); // see examTwoOf()
    QTest::addColumn<QString>("figures");

    QTest::newRow("key tied for the longest")
        << QStringList{QStringLiteral("1|aaa|aaa|b|c")}
        << "single 1, multi 0, longest 1, shortest 0, keyed 1 0 0 0, warnings 2";
    QTest::newRow("four of one length: both longest and shortest")
        << QStringList{QStringLiteral("2|ab|cd|ef|gh")}
        << "single 1, multi 0, longest 1, shortest 1, keyed 0 1 0 0, warnings 2";
    QTest::newRow("surrounding white space not counted")
        << QStringList{QStringLiteral("3|bb|cc|  a \n|dd")}
        << "single 1, multi 0, longest 0, shortest 1, keyed 0 0 1 0, warnings 1";
    QTest::newRow("multi-answer questions left out")
        << QStringList{QStringLiteral("12|long long|long long|a|b"), QStringLiteral("4|a|b|c|dd")}
        << "single 1, multi 1, longest 1, shortest 0, keyed 0 0 0 1, warnings 2";
    QTest::newRow("no single-answer question")
        << QStringList{QStringLiteral("12|a|bb|c|d"), QStringLiteral("1234|a|b|c|d")}
        << "single 0, multi 2, longest 0, shortest 0, keyed 0 0 0 0, warnings 0";
    QTest::newRow("no question") << QStringList()
                                 << "single 0, multi 0, longest 0, shortest 0, keyed 0 0 0 0, warnings 0";

    // The limits themselves are allowed: 30 % keyed to the longest, 40 % on one position.
    const QStringList keyLongestAt1(3, QStringLiteral("1|aaa|b|c|d"));
    const QStringList keyShortAt2(3, QStringLiteral("2|a|b|cc|dd"));
    const QStringList keyShortAt3(4, QStringLiteral("3|aa|bb|c|dd"));
    QTest::newRow("30 % longest") << keyLongestAt1 + keyShortAt2 + keyShortAt3
                                  << "single 10, multi 0, longest 3, shortest 7, keyed 3 3 4 0, warnings 0";
    QTest::newRow("40 % longest, 40 % on two positions")
        << keyLongestAt1 + QStringList{QStringLiteral("1|aaa|b|c|d")} + keyShortAt2.mid(1) + keyShortAt3
        << "single 10, multi 0, longest 4, shortest 6, keyed 4 2 4 0, warnings 1";
    QTest::newRow("50 % on one position")
        << keyShortAt3 + QStringList{QStringLiteral("3|aa|bb|c|dd")} + keyShortAt2
               + QStringList(2, QStringLiteral("4|a|bb|cc|d"))
        << "single 10, multi 0, longest 0, shortest 10, keyed 0 3 5 2, warnings 1";
}

void TestBankTool::balanceFigures()
{
    QFETCH(QStringList, questions);
    QFETCH(QString, figures);
    const balance::Balance measured = balance::measure(examTwoOf(questions));
    const balance::ExamBalance &b = measured[1];
    QCOMPARE(QStringLiteral("single %1, multi %2, longest %3, shortest %4, keyed %5 %6 %7 %8, warnings %9")
                 .arg(b.singleAnswer)
                 .arg(b.multiAnswer)
                 .arg(b.keyedLongest)
                 .arg(b.keyedShortest)
                 .arg(b.keyedAt[0])
                 .arg(b.keyedAt[1])
                 .arg(b.keyedAt[2])
                 .arg(b.keyedAt[3])
                 .arg(b.warnings.size()),
             figures);
    for (const QString &warning : b.warnings)
        QVERIFY2(warning.startsWith(QStringLiteral("warning: exam 2: ")), qPrintable(warning));
    QCOMPARE(balance::warningCount(measured), b.warnings.size());
}

QTEST_GUILESS_MAIN(TestBankTool)
#include "tst_banktool.moc"
