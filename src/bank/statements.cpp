#include "bank/statements.h"

#include <QStringList>

namespace bank {

namespace {

// Each statement is written for exam 1. Exams 2 and 3 replace the key's name and, written with a
// lower-case e, the sheet's: the banks have always been queried with exactly these texts, and
// names are matched without regard to case.
QString forExam(const QStringList &pieces, int exam)
{
    QString text = pieces.join(QString());
    if (exam == 1)
        return text;
    const QString n = QString::number(exam);
    text.replace(QLatin1String("IIS_Exam11"), QStringLiteral("IIS_exam") + n + n);
    text.replace(QLatin1String("IIS_Exam1"), QStringLiteral("IIS_exam") + n);
    return text;
}

const QStringList &whereDiffers()
{
    static const QStringList pieces = {
        QStringLiteral(" WHERE (([IIS_Exam1].[id]=[IIS_Exam11].[id]) AND "),
        QStringLiteral(" ([IIS_Exam1].[correctanswer1]<>[IIS_Exam11].[correctanswer1]) "),
        QStringLiteral(" OR ([IIS_Exam1].[correctanswer2]<>[IIS_Exam11].[correctanswer2]) "),
        QStringLiteral(" OR ([IIS_Exam1].[correctanswer3]<>[IIS_Exam11].[correctanswer3]) "),
        QStringLiteral(" OR ([IIS_Exam1].[correctanswer4]<>[IIS_Exam11].[correctanswer4]));"),
    };
    return pieces;
}

} // namespace

QString scoreQuery(int exam)
{
    QStringList pieces = {
        QStringLiteral("SELECT IIS_Exam1.ID, IIS_Exam1.correctanswer1, "),
        QStringLiteral(" IIS_Exam1.correctanswer2, IIS_Exam1.correctanswer3, "),
        QStringLiteral(" IIS_Exam1.correctanswer4, IIS_Exam1.question, "),
        QStringLiteral(" IIS_Exam1.answer1, IIS_Exam1.answer2, IIS_Exam1.answer3, "),
        QStringLiteral(" IIS_Exam1.answer4, IIS_Exam1.explanation "),
        QStringLiteral(" FROM IIS_Exam1 INNER JOIN IIS_Exam11 "),
        QStringLiteral(" ON IIS_Exam1.ID = IIS_Exam11.ID "),
    };
    pieces += whereDiffers();
    return forExam(pieces, exam);
}

QString reviewQuery(int exam)
{
    QStringList pieces = {
        QStringLiteral("SELECT IIS_Exam1.ID, IIS_Exam11.correctanswer1, "),
        QStringLiteral(" IIS_Exam11.correctanswer2, IIS_Exam11.correctanswer3, "),
        QStringLiteral(" IIS_Exam11.correctanswer4, IIS_Exam11.question, "),
        QStringLiteral(" IIS_Exam11.answer1, IIS_Exam11.answer2, IIS_Exam11.answer3, "),
        QStringLiteral(" IIS_Exam11.answer4, IIS_Exam11.explanation, IIS_Exam11.diagram1, "),
        QStringLiteral(" IIS_Exam1.correctanswer1, IIS_Exam1.correctanswer2, "),
        QStringLiteral(" IIS_Exam1.correctanswer3, IIS_Exam1.correctanswer4 "),
        QStringLiteral(" FROM IIS_Exam1 INNER JOIN IIS_Exam11 "),
        QStringLiteral(" ON IIS_Exam1.ID = IIS_Exam11.ID "),
    };
    pieces += whereDiffers();
    return forExam(pieces, exam);
}

QString answerReset(int exam)
{
    // The reset writes the sheet's name with a capital E for every exam.
    QString text = QStringLiteral("UPDATE IIS_Exam1 SET IIS_Exam1.correctanswer1 = No, ")
        + QStringLiteral(" IIS_Exam1.correctanswer2 = No, ")
        + QStringLiteral(" IIS_Exam1.correctanswer3 = No, ")
        + QStringLiteral(" IIS_Exam1.correctanswer4 = No;");
    if (exam != 1)
        text.replace(QLatin1String("IIS_Exam1"), answerSheetTable(exam));
    return text;
}

QString answerSheetTable(int exam)
{
    return QStringLiteral("IIS_Exam%1").arg(exam);
}

QString answerKeyTable(int exam)
{
    return QStringLiteral("IIS_Exam%1%1").arg(exam);
}

} // namespace bank
