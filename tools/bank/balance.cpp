#include "tools/bank/balance.h"

#include <algorithm>

namespace balance {

namespace {

QString percent(int count, int total)
{
    return QString::number(100.0 * count / total, 'f', 1);
}

ExamBalance measureExam(int exam, const std::vector<bank::Question> &questions)
{
    ExamBalance b;
    b.exam = exam;
    b.questions = int(questions.size());
    for (const bank::Question &q : questions) {
        if (!q.diagram.trimmed().isEmpty())
            ++b.exhibits;
        const auto correct = std::count(q.correct.begin(), q.correct.end(), true);
        if (correct > 1)
            ++b.multiAnswer;
        if (correct != 1)
            continue;
        ++b.singleAnswer;
        const size_t key = size_t(std::find(q.correct.begin(), q.correct.end(), true) - q.correct.begin());
        std::array<qsizetype, 4> lengths{};
        for (size_t k = 0; k < lengths.size(); ++k)
            lengths[k] = q.answers[k].trimmed().size();
        ++b.keyedAt[key];
        if (lengths[key] == *std::max_element(lengths.begin(), lengths.end()))
            ++b.keyedLongest;
        if (lengths[key] == *std::min_element(lengths.begin(), lengths.end()))
            ++b.keyedShortest;
    }

    // Whole numbers, so that a share exactly at the limit never warns by a rounding error.
    auto above = [&](int count, int limitPercent) { return count * 100 > limitPercent * b.singleAnswer; };
    if (above(b.keyedLongest, kLongestLimitPercent))
        b.warnings << QStringLiteral("warning: exam %1: the keyed answer is the longest in %2 % of "
                                     "single-answer questions (limit %3 %)")
                          .arg(exam)
                          .arg(percent(b.keyedLongest, b.singleAnswer))
                          .arg(kLongestLimitPercent);
    for (int k = 0; k < 4; ++k)
        if (above(b.keyedAt[size_t(k)], kPositionLimitPercent))
            b.warnings << QStringLiteral("warning: exam %1: %2 % of single-answer questions are keyed %3 "
                                         "(limit %4 %)")
                              .arg(exam)
                              .arg(percent(b.keyedAt[size_t(k)], b.singleAnswer))
                              .arg(k + 1)
                              .arg(kPositionLimitPercent);
    return b;
}

QString share(int count, int total)
{
    return QStringLiteral("%1 of %2 (%3 %)").arg(count).arg(total).arg(percent(count, total));
}

} // namespace

Balance measure(const bank::BankContents &contents)
{
    Balance balance;
    for (int e = 0; e < bank::rules::kExamCount; ++e)
        balance[size_t(e)] = measureExam(e + 1, contents.exams[size_t(e)]);
    return balance;
}

QStringList reportLines(const Balance &balance)
{
    QStringList lines;
    for (const ExamBalance &b : balance) {
        lines << QStringLiteral("exam %1: %2 questions: %3 single-answer, %4 multi-answer, %5 exhibits")
                     .arg(b.exam)
                     .arg(b.questions)
                     .arg(b.singleAnswer)
                     .arg(b.multiAnswer)
                     .arg(b.exhibits);
        if (b.singleAnswer == 0) {
            lines << QStringLiteral("  no single-answer questions: nothing to measure");
            continue;
        }
        lines << QStringLiteral("  keyed answer the longest (ties counted): ") + share(b.keyedLongest, b.singleAnswer)
              << QStringLiteral("  keyed answer the shortest (ties counted): ") + share(b.keyedShortest, b.singleAnswer)
              << QStringLiteral("  keyed positions 1, 2, 3, 4: %1, %2, %3, %4")
                     .arg(b.keyedAt[0])
                     .arg(b.keyedAt[1])
                     .arg(b.keyedAt[2])
                     .arg(b.keyedAt[3]);
        for (const QString &warning : b.warnings)
            lines << QStringLiteral("  ") + warning;
    }
    return lines;
}

int warningCount(const Balance &balance)
{
    int count = 0;
    for (const ExamBalance &b : balance)
        count += int(b.warnings.size());
    return count;
}

} // namespace balance
