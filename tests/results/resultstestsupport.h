#pragma once

// What the results tests share: answer sheets ticked to give a chosen set of wrong answers, the
// windows' controls by name, and the text of a printed PDF.

#include "shell/windowowner.h"
#include "support/testbank.h"

#include <QCheckBox>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

#include <initializer_list>

namespace resultstest {

// The key's ticks of question n in testsupport::sampleContents(), as "1000".
inline QString keyTicks(int n)
{
    QString ticks = QStringLiteral("0000");
    ticks[(n - 1) % 4] = QLatin1Char('1');
    if (n % 5 == 0)
        ticks[n % 4] = QLatin1Char('1');
    return ticks;
}

// Sets the candidate's ticks of one question of an answer sheet.
inline void setSheetTicks(const QString &bankPath, int exam, int id, const QString &ticks)
{
    testsupport::exec(bankPath, QStringLiteral("UPDATE IIS_Exam%1 SET correctanswer1=%2, correctanswer2=%3, "
                                               "correctanswer3=%4, correctanswer4=%5 WHERE ID=%6")
                                    .arg(exam)
                                    .arg(ticks[0])
                                    .arg(ticks[1])
                                    .arg(ticks[2])
                                    .arg(ticks[3])
                                    .arg(id));
}

// Answers every question of the exam right, then leaves the given questions unanswered, which
// makes them wrong (every question has at least one correct choice).
inline void answerRightExcept(const QString &bankPath, int exam, const QList<int> &wrong)
{
    QString choices;
    for (int k = 1; k <= 4; ++k)
        choices += QStringLiteral("%1correctanswer%2 = (SELECT correctanswer%2 FROM IIS_Exam%3%3 answerkey "
                                  "WHERE answerkey.ID = IIS_Exam%3.ID)")
                       .arg(k == 1 ? QString() : QStringLiteral(", "))
                       .arg(k)
                       .arg(exam);
    testsupport::exec(bankPath, QStringLiteral("UPDATE IIS_Exam%1 SET %2").arg(exam).arg(choices));
    for (int id : wrong)
        setSheetTicks(bankPath, exam, id, QStringLiteral("0000"));
}

// Questions 1 to count answered wrongly, the rest right.
inline void makeWrong(const QString &bankPath, int exam, int count)
{
    QList<int> wrong;
    for (int id = 1; id <= count; ++id)
        wrong << id;
    answerRightExcept(bankPath, exam, wrong);
}

inline QWidget *window(const QString &name)
{
    return windows().loaded(name);
}

template<typename T = QWidget>
T *control(const QString &windowName, const QString &name)
{
    QWidget *w = window(windowName);
    return w ? w->findChild<T *>(name) : nullptr;
}

inline QString labelText(const QString &windowName, const QString &name)
{
    const QLabel *label = control<QLabel>(windowName, name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

inline QString boxText(const QString &windowName, const QString &name)
{
    const QTextEdit *box = control<QTextEdit>(windowName, name);
    return box ? box->toPlainText() : QStringLiteral("<no text box %1>").arg(name);
}

// The ticks of a row of check boxes, named in row order, as "0101".
inline QString checks(const QString &windowName, const QStringList &names)
{
    QString ticks;
    for (const QString &name : names) {
        const QCheckBox *box = control<QCheckBox>(windowName, name);
        ticks += !box ? QLatin1Char('?') : box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return ticks;
}

inline bool hasPdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text of a PDF as pdftotext lays it out, or a line that says why there is none.
inline QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The line of a printout that holds the text, or the empty text.
inline QString lineWith(const QString &text, const QString &part)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (line.contains(part))
            return line;
    return {};
}

} // namespace resultstest
