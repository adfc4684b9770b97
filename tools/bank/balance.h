#pragma once

#include "bank/bankfile.h"

#include <QStringList>

#include <array>

// Whether the questions of a bank give their answers away by their shape: a candidate who
// always picks the longest answer, or always the same position, should not pass by it. With it,
// what else an author needs to see of each exam as a whole: the keys of its multi-answer
// questions, line breaks left inside paragraphs, how it covers the objective areas, and exhibits
// that have no text for a candidate who cannot see them.
namespace balance {

// Above these shares of an exam's single-answer questions, `check` warns.
inline constexpr int kLongestLimitPercent = 30;
inline constexpr int kPositionLimitPercent = 40;
// A multi-answer key combination may be used up to one and a half times its share, rounded up;
// of the six pairs, at least five are to be used once an exam has this many two-answer questions.
inline constexpr int kPairsWanted = 5;
inline constexpr int kPairsWantedFrom = 6;
// No more questions of one area than this in a row: a position should not give the topic away.
inline constexpr int kLongestAreaRun = 3;

// The combinations of a two-answer and of a three-answer key, in the order they are counted.
inline constexpr std::array<const char *, 6> kPairs = {"1+2", "1+3", "1+4", "2+3", "2+4", "3+4"};
inline constexpr std::array<const char *, 4> kTriples = {"1+2+3", "1+2+4", "1+3+4", "2+3+4"};

// The figures of one exam's answer key. Only single-answer questions (exactly one correct
// choice) are measured: a multi-answer one cannot be guessed by picking one answer.
struct ExamBalance
{
    int exam = 0; // 1 to rules::kExamCount
    int questions = 0;
    int singleAnswer = 0;
    int multiAnswer = 0;
    int exhibits = 0;
    int keyedLongest = 0;  // the keyed answer is as long as the longest of the four
    int keyedShortest = 0; // the keyed answer is as short as the shortest of the four
    std::array<int, 4> keyedAt{}; // how many are keyed answer 1, 2, 3, 4
    int twoKeyed = 0;             // questions with two correct choices
    std::array<int, 6> pairs{};   // how many of them are keyed each of kPairs
    int threeKeyed = 0;
    std::array<int, 4> triples{}; // as pairs, for kTriples
    // Questions per area, known areas first in their order, then any other, then "none"; empty
    // when the bank carries no areas.
    QList<std::pair<QString, int>> areas;
    QStringList warnings;         // one line each, naming the exam
};

using Balance = std::array<ExamBalance, bank::rules::kExamCount>;

// Lengths are counted in characters of the answer text without its surrounding white space.
Balance measure(const bank::BankContents &contents);

// Whether a text breaks a line inside a paragraph: a single line break between two lines that are
// not blank. Paragraphs are parted by a blank line; the windows wrap the lines themselves.
bool hasLineBreakInParagraph(const QString &text);

// The figures and warnings of every exam, as `kestrum-bank check` prints them.
QStringList reportLines(const Balance &balance);

int warningCount(const Balance &balance);

} // namespace balance
