#include "exam/examwindows.h"

#include "exam/examwindow.h"
#include "shell/form.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

namespace exam {

void registerWindows(WindowOwner &owner)
{
    // What sets the three exam windows apart; everything else they share.
    const ExamLayout layouts[] = {
        {1, QStringLiteral("Exam #1"), 960, form::kDarkRed, true},
        {2, QStringLiteral("Exam #2"), 600, form::kDarkRed, false},
        {3, QStringLiteral("Exam #3"), 600, form::kRed, false},
    };
    for (const ExamLayout &layout : layouts)
        owner.registerWindow(windowname::exam(layout.exam), [layout] { return new ExamWindow(layout); });
}

} // namespace exam
