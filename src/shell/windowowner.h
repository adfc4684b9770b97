#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// A window whose load handler runs once, when the window is created by its first show.
class LoadableWindow
{
public:
    virtual ~LoadableWindow() = default;
    // Returns false when the window cannot work (it has already told the user why); it is then
    // discarded instead of shown.
    virtual bool load() = 0;
};

// The one owner of the program's top-level windows, known by their names. Windows ask it for
// one another instead of keeping pointers to windows that can be unloaded.
//   show:   create the window and run its load on the first show; make it visible and active.
//   hide:   make it invisible; it keeps all its state. Once hidden, by the owner or by itself,
//           it gives back what the window system holds for it (the backing store, a screen-sized
//           image for a maximised window), and its next show takes that again.
//   unload: destroy it; the next show loads it afresh.
class WindowOwner : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget *()>;

    static WindowOwner &instance();

    void registerWindow(const QString &name, Factory factory);
    bool isRegistered(const QString &name) const { return m_factories.contains(name); }

    QWidget *show(const QString &name);
    void hide(const QString &name);
    void unload(const QString &name);
    void unloadAll();

    QWidget *loaded(const QString &name) const;
    template<typename T>
    T *loadedAs(const QString &name) const { return qobject_cast<T *>(loaded(name)); }
    bool isLoaded(const QString &name) const { return loaded(name) != nullptr; }
    bool isVisible(const QString &name) const;
    // The loaded windows that are on screen now.
    QList<QWidget *> visibleWindows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowOwner() = default;

    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};

inline WindowOwner &windows() { return WindowOwner::instance(); }
