#include "results/resultswindows.h"

#include "bank/examrules.h"
#include "results/answerreview.h"
#include "results/scoresheet.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

namespace results {

void registerWindows(WindowOwner &owner)
{
    owner.registerWindow(windowname::scoreSheet(), [] { return new ScoreSheet; });
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam)
        owner.registerWindow(windowname::answerReview(exam), [exam] { return new AnswerReviewWindow(exam); });
}

} // namespace results
