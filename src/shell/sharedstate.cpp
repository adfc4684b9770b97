#include "shell/sharedstate.h"

#include "bank/examrules.h"

namespace {
SharedState g_state;
} // namespace

QString SharedState::curDiagramText() const
{
    if (!curDiagram || !curDiagram->isValid() || curDiagram->isNull())
        return {};
    return curDiagram->toString();
}

SharedState &shared()
{
    return g_state;
}

void resetSharedStateForTest()
{
    g_state = SharedState{};
}

void setTimeLimit()
{
    g_state.timeLimit = bank::rules::kTimeLimitMinutes;
}
