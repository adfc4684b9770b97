#include "shell/windowowner.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace {

// QWidget::destroy(), which gives back a window's window-system resources and leaves the widget
// and its state as they are, is protected; a pointer to it taken in a class derived from QWidget
// may be applied to any widget.
struct WindowSystemResources : QWidget
{
    static void release(QWidget *window) { (window->*&WindowSystemResources::destroy)(true, true); }
};

// A window that is on screen and belongs to the given one (a message box or dialog made with it as
// parent) keeps the given window's native window as its transient parent.
bool hasVisibleDependant(const QWidget *window)
{
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (const QWidget *other : topLevels) {
        if (other == window || !other->isVisible())
            continue;
        for (const QWidget *up = other->parentWidget(); up; up = up->parentWidget())
            if (up == window)
                return true;
    }
    return false;
}

} // namespace

WindowOwner &WindowOwner::instance()
{
    static WindowOwner owner;
    return owner;
}

void WindowOwner::registerWindow(const QString &name, Factory factory)
{
    m_factories.insert(name, std::move(factory));
}

QWidget *WindowOwner::loaded(const QString &name) const
{
    return m_windows.value(name).data();
}

bool WindowOwner::isVisible(const QString &name) const
{
    const QWidget *window = loaded(name);
    return window && window->isVisible();
}

QList<QWidget *> WindowOwner::visibleWindows() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &window : m_windows)
        if (window && window->isVisible())
            result << window.data();
    return result;
}

QWidget *WindowOwner::show(const QString &name)
{
    QWidget *window = loaded(name);
    if (!window) {
        const auto factory = m_factories.constFind(name);
        if (factory == m_factories.constEnd())
            return nullptr;
        window = (*factory)();
        if (!window)
            return nullptr;
        window->setObjectName(name);
        m_windows.insert(name, window);
        window->installEventFilter(this);
        if (auto *loadable = dynamic_cast<LoadableWindow *>(window); loadable && !loadable->load()) {
            unload(name);
            return nullptr;
        }
    }
    if (!window->testAttribute(Qt::WA_WState_Created) && window->windowState() & Qt::WindowMaximized) {
        // A window whose native window was given back still says it is maximised, but its new
        // native window would be mapped without telling the window manager so: it came back at
        // the screen's size under its title bar, unmaximised. Stating the state afresh, as the
        // first show did, brings it back maximised.
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void WindowOwner::hide(const QString &name)
{
    if (QWidget *window = loaded(name))
        window->hide();
}

void WindowOwner::unload(const QString &name)
{
    QPointer<QWidget> window = m_windows.take(name);
    if (!window)
        return;
    window->hide();
    // The window may be unloading itself from one of its own handlers.
    window->deleteLater();
}

void WindowOwner::unloadAll()
{
    const QStringList names = m_windows.keys();
    for (const QString &name : names)
        unload(name);
}

bool WindowOwner::eventFilter(QObject *watched, QEvent *event)
{
    // Windows stay loaded when hidden, and a maximised one holds a screen-sized backing store;
    // a hidden window gives it back. Not from within the hide: the window may be hiding itself
    // from a handler of its own native window, which must outlive that handler.
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto *window = static_cast<QWidget *>(watched);
        QTimer::singleShot(0, window, [window] {
            // Still hidden (a minimised window is not), and not released already.
            if (!window->isVisible() && window->testAttribute(Qt::WA_WState_Created)
                && !hasVisibleDependant(window))
                WindowSystemResources::release(window);
        });
    }
    return QObject::eventFilter(watched, event);
}
