#include "shell/reviewcontrols.h"

#include "shell/form.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace shell {

void WrappingButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        flags |= Qt::TextHideMnemonic;
    painter.drawItemText(area, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

QPushButton *wrappingButton(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                            int width, int height)
{
    auto *button = new WrappingButton(caption, parent);
    button->setObjectName(name);
    form::pressedByEnter(button);
    form::place(button, left, top, width, height);
    return button;
}

} // namespace shell
