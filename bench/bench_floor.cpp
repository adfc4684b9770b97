// The toolkit's floor: the least a Qt Widgets program does to put a window like the main window
// on screen: a maximised main window with the program's title and its three menus by their
// captions, and nothing else (no items behind the menus, no icon, no fonts of its own, no
// question bank). Timed exactly as bench_app times the program's main window.
//
//   bench_floor        prints, for bench_launch, when main was entered, when the first paint
//                      reached the window and when that frame was done, the CPU time used by then
//                      and the peak resident memory, then ends.

#include "paintprobe.h"
#include "shell/windownames.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char *argv[])
{
    const qint64 mainAt = paintprobe::monotonicNs();
    QApplication application(argc, argv);

    QMainWindow window;
    window.setObjectName(windowname::mainWindow());
    window.setWindowTitle(QStringLiteral("Tollvane"));
    window.menuBar()->addMenu(QStringLiteral("&Exam"));
    window.menuBar()->addMenu(QStringLiteral("&Review"));
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    window.setWindowState(Qt::WindowMaximized);

    const paintprobe::Frame frame = paintprobe::showAndWaitForPaint(windowname::mainWindow(), [&] { window.show(); });
    if (!frame.painted)
        return 1;
    paintprobe::report("main_at_ns", mainAt);
    paintprobe::report("first_paint_at_ns", frame.firstPaintAtNs);
    paintprobe::report("frame_done_at_ns", frame.frameDoneAtNs);
    paintprobe::report("first_paint_cpu_ms", frame.cpuAtFirstPaintNs / 1e6);
    paintprobe::report("window_width", qint64(window.width()));
    paintprobe::report("vmhwm_kib", paintprobe::peakResidentKiB());
    paintprobe::reportResidentParts("");
    return 0;
}
