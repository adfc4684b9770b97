#include "tools/bank/balance.h"

#include "tools/bank/areas.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace balance {

namespace {

QString percent(int count, int total)
{
    return QString::number(100.0 * count / total, 'f', 1);
}

// The limit of a key combination: one and a half times its share of `questions`, rounded up.
int combinationLimit(int questions, int combinations)
{
    return (3 * questions + 2 * combinations - 1) / (2 * combinations);
}

// Warns when one key combination of an exam's two- or three-answer questions is used too often,
// and, for pairs, when too few of them are used.
template<size_t N>
void measureCombinations(ExamBalance &b, int questions, const std::array<int, N> &counts,
                         const std::array<const char *, N> &names, const char *what)
{
    if (questions == 0)
        return;
    const int limit = combinationLimit(questions, int(N));
    for (size_t c = 0; c < N; ++c)
        if (counts[c] > limit)
            b.warnings << QStringLiteral("warning: exam %1: the %2 key %3 is used in %4 of %5 questions (at most "
                                         "%6: one and a half times its share)")
                              .arg(b.exam)
                              .arg(QLatin1String(what), QLatin1String(names[c]))
                              .arg(counts[c])
                              .arg(questions)
                              .arg(limit);
    const auto used = std::count_if(counts.begin(), counts.end(), [](int count) { return count > 0; });
    if (N == kPairs.size() && questions >= kPairsWantedFrom && used < kPairsWanted)
        b.warnings << QStringLiteral("warning: exam %1: only %2 of the %3 %4 keys are used in %5 questions "
                                     "(at least %6)")
                          .arg(b.exam)
                          .arg(used)
                          .arg(N)
                          .arg(QLatin1String(what))
                          .arg(questions)
                          .arg(kPairsWanted);
}

// Where a key stands in kPairs or kTriples, which name each combination by its choices: "1+3".
template<size_t N>
size_t combinationIndex(const std::array<bool, 4> &correct, const std::array<const char *, N> &names)
{
    QStringList choices;
    for (size_t k = 0; k < correct.size(); ++k)
        if (correct[k])
            choices << QString::number(k + 1);
    const QString key = choices.join(QLatin1Char('+'));
    size_t c = 0;
    while (c + 1 < N && key != QLatin1String(names[c]))
        ++c;
    return c;
}

// "ID 3 (question, explanation)" for each question that breaks a line inside a paragraph.
void measureLineBreaks(ExamBalance &b, const std::vector<bank::Question> &questions)
{
    QStringList found;
    for (const bank::Question &q : questions) {
        QStringList where;
        if (hasLineBreakInParagraph(q.question))
            where << QStringLiteral("question");
        if (hasLineBreakInParagraph(q.explanation))
            where << QStringLiteral("explanation");
        if (!where.isEmpty())
            found << QStringLiteral("ID %1 (%2)").arg(q.id).arg(where.join(QStringLiteral(", ")));
    }
    if (!found.isEmpty())
        b.warnings << QStringLiteral("warning: exam %1: a line break inside a paragraph (part paragraphs by a blank "
                                     "line): %2")
                          .arg(b.exam)
                          .arg(found.join(QStringLiteral(", ")));
}

QString idList(const QList<qint64> &ids)
{
    QStringList texts;
    for (qint64 id : ids)
        texts << QString::number(id);
    return texts.join(QStringLiteral(", "));
}

// Questions per area, areas below their minimum, questions without one, and runs of one area.
void measureAreas(ExamBalance &b, const std::vector<bank::Question> &questions)
{
    QMap<QString, int> counts;
    QList<qint64> withoutArea;
    for (const bank::Question &q : questions) {
        if (q.area.isEmpty())
            withoutArea << q.id;
        else
            ++counts[q.area];
    }
    for (const areas::Area &area : areas::kAreas) {
        const QString slug = QLatin1String(area.slug);
        const int count = counts.take(slug);
        b.areas << std::make_pair(slug, count);
        if (count < area.minimum)
            b.warnings << QStringLiteral("warning: exam %1: the area %2 has %3 question(s) (at least %4)")
                              .arg(b.exam)
                              .arg(slug)
                              .arg(count)
                              .arg(area.minimum);
    }
    for (auto other = counts.cbegin(); other != counts.cend(); ++other)
        b.areas << std::make_pair(other.key(), other.value());
    if (!withoutArea.isEmpty()) {
        b.areas << std::make_pair(QStringLiteral("none"), int(withoutArea.size()));
        b.warnings << QStringLiteral("warning: exam %1: %2 question(s) without an area: ID %3")
                          .arg(b.exam)
                          .arg(withoutArea.size())
                          .arg(idList(withoutArea));
    }

    for (size_t start = 0; start < questions.size();) {
        size_t end = start + 1;
        while (end < questions.size() && questions[end].area == questions[start].area)
            ++end;
        if (!questions[start].area.isEmpty() && end - start > size_t(kLongestAreaRun)) {
            QList<qint64> ids;
            for (size_t i = start; i < end; ++i)
                ids << questions[i].id;
            b.warnings << QStringLiteral("warning: exam %1: %2 questions in a row are of the area %3: ID %4 "
                                         "(at most %5)")
                              .arg(b.exam)
                              .arg(ids.size())
                              .arg(questions[start].area, idList(ids))
                              .arg(kLongestAreaRun);
        }
        start = end;
    }
}

// The exhibits the exam's questions name that have no text, each with the questions naming it.
void measureExhibitTexts(ExamBalance &b, const std::vector<bank::Question> &questions,
                         const QMap<QString, QString> &texts)
{
    QStringList missing; // in the order the exam first names them
    QHash<QString, QList<qint64>> namedBy;
    for (const bank::Question &q : questions)
        if (!q.diagram.trimmed().isEmpty() && texts.value(q.diagram).trimmed().isEmpty()) {
            if (!namedBy.contains(q.diagram))
                missing << q.diagram;
            namedBy[q.diagram] << q.id;
        }
    if (missing.isEmpty())
        return;
    QStringList names;
    for (const QString &name : missing)
        names << QStringLiteral("%1 (ID %2)").arg(name, idList(namedBy.value(name)));
    b.warnings << QStringLiteral("warning: exam %1: %2 exhibit(s) without a text: %3")
                      .arg(b.exam)
                      .arg(missing.size())
                      .arg(names.join(QStringLiteral(", ")));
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
        if (correct == 2) {
            ++b.twoKeyed;
            ++b.pairs[combinationIndex(q.correct, kPairs)];
        } else if (correct == 3) {
            ++b.threeKeyed;
            ++b.triples[combinationIndex(q.correct, kTriples)];
        }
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
    measureCombinations(b, b.twoKeyed, b.pairs, kPairs, "two-answer");
    measureCombinations(b, b.threeKeyed, b.triples, kTriples, "three-answer");
    measureLineBreaks(b, questions);
    return b;
}

QString share(int count, int total)
{
    return QStringLiteral("%1 of %2 (%3 %)").arg(count).arg(total).arg(percent(count, total));
}

// "  two-answer keys 1+2, 1+3, ...: 2, 3, ... (11 questions)"
template<size_t N>
QString combinationLine(const QString &what, const std::array<const char *, N> &names,
                        const std::array<int, N> &counts, int questions)
{
    QStringList keys, figures;
    for (size_t c = 0; c < N; ++c) {
        keys << QLatin1String(names[c]);
        figures << QString::number(counts[c]);
    }
    return QStringLiteral("  %1 keys %2: %3 (%4 question%5)")
        .arg(what, keys.join(QStringLiteral(", ")), figures.join(QStringLiteral(", ")))
        .arg(questions)
        .arg(questions == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

Balance measure(const bank::BankContents &contents)
{
    bool carriesAreas = false;
    for (const auto &exam : contents.exams)
        for (const bank::Question &q : exam)
            carriesAreas = carriesAreas || !q.area.isEmpty();
    Balance balance;
    for (int e = 0; e < bank::rules::kExamCount; ++e) {
        const std::vector<bank::Question> &questions = contents.exams[size_t(e)];
        ExamBalance &b = balance[size_t(e)];
        b = measureExam(e + 1, questions);
        if (carriesAreas)
            measureAreas(b, questions);
        measureExhibitTexts(b, questions, contents.exhibitTexts);
    }
    return balance;
}

bool hasLineBreakInParagraph(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        if (!lines.at(i).trimmed().isEmpty() && !lines.at(i + 1).trimmed().isEmpty())
            return true;
    return false;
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
        } else {
            lines << QStringLiteral("  keyed answer the longest (ties counted): ") + share(b.keyedLongest, b.singleAnswer)
                  << QStringLiteral("  keyed answer the shortest (ties counted): ") + share(b.keyedShortest, b.singleAnswer)
                  << QStringLiteral("  keyed positions 1, 2, 3, 4: %1, %2, %3, %4")
                         .arg(b.keyedAt[0])
                         .arg(b.keyedAt[1])
                         .arg(b.keyedAt[2])
                         .arg(b.keyedAt[3]);
        }
        if (b.twoKeyed > 0)
            lines << combinationLine(QStringLiteral("two-answer"), kPairs, b.pairs, b.twoKeyed);
        if (b.threeKeyed > 0)
            lines << combinationLine(QStringLiteral("three-answer"), kTriples, b.triples, b.threeKeyed);
        if (!b.areas.isEmpty()) {
            QStringList counts;
            for (const auto &[area, count] : b.areas)
                counts << QStringLiteral("%1 %2").arg(area).arg(count);
            lines << QStringLiteral("  areas: ") + counts.join(QStringLiteral(", "));
        }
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
