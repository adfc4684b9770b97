#pragma once

class QWidget;

namespace app {

// A question bank in the working directory that is still in the old Access format is offered for
// conversion when the program starts: Yes writes the program's own bank in its place and keeps the
// original beside it; No changes nothing. A conversion that fails says why and changes nothing.
void offerAccessConversion(QWidget *parent);

} // namespace app
