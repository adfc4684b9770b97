#include "review/reviewwindows.h"

#include "review/reviewwindow.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

namespace review {

namespace {

// The three review windows differ in their exam, caption, counter label and two positions.
constexpr ReviewLayout kReviews[] = {
    {1, "Review - Exam #1", "LblRec_Count11", 2880, 6600},
    {2, "Review - Exam #2", "LblRec_Count22", 2880, 6360},
    {3, "Review - Exam #3", "LblRec_Count33", 3120, 6360},
};

} // namespace

void registerWindows(WindowOwner &owner)
{
    for (const ReviewLayout &layout : kReviews)
        owner.registerWindow(windowname::review(layout.exam), [layout] { return new ReviewWindow(layout); });
}

} // namespace review
