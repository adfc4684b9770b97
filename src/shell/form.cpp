#include "shell/form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTextEdit>
#include <QWidget>

#include <cmath>

namespace form {

int px(int twips)
{
    return int(std::lround(twips / 15.0));
}

void place(QWidget *widget, int left, int top, int width, int height)
{
    widget->setGeometry(px(left), px(top), px(width), px(height));
}

void placeAt(QWidget *widget, int left, int top)
{
    widget->move(px(left), px(top));
}

void registerFontSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Liberation is metric-compatible with Arial and Courier New, so captions keep the widths
    // they were laid out for; Liberation Sans is slightly narrower than MS Sans Serif's bitmaps.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
}

QFont font(const QString &family, double points, bool bold, bool underline)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

QFont sansSerif(double points, bool bold)
{
    return font(QStringLiteral("MS Sans Serif"), points, bold);
}

QColor color(quint32 vbColor)
{
    if (vbColor & 0x80000000u) {
        const QPalette palette = QApplication::palette();
        switch (vbColor & 0xFFu) {
        case 0x00: // scroll bars
            return QColor(0xC8, 0xC8, 0xC8);
        case 0x01: // desktop: the classic teal
            return QColor(0x3A, 0x6E, 0xA5);
        case 0x04: // menu
            return palette.color(QPalette::Window);
        case 0x05: // window background
            return palette.color(QPalette::Base);
        case 0x08: // window text
            return palette.color(QPalette::WindowText);
        case 0x0F: // button face
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(int(vbColor & 0xFF), int((vbColor >> 8) & 0xFF), int((vbColor >> 16) & 0xFF));
}

void setBackground(QWidget *widget, const QColor &c)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, c);
    palette.setColor(QPalette::Base, c);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setWindowBackground(QWidget *window, const QColor &c)
{
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, c);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

void setForeground(QWidget *widget, const QColor &c)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
    widget->setPalette(palette);
}

QLabel *label(QWidget *parent, const QString &name, const QString &caption, int left, int top,
              int width, int height)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setWordWrap(true);
    place(l, left, top, width, height);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                    int width, int height)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    pressedByEnter(b);
    place(b, left, top, width, height);
    return b;
}

QCheckBox *checkBox(QWidget *parent, const QString &name, int left, int top, int width, int height)
{
    auto *c = new QCheckBox(parent);
    c->setObjectName(name);
    place(c, left, top, width, height);
    return c;
}

namespace {

// A text box that never keeps Tab for itself: Tab and Shift+Tab, with or without Ctrl, move the
// focus on, so a keyboard user can always leave it; an editable box takes every other key.
class TextBox final : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
        if (tab && !(event->modifiers() & Qt::AltModifier)) {
            const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
            focusNextPrevChild(!back);
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
    }
};

} // namespace

void pressedByEnter(QPushButton *button)
{
    // A push button takes Enter (and keypad Enter) only as a default button or an auto-default
    // one; the space bar it always takes.
    button->setAutoDefault(true);
}

QTextEdit *textBox(QWidget *parent, const QString &name, int left, int top, int width, int height,
                   bool locked)
{
    auto *t = new TextBox(parent);
    t->setTabChangesFocus(true);
    t->setObjectName(name);
    t->setAcceptRichText(false);
    t->setReadOnly(locked);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setLineWrapMode(QTextEdit::WidgetWidth);
    if (locked) // read-only text still takes the focus, so a keyboard user can scroll it
        t->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    place(t, left, top, width, height);
    return t;
}

void shrinkToFit(QLabel *l, double smallestPoints)
{
    QFont f = l->font();
    const int room = l->contentsRect().width() - 2 * l->margin() - 4;
    while (QFontMetrics(f).horizontalAdvance(l->text()) > room && f.pointSizeF() - 0.5 >= smallestPoints)
        f.setPointSizeF(f.pointSizeF() - 0.5);
    l->setFont(f);
}

void setSingleBorder(QLabel *l)
{
    l->setFrameShape(QFrame::Box);
    l->setFrameShadow(QFrame::Plain);
    l->setLineWidth(1);
}

QIcon programIcon()
{
    // Drawn here from the drawing rather than left to Qt's SVG icon engine, a plugin that Debian
    // 13 ships in a package of its own: without it the windows would have no icon at all.
    static const QIcon icon = [] {
        QIcon drawn;
        QSvgRenderer renderer(QStringLiteral(":/tollvane/icon.svg"));
        for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
            QPixmap picture(size, size);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            renderer.render(&painter);
            painter.end();
            drawn.addPixmap(picture);
        }
        return drawn;
    }();
    return icon;
}

} // namespace form
