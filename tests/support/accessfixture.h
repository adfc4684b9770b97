#pragma once

// Access files for the import's tests, written by tests/support/jet4writer.py. The program that
// includes this defines JET4WRITER (the script) and TEST_PYTHON (the interpreter).

#include "bank/bankfile.h"
#include "support/testbank.h"
#include "tools/bank/banksource.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// Runs the writer with the arguments (e.g. {"bank", SOURCE_DIR, OUT, "--case", "mixed"}); an
// empty text on success, else what went wrong.
inline QString runJet4Writer(const QStringList &args)
{
    QProcess writer;
    writer.setProcessChannelMode(QProcess::MergedChannels);
    writer.start(QStringLiteral(TEST_PYTHON), QStringList{QStringLiteral(JET4WRITER)} + args);
    if (!writer.waitForFinished(120000))
        return QStringLiteral("the writer did not finish: ") + writer.errorString();
    if (writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0)
        return QStringLiteral("the writer failed: ") + QString::fromUtf8(writer.readAll());
    return {};
}

// A small bank whose texts carry what an import can get wrong: quotes, line breaks, non-ASCII
// letters (characters beyond U+FFFF too), a long memo, an answer that looks like a number;
// exhibits on every third question, two of them with a text.
inline bank::BankContents trickyContents(int perExam = 6)
{
    bank::BankContents contents = sampleContents(perExam);
    contents.information.testDescription = QStringLiteral("Line one.\nLine \"two\" – Müller, Å, €.\n");
    contents.exams[0][0].question = QStringLiteral("Which \"quoted\" 'one'?\nSecond line: Ünïcödé ☃ 日本 😀");
    contents.exams[0][1].answers[3] = QStringLiteral("42");
    contents.exams[1][1].explanation = QStringLiteral("Long. ").repeated(900) + QStringLiteral("Ende ß");
    contents.exams[2][2].answers[0] = QStringLiteral("Ça va? \\ back\\slash 𝄞");
    contents.exhibitTexts = {{QStringLiteral("exhibit-1-3.png"), QStringLiteral("A folder \"Forecasts\":\n\nÄrger – 😀\n")},
                             {QStringLiteral("exhibit-2-6.png"), QStringLiteral("A long text. ").repeated(40)}};
    return contents;
}

} // namespace testsupport
