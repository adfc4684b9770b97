// The program meets a question bank in the old Access format in its working directory: it offers
// to convert it; Yes leaves the program's own bank in its place (the original kept beside it) and
// an exam runs and scores on it; No, or a conversion that fails, changes nothing.

#include "app/accessconversion.h"
#include "app/programwindows.h"
#include "bank/accessbank.h"
#include "bank/bankfile.h"
#include "bank/settings.h"
#include "shell/appinfo.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"
#include "support/accessfixture.h"
#include "support/testbank.h"
#include "tools/bank/banksource.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using testsupport::ProgramFixture;

namespace {

const QString kQuestion = QStringLiteral("Tollvane: This question bank is in the old Access format. Convert it "
                                         "now? The original is kept as Varnock-access.mdb.");

// Puts an Access file with the fixture's content in the place of the fixture's bank.
void replaceWithAccessBank(ProgramFixture &fixture, const bank::BankContents &contents)
{
    QTemporaryDir sources;
    QVERIFY(banksource::write(contents, sources.path()));
    const QString bank = fixture.bank().bankPath();
    QVERIFY(QFile::remove(bank));
    const QString failed = testsupport::runJet4Writer({QStringLiteral("bank"), sources.path(), bank});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(bank::isAccessFile(bank));
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void click(QWidget *window, const QString &button)
{
    auto *widget = window ? window->findChild<QAbstractButton *>(button) : nullptr;
    QVERIFY2(widget, qPrintable(button));
    widget->click();
}

} // namespace

class TestAccessConversion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void yesConvertsAndAnExamScores();
    void noChangesNothing();
    void failedConversionChangesNothing();
    void ownBankIsNotOffered();
};

void TestAccessConversion::initTestCase()
{
    appinfo::initApplicationIdentity();
    registerProgramWindows();
}

void TestAccessConversion::cleanup()
{
    windows().unloadAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestAccessConversion::yesConvertsAndAnExamScores()
{
    const bank::BankContents contents = testsupport::sampleContents(10);
    ProgramFixture fixture(contents);
    replaceWithAccessBank(fixture, contents);
    const QString bankPath = fixture.bank().bankPath();
    const QByteArray original = testsupport::fileHash(bankPath);
    fixture.seam().questionAnswers.push_back(prompts::Answer::Yes);

    app::offerAccessConversion(nullptr);
    QCOMPARE(fixture.seam().shown, QStringList{kQuestion});
    QVERIFY(!bank::isAccessFile(bankPath));
    QCOMPARE(testsupport::fileHash(fixture.bank().filePath(QStringLiteral("Varnock-access.mdb"))), original);
    const auto converted = bank::readBank(bankPath, bank::bankPassword());
    QVERIFY2(converted, qPrintable(converted.message()));
    QCOMPARE(converted->exams[1].size(), size_t(10));

    // An exam on the converted bank: question 1 right, the other nine unanswered and so wrong;
    // scored against 58 questions, as every exam is.
    shared().examNo = 2;
    shared().candName = QStringLiteral("Converted");
    QWidget *exam = windows().show(windowname::exam(2));
    QVERIFY(exam);
    exam->findChild<QCheckBox *>(QStringLiteral("Check1"))->setChecked(true); // the key of question 1
    click(exam, QStringLiteral("cmdEndExam"));
    QWidget *sheet = windows().loaded(windowname::scoreSheet());
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->findChild<QLabel *>(QStringLiteral("lblScoreObtained"))->text(), QStringLiteral("844/1000"));
    QCOMPARE(fixture.seam().shown.size(), 1); // nothing else was said
}

void TestAccessConversion::noChangesNothing()
{
    ProgramFixture fixture(testsupport::sampleContents(4));
    replaceWithAccessBank(fixture, testsupport::sampleContents(4));
    const QStringList before = filesIn(fixture.bank().dir());
    const QByteArray original = testsupport::fileHash(fixture.bank().bankPath());
    fixture.seam().questionAnswers.push_back(prompts::Answer::No);

    app::offerAccessConversion(nullptr);
    QCOMPARE(fixture.seam().shown, QStringList{kQuestion});
    QCOMPARE(testsupport::fileHash(fixture.bank().bankPath()), original);
    QCOMPARE(filesIn(fixture.bank().dir()), before);
}

void TestAccessConversion::failedConversionChangesNothing()
{
    ProgramFixture fixture(testsupport::sampleContents(4));
    replaceWithAccessBank(fixture, testsupport::sampleContents(4));
    // An Access file whose question tables are not a bank's: it is read, and refused.
    const QString bankPath = fixture.bank().bankPath();
    QVERIFY(QFile::remove(bankPath));
    const QString failed = testsupport::runJet4Writer({QStringLiteral("notbank"), bankPath});
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QStringList before = filesIn(fixture.bank().dir());
    const QByteArray original = testsupport::fileHash(bankPath);
    fixture.seam().questionAnswers.push_back(prompts::Answer::Yes);

    app::offerAccessConversion(nullptr);
    QCOMPARE(fixture.seam().shown.size(), 2);
    QVERIFY2(fixture.seam().shown.at(1).startsWith(
                 QStringLiteral("Tollvane: The question bank could not be converted, and nothing was changed.")),
             qPrintable(fixture.seam().shown.at(1)));
    QCOMPARE(testsupport::fileHash(bankPath), original);
    QCOMPARE(filesIn(fixture.bank().dir()), before);
}

void TestAccessConversion::ownBankIsNotOffered()
{
    ProgramFixture fixture(testsupport::sampleContents(4));
    app::offerAccessConversion(nullptr);
    QVERIFY(fixture.seam().shown.isEmpty());
}

QTEST_MAIN(TestAccessConversion)
#include "tst_accessconversion.moc"
