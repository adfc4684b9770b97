#include "app/mainwindow.h"

#include "app/examunderway.h"
#include "bank/examrules.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/sharedstate.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

namespace {

QAction *addItem(QMenu *menu, const QString &name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

QMenu *addMenu(QMenuBar *bar, const QString &name, const QString &caption)
{
    QMenu *menu = bar->addMenu(caption);
    menu->setObjectName(name);
    return menu;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(appinfo::title());
    setWindowIcon(form::programIcon());
    setFont(form::sansSerif(9.75));
    auto *desktop = new QWidget(this);
    desktop->setObjectName(QStringLiteral("desktop"));
    form::setBackground(desktop, form::color(form::kSysDesktop));
    setCentralWidget(desktop);
    setWindowState(Qt::WindowMaximized);

    QMenuBar *bar = menuBar();
    QMenu *exam = addMenu(bar, QStringLiteral("mnuExam"), QStringLiteral("&Exam"));
    const QStringList examCaptions = {QStringLiteral("Win 2000 Professional  &Exam #1"),
                                      QStringLiteral("Win 2000 Professional  E&xam #2"),
                                      QStringLiteral("Win 2000 Professional  Ex&am #3")};
    for (int n = 1; n <= bank::rules::kExamCount; ++n)
        connect(addItem(exam, QStringLiteral("mnuExamsub%1").arg(n), examCaptions.at(n - 1)),
                &QAction::triggered, this, [this, n] { launchExam(n); });
    connect(addItem(exam, QStringLiteral("mnuFileSubExit"), QStringLiteral("E&xit")), &QAction::triggered,
            this, &MainWindow::confirmQuit);

    QMenu *review = addMenu(bar, QStringLiteral("mnuFile"), QStringLiteral("&Review"));
    for (int n = 1; n <= bank::rules::kExamCount; ++n)
        connect(addItem(review, QStringLiteral("menuFileSubExam%1").arg(n), QStringLiteral("Review Exam #&%1").arg(n)),
                &QAction::triggered, this, [this, n] { openReview(n); });

    QMenu *help = addMenu(bar, QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    const struct
    {
        const char *name;
        const char *caption;
    } helpItems[] = {
        {"mnuHelpsubNavigate", "&Navigation"},
        {"mnuHelpSubCer", "&Certification"},
        {"mnuHelpsubReadme", "&Readme"},
        {"mnuHelpsubOrdering", "&Ordering"},
    };
    int pageNumber = 0;
    for (const auto &item : helpItems) {
        const QString page = windowname::infoPage(++pageNumber);
        connect(addItem(help, QString::fromLatin1(item.name), QString::fromLatin1(item.caption)),
                &QAction::triggered, this, [this, page] { showHelpPage(page); });
    }
    connect(addItem(help, QStringLiteral("mnuHelpsubAbout"), QStringLiteral("&About ")), &QAction::triggered,
            this, &MainWindow::showAbout);
}

void MainWindow::launchExam(int exam)
{
    // The main window can come back during an exam (a help page or a review opened before it was
    // started, and then left): the exam under way is the run's only one.
    if (const std::optional<int> started = app::examUnderWay()) {
        prompts::showProblem(this, appinfo::title(),
                             QStringLiteral("Exam #%1 was started in this run, and its answers stay in the question "
                                            "bank until its score sheet's Exit clears them. Finish it and leave "
                                            "through Exit before taking another exam.")
                                 .arg(*started));
        app::returnToExam(*started);
        return;
    }
    SharedState &state = shared();
    state.examNo = exam;
    state.candName = prompts::inputBox(this, QStringLiteral("Please Type your Name"),
                                       QStringLiteral("Type_Name"), QStringLiteral("Name1"));
    windows().show(windowname::testInformation());
}

void MainWindow::openReview(int exam)
{
    shared().examNo = bank::rules::reviewCode(exam);
    // A review that cannot open its answer key has said why; the main window stays.
    if (windows().show(windowname::review(exam)))
        hide();
}

void MainWindow::showHelpPage(const QString &page)
{
    windows().show(page);
}

void MainWindow::showAbout()
{
    windows().show(windowname::infoPage(3));
    hide();
}

void MainWindow::confirmQuit()
{
    if (prompts::askYesNo(this, appinfo::title(), QStringLiteral("Do you really want to Quit?")) == prompts::Answer::Yes)
        programexit::endProgram();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The frame's close box asks the same question as Exam, Exit: the main window is the
    // program, and nothing else would be left on screen.
    event->ignore();
    confirmQuit();
}
