#include "shell/onelinetext.h"

#include "shell/form.h"

#include <QFontMetrics>
#include <QLabel>
#include <QString>

namespace shell {

void showOnOneLine(QLabel *label, const QString &text, double smallestPoints)
{
    label->setWordWrap(false);
    label->setText(text);
    form::shrinkToFit(label, smallestPoints);
    // The room form::shrinkToFit measures against, so that what it found to fit is not cut.
    const int room = label->contentsRect().width() - 2 * label->margin() - 4;
    const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, room);
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
    label->setAccessibleName(text);
}

} // namespace shell
