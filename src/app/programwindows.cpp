#include "app/programwindows.h"

#include "app/infopages.h"
#include "app/mainwindow.h"
#include "app/noticedialog.h"
#include "app/splashscreen.h"
#include "exam/examwindows.h"
#include "results/resultswindows.h"
#include "review/reviewwindows.h"
#include "shell/exhibitviewer.h"
#include "shell/windownames.h"
#include "shell/windowowner.h"

void registerProgramWindows()
{
    WindowOwner &owner = windows();
    owner.registerWindow(windowname::mainWindow(), [] { return new MainWindow; });
    owner.registerWindow(windowname::testInformation(), [] { return new SplashScreen; });
    owner.registerWindow(windowname::notice(), [] { return new NoticeDialog; });
    for (int page = 1; page <= 4; ++page)
        owner.registerWindow(windowname::infoPage(page), [page] { return app::makeInfoPage(page); });
    owner.registerWindow(windowname::exhibitViewer(), [] { return new shell::ExhibitViewer; });
    exam::registerWindows(owner);
    results::registerWindows(owner);
    review::registerWindows(owner);
}
