#pragma once

#include <optional>

namespace app {

// One exam per run: once the notice's OK has started an exam, its window stays loaded until the
// program ends, and its answers stay in the answer sheet until the score sheet's Exit clears
// them. A second exam beside it would be scored, or cleared, in its place.

// The exam started in this run, if any (1, 2, 3).
std::optional<int> examUnderWay();

// Brings the exam's windows that are on screen (the exam itself, an exhibit, the score sheet, an
// answer review) back in front; when none is, shows the exam window.
void returnToExam(int exam);

} // namespace app
