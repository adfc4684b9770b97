#pragma once

// The rules of the simulated exams, fixed in the program: how many exams the bank holds, how many
// questions each is scored against, the time allowed and the mark that passes. The windows, the
// notice and the bank tool all take them from here.
namespace bank::rules {

inline constexpr int kExamCount = 3;
inline constexpr int kQuestionsPerExam = 58;
inline constexpr int kTimeLimitMinutes = 75;
inline constexpr int kMaximumScore = 1000;
inline constexpr int kPassScore = 700;

// Exams are numbered 1 to kExamCount.
constexpr bool isExam(int number)
{
    return number >= 1 && number <= kExamCount;
}

// The program-wide exam number says a review is under way with a code of its own: 11, 22, 33 for
// the reviews of exams 1, 2, 3.
constexpr int reviewCode(int exam)
{
    return 11 * exam;
}

} // namespace bank::rules
