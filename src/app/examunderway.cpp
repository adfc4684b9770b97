#include "app/examunderway.h"

#include "bank/examrules.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QWidget>

namespace app {

std::optional<int> examUnderWay()
{
    for (int exam = 1; exam <= bank::rules::kExamCount; ++exam)
        if (windows().isLoaded(windowname::exam(exam)))
            return exam;
    return std::nullopt;
}

void returnToExam(int exam)
{
    bool shown = false;
    for (const QString &name : {windowname::exam(exam), windowname::exhibitViewer(), windowname::scoreSheet(),
                                windowname::answerReview(exam)}) {
        QWidget *window = windows().loaded(name);
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
            shown = true;
        }
    }
    if (!shown)
        windows().show(windowname::exam(exam));
}

} // namespace app
