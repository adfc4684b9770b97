#include "app/accessconversion.h"
#include "app/programwindows.h"
#include "app/singlecopy.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/screenreader.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    screenreader::installAccessibleInterfaces();
    appinfo::initApplicationIdentity();
    QApplication::setWindowIcon(form::programIcon());
    // Held until the program ends: a second copy on this bank is refused meanwhile.
    const std::unique_ptr<bank::BankLock> bankClaim = app::claimQuestionBank();
    if (!bankClaim)
        return 1;
    registerProgramWindows();
    QWidget *mainWindow = windows().show(windowname::mainWindow());
    app::offerAccessConversion(mainWindow);
    const int status = QApplication::exec();
    windows().unloadAll();
    return status;
}
