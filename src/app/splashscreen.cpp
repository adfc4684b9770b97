#include "app/splashscreen.h"

#include "bank/datacontrol.h"
#include "shell/appinfo.h"
#include "shell/bindings.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/scrolleddesign.h"
#include "shell/windownames.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTextEdit>

namespace {

QPixmap logoPixmap(QSize size)
{
    QSvgRenderer renderer(QStringLiteral(":/tollvane/logo.svg"));
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size))); // stretched to the image's box
    return pixmap;
}

QLabel *sizedLabel(QWidget *parent, const QString &name, const QString &caption, const QFont &font,
                   int left, int top)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    form::placeAt(label, left, top);
    label->adjustSize();
    return label;
}

} // namespace

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    // A fixed border and no title bar; a tool window stays out of the task bar.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setGeometry(form::px(2820), form::px(945), form::px(7380), form::px(7830));
    setFixedSize(size());
    setFont(form::sansSerif(9.75));
    // It has no title bar to show a caption; a screen reader still says what the window is.
    setAccessibleName(QStringLiteral("Test Information"));
    auto *border = new QFrame(this);
    border->setFrameShape(QFrame::WinPanel);
    border->setFrameShadow(QFrame::Raised);
    border->setGeometry(rect());

    m_band = new QFrame(this);
    m_band->setObjectName(QStringLiteral("Frame1"));
    m_band->setFrameShape(QFrame::Box);
    m_band->setFrameShadow(QFrame::Sunken);
    form::place(m_band, 120, 60, 7080, 3195);

    auto *logo = new QLabel(m_band);
    logo->setObjectName(QStringLiteral("imgLogo"));
    form::place(logo, 360, 795, 1815, 2385);
    logo->setPixmap(logoPixmap(logo->size()));
    logo->setAccessibleName(QStringLiteral("Logo"));

    sizedLabel(m_band, QStringLiteral("lblCompanyProduct"), appinfo::title(),
               form::font(QStringLiteral("Comic Sans MS"), 18, true), 2520, 720);
    m_productName = sizedLabel(m_band, QStringLiteral("lblProductName"),
                               QStringLiteral("Windows 2000 Professional Exam"),
                               form::font(QStringLiteral("Arial"), 12, true), 2520, 1440);
    m_version = sizedLabel(m_band, QStringLiteral("lblVersion"), QStringLiteral("Ver.2.0"),
                           form::font(QStringLiteral("Arial"), 12, true), 5400, 2520);
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const struct
    {
        const char *label;
        const char *caption;
        const char *box;
        const char *field;
        int top;
        int height;
        bool multiLine;
        bool scrollBar;
    } rows[] = {
        {"Label2", "Exam Name:", "Text1", "test_name", 3360, 375, true, false},
        {"Label1", "Author Name", "Text2", "author_name", 3795, 315, false, false},
        {"Label3", "Copy Right", "Text3", "copyright_date", 4170, 315, false, false},
        {"Label4", "Test Description", "Text4", "test_description", 4545, 975, true, true},
        {"Label5", "Test Disclaimer", "Text5", "test_disclaimer", 5580, 975, true, true},
        {"Label6", "Number Of Questions", "Text6", "number_of_questions", 6615, 315, true, false},
    };

    m_data = new bank::DataControl(this);
    m_data->setObjectName(QStringLiteral("Data1"));
    m_data->setRecordSource(QStringLiteral("Test Information"));
    m_data->setRecordsetType(bank::RecordsetType::Snapshot);

    for (const auto &row : rows) {
        // Captions wrap onto a second line where they need one ("Number Of Questions").
        QLabel *caption = form::label(this, QString::fromLatin1(row.label), QString::fromLatin1(row.caption),
                                      120, row.top, 1755, 465);
        caption->setFont(form::sansSerif(9.75, true));
        const QString field = QString::fromLatin1(row.field);
        if (row.multiLine) {
            QTextEdit *box = form::textBox(this, QString::fromLatin1(row.box), 1920, row.top, 5280, row.height, false);
            box->setVerticalScrollBarPolicy(row.scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
            box->setAccessibleName(caption->text());
            binding::bindText(*m_data, field, box);
        } else {
            auto *box = new QLineEdit(this);
            box->setObjectName(QString::fromLatin1(row.box));
            form::place(box, 1920, row.top, 5280, row.height);
            box->setAccessibleName(caption->text());
            binding::bindText(*m_data, field, box);
        }
    }
    binding::bindText(*m_data, QStringLiteral("test_name"), m_productName);

    m_next = form::button(this, QStringLiteral("Command1"), QStringLiteral("&Next >>"),
                                           3360, 7080, 3135, 495);
    m_next->setFont(form::sansSerif(9.75, true));
    connect(m_next, &QPushButton::clicked, this, &SplashScreen::next);

    // The screen sees every key before the control that has the focus, and the band its clicks.
    installEventFilter(this);
    const auto children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);
    form::scrollDesign(this, border);
}

bool SplashScreen::load()
{
    m_version->setText(appinfo::versionCaption());
    m_version->adjustSize();
    m_version->move(form::px(6840) - m_version->width(), m_version->y());
    m_productName->setText(appinfo::title());

    const bank::Status opened = m_data->refresh();
    QString problem;
    if (!opened)
        problem = opened.message();
    else if (m_data->recordCount() == 0)
        problem = QStringLiteral("Cannot use %1: it holds no test information (its table "
                                 "\"Test Information\" is empty).").arg(m_data->database()->describe());
    if (!problem.isEmpty()) {
        prompts::showProblem(windows().loaded(windowname::mainWindow()), appinfo::title(), problem);
        return false;
    }
    m_productName->adjustSize();
    return true;
}

void SplashScreen::next()
{
    // Gone first: hidden while it was still the active window, after the notice had asked to
    // become active, it made the window manager activate the main window for a moment, and the
    // notice again after it, which a screen reader read out twice.
    windows().hide(windowname::testInformation());
    windows().show(windowname::notice());
}

bool SplashScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool modified = key->modifiers() & (Qt::AltModifier | Qt::ControlModifier);
        const bool producesCharacter = !key->text().isEmpty() && key->key() != Qt::Key_Tab
            && key->key() != Qt::Key_Backtab;
        // Enter and the space bar press the Next button when it has the focus, as on every button.
        const bool pressesButton = watched == m_next && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                                                         || key->key() == Qt::Key_Space);
        if (producesCharacter && !modified && !pressesButton) {
            windows().unload(windowname::testInformation());
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_band) {
            windows().unload(windowname::testInformation());
            return true;
        }
        // A click on the logo or a label in the band is not a click on the band itself.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->parentWidget() == m_band && qobject_cast<QLabel *>(widget))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
