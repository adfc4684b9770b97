#include "app/noticedialog.h"

#include "app/examunderway.h"
#include "bank/examrules.h"
#include "shell/form.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

NoticeDialog::NoticeDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Please Note..."));
    // A fixed dialog border with a close box only; as a tool window it stays out of the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    move(form::px(2760), form::px(3750));
    setFixedSize(form::px(6030) - 6, form::px(3195) - 28);

    QLabel *text = form::label(this, QStringLiteral("Label1"),
                               QStringLiteral("You will have %1 questions and have to answer in %2 minutes or less. ")
                                   .arg(bank::rules::kQuestionsPerExam)
                                   .arg(bank::rules::kTimeLimitMinutes),
                               360, 360, 5175, 975);
    text->setFont(form::sansSerif(9.75, true));

    // OK first in the tab order, so it has the focus; neither is the default or the cancel button.
    m_ok = form::button(this, QStringLiteral("OKButton"), QStringLiteral("OK"), 1080, 1920, 1695, 495);
    QPushButton *cancelButton = form::button(this, QStringLiteral("CancelButton"), QStringLiteral("Cancel"), 3120,
                                             1920, 1695, 495);
    setTabOrder(m_ok, cancelButton);
    m_ok->setFocus();
    connect(m_ok, &QPushButton::clicked, this, &NoticeDialog::startExam);
    connect(cancelButton, &QPushButton::clicked, this, &NoticeDialog::cancel);
}

void NoticeDialog::startExam()
{
    const std::optional<int> exam = shared().examNo;
    if (!exam || !bank::rules::isExam(*exam))
        return;
    // An exam window that cannot open its answer sheet has said why; the launch stays as it is.
    if (!windows().show(windowname::exam(*exam)))
        return;
    windows().hide(windowname::testInformation());
    windows().hide(windowname::mainWindow());
}

void NoticeDialog::cancel()
{
    // After OK the notice stays beneath the exam, and Cancel leads back to that exam: the main
    // window would offer a second exam while the first one runs or awaits its score sheet's Exit.
    if (const std::optional<int> exam = app::examUnderWay()) {
        app::returnToExam(*exam);
        return;
    }
    windows().show(windowname::mainWindow());
    windows().hide(windowname::notice());
}

void NoticeDialog::showEvent(QShowEvent *event)
{
    // Every time the notice comes up OK has the focus, whichever button had it when it was hidden.
    m_ok->setFocus(Qt::OtherFocusReason);
    QDialog::showEvent(event);
}

void NoticeDialog::keyPressEvent(QKeyEvent *event)
{
    // There is no cancel button: Escape does nothing. Nor is there a default button: Enter that
    // reaches the dialog itself (no button has the focus) presses nothing, where a dialog would
    // press the button it made its default on the way.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void NoticeDialog::closeEvent(QCloseEvent *event)
{
    // Closed through its frame, the notice does what Cancel does.
    event->ignore();
    cancel();
}
