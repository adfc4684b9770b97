#include "shell/scrolleddesign.h"

#include "shell/form.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace form {

namespace {

const QString kAreaName = QStringLiteral("designArea");

// Room left beyond the last control, and around a control scrolled into view: the margin the
// designs keep at their left edge.
const int kMargin = px(120);

// Scrolls one bar so that [start, start + length) lies within the room it shows; what is longer
// than the room shows from its start.
void bringWithin(QScrollBar *bar, int start, int length, int room)
{
    if (start < bar->value() || length > room)
        bar->setValue(start);
    else if (start + length > bar->value() + room)
        bar->setValue(start + length - room);
}

// Keeps the scroll area as large as the window, the control with the focus in view, and a window
// with a size of its own on the screen.
class DesignScroll final : public QObject
{
public:
    DesignScroll(QWidget *window, QScrollArea *area, QWidget *edge, bool ownSize)
        : QObject(area), m_window(window), m_area(area), m_edge(edge), m_ownSize(ownSize),
          m_designPlace(window->pos()), m_designSize(area->widget()->size()),
          m_fixedSize(window->minimumSize() == window->maximumSize())
    {
        window->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepInView(now); });
        followWindowSize();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        if (event->type() == QEvent::Resize) {
            followWindowSize();
            // Once the scroll area has taken its new size, the control with the focus stays in view.
            QMetaObject::invokeMethod(this, [this] { keepInView(m_window->focusWidget()); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::Show && m_ownSize) {
            keepOnScreen(); // before the window is mapped: it never shows beyond the screen's edge
        }
        return false;
    }

private:
    void followWindowSize()
    {
        m_area->setGeometry(m_window->rect());
        if (m_edge)
            m_edge->setGeometry(m_window->rect());
    }

    void keepInView(QWidget *widget)
    {
        QWidget *canvas = m_area->widget();
        if (!widget || !canvas || !canvas->isAncestorOf(widget))
            return;
        const QRect place = QRect(widget->mapTo(canvas, QPoint(0, 0)), widget->size())
                                .marginsAdded(QMargins(kMargin, kMargin, kMargin, kMargin))
                                .intersected(canvas->rect());
        const QSize room = m_area->viewport()->size();
        bringWithin(m_area->horizontalScrollBar(), place.left(), place.width(), room.width());
        bringWithin(m_area->verticalScrollBar(), place.top(), place.height(), room.height());
    }

    // At its design place and size where the screen's available area holds them; otherwise moved
    // in and made smaller only as far as it must be.
    void keepOnScreen()
    {
        if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
            return;
        const QScreen *screen = m_window->screen();
        if (!screen)
            return;
        const QRect room = screen->availableGeometry();
        const QSize frame = m_window->frameGeometry().size() - m_window->size();
        const QSize size = m_designSize.boundedTo(room.size() - frame);
        if (m_fixedSize)
            m_window->setFixedSize(size);
        else
            m_window->resize(size);
        const QSize outer = size + frame;
        m_window->move(qBound(room.left(), m_designPlace.x(), room.left() + room.width() - outer.width()),
                       qBound(room.top(), m_designPlace.y(), room.top() + room.height() - outer.height()));
    }

    QWidget *m_window;
    QScrollArea *m_area;
    QPointer<QWidget> m_edge;
    bool m_ownSize;
    QPoint m_designPlace;
    QSize m_designSize;
    bool m_fixedSize;
};

} // namespace

QScrollArea *scrollDesign(QWidget *window, QWidget *edge)
{
    // The design's size: a window that is not maximised was given its own; for the others it is
    // what their controls take, with a margin beyond.
    const bool ownSize = !(window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && window->testAttribute(Qt::WA_Resized);
    QRect design = ownSize ? window->rect() : QRect();
    QList<QWidget *> controls;
    for (QObject *child : window->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow() || control == edge)
            continue;
        controls << control;
        design |= control->geometry().marginsAdded(QMargins(0, 0, ownSize ? 0 : kMargin, ownSize ? 0 : kMargin));
    }
    design |= QRect(0, 0, 1, 1);

    auto *area = new QScrollArea(window);
    area->setObjectName(kAreaName);
    area->setFrameShape(QFrame::NoFrame);
    area->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidgetResizable(false);
    // The window's controls are the Tab stops; the area itself is not one.
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);

    auto *canvas = new QWidget;
    canvas->resize(design.right() + 1, design.bottom() + 1);
    // Inside the window first, so that the controls moved onto it stay in the window's tab order.
    area->setWidget(canvas);
    canvas->setAutoFillBackground(false);

    // A control moved to another parent gives up the focus; it is given back.
    QPointer<QWidget> focus = window->focusWidget();
    for (QWidget *control : std::as_const(controls))
        control->setParent(canvas); // in stacking order, so each stays above those before it
    if (focus && focus != window)
        focus->setFocus();

    if (edge)
        edge->lower();
    new DesignScroll(window, area, edge, ownSize);
    return area;
}

QScrollArea *designArea(const QWidget *window)
{
    return window ? window->findChild<QScrollArea *>(kAreaName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace form
