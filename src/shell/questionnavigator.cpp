#include "shell/questionnavigator.h"

#include "bank/datacontrol.h"
#include "shell/sharedstate.h"

#include <QWidget>

namespace shell {

QuestionNavigator::QuestionNavigator(bank::DataControl &data, QWidget &exhibitButton, FailurePolicy onFailure)
    : m_data(data), m_exhibit(exhibitButton), m_onFailure(std::move(onFailure))
{
}

QuestionNavigator::Step QuestionNavigator::next()
{
    return step(+1);
}

QuestionNavigator::Step QuestionNavigator::previous()
{
    return step(-1);
}

bool QuestionNavigator::moved(const bank::Status &status, int from)
{
    return status || m_onFailure(status, from);
}

QuestionNavigator::Step QuestionNavigator::step(int direction)
{
    const auto move = [this](int way) { return way > 0 ? m_data.moveNext() : m_data.movePrevious(); };
    Step result;
    result.direction = direction;
    int from = m_data.position();
    if (!moved(move(direction), from)) {
        result.went = false;
        return result;
    }
    result.counted += direction;
    // Past the last or before the first question: back onto it.
    if (direction > 0 ? m_data.eof() : m_data.bof()) {
        from = m_data.position();
        if (moved(move(-direction), from))
            result.counted -= direction;
    }
    return result;
}

bool QuestionNavigator::takeCurrentDiagram(bool keepOnFailure)
{
    const bank::Expected<QVariant> diagram = m_data.field(QStringLiteral("diagram1"));
    if (diagram)
        shared().curDiagram = diagram.value();
    else if (!keepOnFailure)
        shared().curDiagram = QVariant();
    return diagram.ok();
}

void QuestionNavigator::showExhibitButton()
{
    m_exhibit.setVisible(!shared().curDiagramText().isEmpty());
}

} // namespace shell
