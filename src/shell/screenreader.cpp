#include "shell/screenreader.h"

#include "shell/accessibletext.h"
#include "shell/clickablelabel.h"
#include "shell/reviewcontrols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>

namespace screenreader {

namespace {

constexpr char kAnswerProperty[] = "screenReaderAnswer";

QString withoutAccessKeys(QString text)
{
    // "&Next" reads "Next"; "&&" is a literal ampersand.
    for (qsizetype at = text.indexOf(QLatin1Char('&')); at >= 0 && at < text.size();
         at = text.indexOf(QLatin1Char('&'), at + 1))
        text.remove(at, 1);
    return text;
}

// A notification of no size: showing it makes a screen reader say its text.
class Announcer final : public QWidget
{
public:
    explicit Announcer(QWidget *window) : QWidget(window)
    {
        setObjectName(QStringLiteral("screenReaderNotice"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 0, 0);
        setVisible(false);
        window->installEventFilter(this);
    }

    void say(const QString &text)
    {
        m_text = text;
        m_pending = true;
        if (window()->isActiveWindow())
            sayLater();
    }

    QString text() const { return m_text; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        if (event->type() == QEvent::WindowActivate && m_pending)
            sayLater();
        // Shown with its window again, the notification would be said again.
        if (event->type() == QEvent::Hide)
            hide();
        return false;
    }

private:
    // After what the window's activation or the key pressed brings, so the reader says that first.
    void sayLater()
    {
        QTimer::singleShot(0, this, [this] {
            if (!m_pending || !window()->isVisible())
                return;
            m_pending = false;
            hide();
            show();
        });
    }

    QString m_text;
    bool m_pending = false;
};

class AnnouncerAccessible final : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(Announcer *announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<const Announcer *>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

// A label that works as a button is read as a push button, with its caption as its name.
class LabelButtonAccessible final : public QAccessibleWidget
{
public:
    explicit LabelButtonAccessible(shell::ClickableLabel *label) : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        if (kind == QAccessible::Description) {
            const QString live = accessibility::liveDescription(label());
            if (!live.isNull())
                return live;
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            emit label()->clicked();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    shell::ClickableLabel *label() const { return static_cast<shell::ClickableLabel *>(widget()); }
};

// A label holding one link is read as that link.
class LinkAccessible final : public QAccessibleWidget
{
public:
    explicit LinkAccessible(shell::LinkLabel *label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty())
            return QTextDocumentFragment::fromHtml(label()->text()).toPlainText();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        if (action == pressAction())
            label()->follow();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    shell::LinkLabel *label() const { return static_cast<shell::LinkLabel *>(widget()); }
};

// Every check box of the program: read with its answer where it has one, and read-only where it
// only shows an answer key.
class CheckBoxAccessible final : public QAccessibleWidget
{
public:
    explicit CheckBoxAccessible(QCheckBox *box) : QAccessibleWidget(box, QAccessible::CheckBox) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = box()->checkState() == Qt::Checked;
        state.checkStateMixed = box()->checkState() == Qt::PartiallyChecked;
        state.pressed = box()->isDown();
        state.readOnly = readOnly();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name)
            return QAccessibleWidget::text(kind);
        QString name = box()->accessibleName();
        if (name.isEmpty())
            name = withoutAccessKeys(box()->text());
        if (const auto *answer = qobject_cast<const QTextEdit *>(box()->property(kAnswerProperty).value<QObject *>())) {
            const QString said = answer->toPlainText().simplified();
            if (!said.isEmpty())
                name += QStringLiteral(": ") + said;
        }
        return name;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (!readOnly() && box()->isEnabled())
            names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            if (!readOnly() && box()->isEnabled())
                box()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QCheckBox *box() const { return static_cast<QCheckBox *>(widget()); }
    bool readOnly() const { return dynamic_cast<const shell::KeyCheckBox *>(box()) != nullptr; }
};

// The program's own windows are plain widgets, which Qt exposes as anonymous panes ("filler");
// a screen reader says the name of a frame when it becomes active.
bool isPlainWindow(const QWidget *widget)
{
    return widget->isWindow() && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Tool)
        && !qobject_cast<const QDialog *>(widget) && !qobject_cast<const QMainWindow *>(widget);
}

QAccessibleInterface *programFactory(const QString &className, QObject *object)
{
    // Asked once per class of the object, the object's own class first: answering there only
    // leaves Qt's interfaces of everything else alone.
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (auto *announcer = dynamic_cast<Announcer *>(widget))
        return new AnnouncerAccessible(announcer);
    if (auto *label = qobject_cast<shell::ClickableLabel *>(widget))
        return new LabelButtonAccessible(label);
    if (auto *link = qobject_cast<shell::LinkLabel *>(widget))
        return new LinkAccessible(link);
    if (auto *box = qobject_cast<QCheckBox *>(widget))
        return new CheckBoxAccessible(box);
    if (isPlainWindow(widget))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

// Orca takes any text box whose caret moves while nothing has the focus (between two windows)
// for the focus, silently, and then says nothing when the real focus arrives; it reads out text
// put into the box it takes for the focus; and it reads a selection made as a box gets the focus
// (a line edit selects its text on Tab) before it reads the box, and then again with it. The
// program fills its windows' boxes as they load, before they show, and the name prompt selects
// its default name before it shows. So a hidden window's text changes are not passed on (nobody
// can read them), nor a caret or a selection that moves anywhere but in the box a screen reader
// has last been told has the focus.
bool isTextEvent(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
        return true;
    default:
        return false;
    }
}

QPointer<QObject> g_toldFocused;

bool worthTelling(const QAccessibleEvent *event)
{
    if (event->type() == QAccessible::Focus)
        g_toldFocused = event->object();
    const auto *widget = qobject_cast<const QWidget *>(event->object());
    if (!widget || !isTextEvent(event->type()))
        return true;
    if (!widget->window()->isVisible())
        return false;
    const bool caret = event->type() == QAccessible::TextCaretMoved || event->type() == QAccessible::TextSelectionChanged;
    return !caret || (widget->hasFocus() && event->object() == g_toldFocused);
}

QAccessible::UpdateHandler g_previousHandler = nullptr;

// Qt has one handler for every accessibility event; without one it hands them to the screen
// reader's bridge. Passing an event on is asking Qt again with this handler taken out.
void tellingHandler(QAccessibleEvent *event)
{
    if (!worthTelling(event))
        return;
    QAccessible::installUpdateHandler(g_previousHandler);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(tellingHandler);
}

} // namespace

void installAccessibleInterfaces()
{
    accessibility::installTextInterfaces();
    QAccessible::installFactory(programFactory);
    static bool filtering = false;
    if (!filtering) {
        filtering = true;
        g_previousHandler = QAccessible::installUpdateHandler(tellingHandler);
    }
}

void announce(QWidget *window, const QString &text)
{
    if (!window || text.isEmpty())
        return;
    auto *announcer = dynamic_cast<Announcer *>(
        window->findChild<QWidget *>(QStringLiteral("screenReaderNotice"), Qt::FindDirectChildrenOnly));
    if (!announcer)
        announcer = new Announcer(window);
    announcer->say(text);
}

QString questionForSpeech(int number, const QString &question)
{
    const QString text = question.simplified();
    if (number <= 0)
        return text;
    return QStringLiteral("Question %1: %2").arg(number).arg(text);
}

void readWithAnswer(QCheckBox *box, QTextEdit *answer)
{
    box->setProperty(kAnswerProperty, QVariant::fromValue<QObject *>(answer));
    answer->setFocusPolicy(Qt::ClickFocus);
}

} // namespace screenreader
