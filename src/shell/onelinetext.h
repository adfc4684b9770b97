#pragma once

class QLabel;
class QString;

namespace shell {

// Shows a text on one line of a label's fixed box, as a name must be shown: a second line would
// be cut off by whatever stands below the box. The label's font shrinks as form::shrinkToFit
// shrinks it, down to smallestPoints; only a text too long even then is cut short with an
// ellipsis. The whole text stays where the mouse and a screen reader find it: the accessible
// name always, the tooltip when the text is cut short. Meant to be called once per label.
void showOnOneLine(QLabel *label, const QString &text, double smallestPoints);

} // namespace shell
