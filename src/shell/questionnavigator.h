#pragma once

#include "bank/status.h"

#include <functional>

class QWidget;

namespace bank {
class DataControl;
}

namespace shell {

// Next and Previous of a question window: one step through the window's record set, back onto
// the last or first question when the step went past either end; and the current question's
// exhibit, shared through CurDiagram, with the Exhibit button shown when there is a picture.
// Each window family keeps its own policy for a move that fails.
class QuestionNavigator
{
public:
    // Called with a move that failed and the position the record set was at before it. Returns
    // true to go on as if the move had been made (the window's counter follows it), false to
    // stop where the step is.
    using FailurePolicy = std::function<bool(const bank::Status &failure, int from)>;

    QuestionNavigator(bank::DataControl &data, QWidget &exhibitButton, FailurePolicy onFailure);

    struct Step
    {
        bool went = true; // false: the first move failed and the policy stopped the step there
        int counted = 0;  // what the window's question counter moves by: +1, -1 or 0
        int direction = 0; // +1 for Next, -1 for Previous
        // Next on the last question, or Previous on the first: the same question stays.
        bool stayed() const { return went && counted == 0; }
    };
    Step next();
    Step previous();

    // CurDiagram takes the exhibit of the current question. With no current question, or a field
    // that cannot be read, it becomes empty, or stays as it was when keepOnFailure is set; the
    // result says whether the field was read.
    bool takeCurrentDiagram(bool keepOnFailure = false);
    // The Exhibit button is shown when CurDiagram names a picture.
    void showExhibitButton();

private:
    Step step(int direction);
    bool moved(const bank::Status &status, int from);

    bank::DataControl &m_data;
    QWidget &m_exhibit;
    FailurePolicy m_onFailure;
};

} // namespace shell
