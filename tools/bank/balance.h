#pragma once

#include "bank/bankfile.h"

#include <QStringList>

#include <array>

// Whether the questions of a bank give their answers away by their shape: a candidate who
// always picks the longest answer, or always the same position, should not pass by it.
namespace balance {

// Above these shares of an exam's single-answer questions, `check` warns.
inline constexpr int kLongestLimitPercent = 30;
inline constexpr int kPositionLimitPercent = 40;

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
    QStringList warnings;         // one line each, naming the exam
};

using Balance = std::array<ExamBalance, bank::rules::kExamCount>;

// Lengths are counted in characters of the answer text without its surrounding white space.
Balance measure(const bank::BankContents &contents);

// The figures and warnings of every exam, as `kestrum-bank check` prints them.
QStringList reportLines(const Balance &balance);

int warningCount(const Balance &balance);

} // namespace balance
