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
// answer, 12 to the shortest, and 12, 12, 11, 12 to answers 1 to 4; the 11 two-answer questions
// are keyed to the six pairs in turn, and every exhibit has a text.
bank::BankContents balancedContents()
{
    static const std::array<std::array<bool, 4>, 6> pairs = {{{true, true, false, false},
                                                              {true, false, true, false},
                                                              {true, false, false, true},
                                                              {false, true, true, false},
                                                              {false, true, false, true},
                                                              {false, false, true, true}}};
    bank::BankContents contents = testsupport::sampleContents();
    for (auto &exam : contents.exams) {
        size_t twoKeyed = 0;
        for (bank::Question &q : exam) {
            for (qsizetype k = 0; k < 4; ++k)
                q.answers[size_t(k)] += QString((k + q.id / 4) % 4, QLatin1Char('.'));
            if (std::count(q.correct.begin(), q.correct.end(), true) == 2)
                q.correct = pairs[twoKeyed++ % pairs.size()];
            if (!q.diagram.isEmpty())
                contents.exhibitTexts.insert(q.diagram, QStringLiteral("What the picture shows."));
        }
    }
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

// Exam 2 of a bank made from lines "KEYS|area|exhibit", e.g. "24|files|a.png": every answer as long
// as the others, so that only what a line gives can warn. An empty area or exhibit is none.
bank::BankContents examTwoWith(const QStringList &questions)
{
    bank::BankContents contents = examTwoOf(QStringList());
    qint64 id = 0;
    for (const QString &line : questions) {
        const QStringList parts = line.split(QLatin1Char('|'));
        bank::Question q;
        q.id = ++id;
        for (size_t k = 0; k < 4; ++k) {
            q.answers[k] = QStringLiteral("Answer %1").arg(k + 1);
            q.correct[k] = parts.at(0).contains(QString::number(k + 1));
        }
        q.question = QStringLiteral("Question %1?").arg(id);
        q.explanation = QStringLiteral("Because.");
        q.area = parts.value(1);
        q.diagram = parts.value(2);
        contents.exams[1].push_back(q);
    }
    return contents;
}

// Lines "KEYS|area" for exam 2 that cover every area as often as it should, interleaved.
QStringList everyAreaInTurn()
{
    const QStringList slugs = {"installing", "hardware", "disks",   "files",   "printers",
                               "performance", "desktop", "networking", "security"};
    QStringList lines;
    for (int round = 0; round < 3; ++round)
        for (const QString &slug : slugs)
            lines << QStringLiteral("1234|") + slug;
    return lines;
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
    void examWarnings_data();
    void examWarnings();
};

void TestBankTool::roundTrip()
{
    // A bank whose texts carry what YAML makes hard: line breaks, quotes, colons, non-ASCII.
    bank::BankContents contents = testsupport::sampleContents(4);
    contents.exams[0][0].question = QStringLiteral("Line one: \"quoted\"\n  indented 'two'\n\nÄ – ☃ #not a comment");
    contents.exams[1][1].answers[2] = QStringLiteral("- looks like a list item");
    contents.exams[2][2].explanation = QStringLiteral("yes");
    contents.information.testDescription = QStringLiteral("Multi\nline\n");
    // Side data: areas on some questions, texts for exhibits under names YAML must quote.
    contents.exams[0][0].area = QStringLiteral("printers");
    contents.exams[2][3].area = QStringLiteral("security");
    contents.exhibitTexts = {{QStringLiteral("exhibit-1-3.png"), QStringLiteral("Two paragraphs.\n\nThe \"second\" – Ä.\n")},
                             {QStringLiteral("odd: name #1.png"), QStringLiteral("  Starts with blanks, no line break")}};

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
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("not yaml") << "exam2.yaml" << QByteArray("questions:\n  - id: 1\n    question: [unclosed\n") << "exam2.yaml:";
    QTest::newRow("three answers") << "exam2.yaml" << QByteArray(kGoodExam).replace(", \"D \\\"d\\\"\"", "")
                                   << "exam2.yaml:6: question 1: 'answers' must hold four answers";
    QTest::newRow("no correct answer") << "exam2.yaml" << QByteArray(kGoodExam).replace("[2, 4]", "[]")
                                       << "question 1: 'correct' must list the correct answers";
    QTest::newRow("answer 5") << "exam2.yaml" << QByteArray(kGoodExam).replace("[2, 4]", "[2, 5]")
                              << "question 1: a correct answer must be a number from 1 to 4";
    QTest::newRow("no explanation") << "exam2.yaml" << QByteArray(kGoodExam).replace("    explanation: |\n      Because.\n", "")
                                    << "exam2.yaml:2: 'explanation' is missing";
    QTest::newRow("id twice") << "exam2.yaml" << kGoodExam + QByteArray(kGoodExam).replace("questions:\n", "")
                              << "question 1: the id is used twice";
    QTest::newRow("unknown area") << "exam2.yaml" << kGoodExam + "    area: printing\n"
                                  << "exam2.yaml:11: question 1: the area 'printing' is not one of installing, "
                                     "hardware, disks, files, printers, performance, desktop, networking, security";
    QTest::newRow("empty area") << "exam2.yaml" << kGoodExam + "    area:\n" << "question 1: the area '' is not one of";
    QTest::newRow("exhibit texts not a map") << "exhibits.yaml" << QByteArray("- a.png\n")
                                             << "exhibits.yaml:1: the file must map exhibit file names to their texts";
    QTest::newRow("exhibit text twice") << "exhibits.yaml" << QByteArray("a.png: One.\nb.png: Two.\na.png: Three.\n")
                                        << "exhibits.yaml:3: exhibit a.png: its text is given twice";
    QTest::newRow("exhibit text empty") << "exhibits.yaml" << QByteArray("a.png: One.\nb.png:\n")
                                        << "exhibits.yaml:2: exhibit b.png: the text must be a text, not empty";
}

void TestBankTool::badSources()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(banksource::write(testsupport::sampleContents(2), src).ok());
    writeText(src + QLatin1Char('/') + file, text);

    // A bank already at the output path stays as it was; nothing half-written appears beside it.
    const QString out = dir.filePath(QStringLiteral("Varnock.mdb"));
    writeText(out, "previous bank");
    Run built = runTool({QStringLiteral("build"), src, QStringLiteral("-o"), out});
    QCOMPARE(built.exitCode, 1);
    QVERIFY2(built.output.contains(expected), qPrintable(built.output));
    QVERIFY2(built.output.contains(src + QLatin1Char('/') + file), qPrintable(built.output));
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

    // A table of exhibit texts without its texts: named, and nothing exported without them.
    testsupport::exec(fixture.bankPath(), QStringLiteral("CREATE TABLE Exhibits (diagram1 TEXT)"));
    Run damaged = runTool({QStringLiteral("check"), fixture.bankPath()});
    QCOMPARE(damaged.exitCode, 1);
    QVERIFY2(damaged.output.contains(QStringLiteral("table \"Exhibits\": no such column: description")),
             qPrintable(damaged.output));
    Run exportDamaged = runTool({QStringLiteral("export"), fixture.bankPath(), QStringLiteral("-o"), fixture.filePath("y")});
    QCOMPARE(exportDamaged.exitCode, 1);
    QVERIFY(!QFile::exists(fixture.filePath(QStringLiteral("y"))));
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
        QStringLiteral("  two-answer keys 1+2, 1+3, 1+4, 2+3, 2+4, 3+4: 2, 2, 2, 2, 2, 1 (11 questions)"),
        QStringLiteral("exam 3: 58 questions: 47 single-answer, 11 multi-answer, 19 exhibits")};
    QTest::newRow("balanced") << balancedContents() << 0 << balancedExam << ": no problems found";

    // Areas in turn in every exam, but none on exam 3's question 5; exam 1's exhibits have lost
    // their texts.
    bank::BankContents withAreas = balancedContents();
    const QStringList slugs = everyAreaInTurn();
    for (auto &exam : withAreas.exams)
        for (size_t i = 0; i < exam.size(); ++i)
            exam[i].area = slugs.at(qsizetype(i) % slugs.size()).section(QLatin1Char('|'), 1);
    withAreas.exams[2][4].area.clear();
    for (const bank::Question &q : withAreas.exams[0])
        withAreas.exhibitTexts.remove(q.diagram);
    const QString areaCounts = QStringLiteral("  areas: installing 7, hardware 7, disks 7, files 7, printers %1, "
                                              "performance 6, desktop 6, networking 6, security 6");
    QTest::newRow("areas, exhibits without a text")
        << withAreas << 0
        << QStringList{areaCounts.arg(6),
                       QStringLiteral("  warning: exam 1: 19 exhibit(s) without a text: exhibit-1-3.png (ID 3), "
                                      "exhibit-1-6.png (ID 6), exhibit-1-9.png (ID 9), exhibit-1-12.png (ID 12), "
                                      "exhibit-1-15.png (ID 15), exhibit-1-18.png (ID 18), exhibit-1-21.png (ID 21), "
                                      "exhibit-1-24.png (ID 24), exhibit-1-27.png (ID 27), exhibit-1-30.png (ID 30), "
                                      "exhibit-1-33.png (ID 33), exhibit-1-36.png (ID 36), exhibit-1-39.png (ID 39), "
                                      "exhibit-1-42.png (ID 42), exhibit-1-45.png (ID 45), exhibit-1-48.png (ID 48), "
                                      "exhibit-1-51.png (ID 51), exhibit-1-54.png (ID 54), exhibit-1-57.png (ID 57)"),
                       areaCounts.arg(6),
                       areaCounts.arg(5) + QStringLiteral(", none 1"),
                       QStringLiteral("  warning: exam 3: 1 question(s) without an area: ID 5")}
        << ": no problems found; 2 warning(s)";

    const QStringList unbalancedExam = {
        QStringLiteral("exam 1: 58 questions: 58 single-answer, 0 multi-answer, 19 exhibits"),
        QStringLiteral("  keyed answer the longest (ties counted): 58 of 58 (100.0 %)"),
        QStringLiteral("  keyed answer the shortest (ties counted): 0 of 58 (0.0 %)"),
        QStringLiteral("  keyed positions 1, 2, 3, 4: 58, 0, 0, 0"),
        QStringLiteral("  warning: exam 1: the keyed answer is the longest in 100.0 % of single-answer questions "
                       "(limit 30 %)"),
        QStringLiteral("  warning: exam 1: 100.0 % of single-answer questions are keyed 1 (limit 40 %)"),
        QStringLiteral("exam 2: 58 questions: 47 single-answer, 11 multi-answer, 19 exhibits")};
    const QStringList multiAnswerExam = {
        QStringLiteral("exam 3: 58 questions: 0 single-answer, 58 multi-answer, 19 exhibits"),
        QStringLiteral("  no single-answer questions: nothing to measure"),
        QStringLiteral("  two-answer keys 1+2, 1+3, 1+4, 2+3, 2+4, 3+4: 0, 0, 0, 0, 58, 0 (58 questions)"),
        QStringLiteral("  warning: exam 3: the two-answer key 2+4 is used in 58 of 58 questions "
                       "(at most 15: one and a half times its share)"),
        QStringLiteral("  warning: exam 3: only 1 of the 6 two-answer keys are used in 58 questions (at least 5)")};
    QTest::newRow("unbalanced") << unbalancedContents() << 0 << unbalancedExam + multiAnswerExam
                                << ": no problems found; 4 warning(s)";

    // A bank with problems still shows its figures, and the problems decide the exit code.
    bank::BankContents shortExam = unbalancedContents();
    shortExam.exams[1].pop_back();
    QTest::newRow("with problems") << shortExam << 1 << unbalancedExam.mid(0, 6) + multiAnswerExam.mid(3)
                                   << "2 problem(s) found; 4 warning(s)";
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

