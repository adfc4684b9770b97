#include "app/programwindows.h"
#include "shell/appinfo.h"
#include "shell/form.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    appinfo::initApplicationIdentity();
    QApplication::setWindowIcon(form::programIcon());
    registerProgramWindows();
    windows().show(windowname::mainWindow());
    const int status = QApplication::exec();
    windows().unloadAll();
    return status;
}
