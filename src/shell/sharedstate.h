#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// The program-wide values through which the windows hand information to one another. Each is
// empty until first assigned: empty counts as 0 in arithmetic, as the empty text where text is
// expected, and equals none of the numbers it is compared with (std::optional does exactly that).
struct SharedState
{
    std::optional<int> examNo;        // 1, 2, 3: an exam; 11, 22, 33: a review
    std::optional<int> answerNo;      // the answer review window loaded last: 1, 2, 3
    std::optional<QString> candName;  // the name typed at the name prompt
    std::optional<int> recCount;      // the exam windows' question counter, never reset
    std::optional<int> timeLimit;     // minutes
    std::optional<int> questionTotal; // questions an exam is scored against
    std::optional<int> passScore;     // out of 1000
    std::optional<QVariant> curDiagram; // diagram1 of the question last moved to

    int recCountValue() const { return recCount.value_or(0); }
    QString candNameText() const { return candName.value_or(QString()); }
    // The exhibit file named by curDiagram, or the empty text for none (empty, NULL or unset).
    QString curDiagramText() const;
};

SharedState &shared();
// Tests start every case from a fresh program state; the program itself never calls this.
void resetSharedStateForTest();

// Every tick of an exam clock sets the time limit first.
void setTimeLimit();