void TestBankTool::examWarnings_data()
{
    QTest::addColumn<bank::BankContents>("contents");
    QTest::addColumn<QStringList>("warnings"); // exam 2's, in full

    // Seven two-answer questions: a pair may be used twice (1.5 x 7 / 6, rounded up).
    const QStringList fivePairs = {"12||", "13||", "14||", "23||", "24||"};
    QTest::newRow("pairs within their share") << examTwoWith(fivePairs + QStringList{"12||", "34||"}) << QStringList();
    QTest::newRow("a pair above its share")
        << examTwoWith(fivePairs + QStringList{"12||", "12||"})
        << QStringList{"warning: exam 2: the two-answer key 1+2 is used in 3 of 7 questions (at most 2: one and a "
                       "half times its share)"};
    QTest::newRow("three pairs used in six questions")
        << examTwoWith({"12||", "13||", "14||", "12||", "13||", "14||"})
        << QStringList{"warning: exam 2: only 3 of the 6 two-answer keys are used in 6 questions (at least 5)"};
    QTest::newRow("three pairs used in five questions") << examTwoWith({"12||", "13||", "14||", "12||", "13||"})
                                                        << QStringList();
    QTest::newRow("triples within their share") << examTwoWith({"134||", "123||", "134||", "1234||"}) << QStringList();
    QTest::newRow("one triple") << examTwoWith({"234||"}) << QStringList();
    QTest::newRow("a triple above its share")
        << examTwoWith({"134||", "134||", "134||"})
        << QStringList{"warning: exam 2: the three-answer key 1+3+4 is used in 3 of 3 questions (at most 2: one and "
                       "a half times its share)"};

    bank::BankContents paragraphs = examTwoWith({"1234||", "1234||", "1234||"});
    paragraphs.exams[1][0].question = QStringLiteral("First paragraph.\n\nSecond paragraph.\n");
    paragraphs.exams[1][1].explanation = QStringLiteral("One.\r\n\r\nTwo, after a blank line.\n \nThree\n\n");
    QTest::newRow("paragraphs parted by blank lines") << paragraphs << QStringList();
    bank::BankContents broken = paragraphs;
    broken.exams[1][0].question = QStringLiteral("A line broken\nin the middle.\n\nThen a paragraph.\n");
    broken.exams[1][2].question = QStringLiteral("Broken\r\nthe Windows way.");
    broken.exams[1][2].explanation = QStringLiteral("Here\ntoo.");
    QTest::newRow("line breaks inside paragraphs")
        << broken
        << QStringList{"warning: exam 2: a line break inside a paragraph (part paragraphs by a blank line): ID 1 "
                       "(question), ID 3 (question, explanation)"};

    QTest::newRow("every area covered, interleaved") << examTwoWith(everyAreaInTurn()) << QStringList();
    QStringList fewPrinters = everyAreaInTurn();
    fewPrinters.removeAll(QStringLiteral("1234|printers"));
    fewPrinters << QStringLiteral("1234|printers") << QStringLiteral("1234|files");
    QTest::newRow("an area too rare")
        << examTwoWith(fewPrinters)
        << QStringList{"warning: exam 2: the area printers has 1 question(s) (at least 2)"};
    QStringList twoPrinters = everyAreaInTurn();
    twoPrinters.removeOne(QStringLiteral("1234|printers"));
    twoPrinters.removeOne(QStringLiteral("1234|disks"));
    QTest::newRow("two printers, two disks")
        << examTwoWith(twoPrinters) << QStringList{"warning: exam 2: the area disks has 2 question(s) (at least 3)"};
    QTest::newRow("three of an area in a row")
        << examTwoWith(everyAreaInTurn() + QStringList{"1234|security", "1234|security"}) << QStringList();
    QTest::newRow("four of an area in a row, twice")
        << examTwoWith(QStringList(3, QStringLiteral("1234|installing")) + everyAreaInTurn()
                       + QStringList(3, QStringLiteral("1234|security")))
        << QStringList{"warning: exam 2: 4 questions in a row are of the area installing: ID 1, 2, 3, 4 (at most 3)",
                       "warning: exam 2: 4 questions in a row are of the area security: ID 30, 31, 32, 33 (at most 3)"};
    QTest::newRow("a question without an area")
        << examTwoWith(everyAreaInTurn() + QStringList{"1234||"})
        << QStringList{"warning: exam 2: 1 question(s) without an area: ID 28"};
    QTest::newRow("an area of another bank")
        << examTwoWith(everyAreaInTurn() + QStringList{"1234|printing"}) << QStringList();

    bank::BankContents exhibits = examTwoWith({"1234||a.png", "1234||b.png", "1234||a.png", "1234||"});
    exhibits.exhibitTexts = {{QStringLiteral("a.png"), QStringLiteral("A.")}, {QStringLiteral("b.png"), QStringLiteral("B.")}};
    QTest::newRow("every exhibit with a text") << exhibits << QStringList();
    exhibits.exhibitTexts = {{QStringLiteral("b.png"), QStringLiteral(" \n")}, {QStringLiteral("c.png"), QStringLiteral("C.")}};
    QTest::newRow("exhibits without a text")
        << exhibits
        << QStringList{"warning: exam 2: 2 exhibit(s) without a text: a.png (ID 1, 3), b.png (ID 2)"};
}

void TestBankTool::examWarnings()
{
    QFETCH(bank::BankContents, contents);
    QFETCH(QStringList, warnings);
    const balance::Balance measured = balance::measure(contents);
    QCOMPARE(measured[1].warnings, warnings);
}

QTEST_GUILESS_MAIN(TestBankTool)
#include "tst_banktool.moc"
