// One tick of an exam window's count-down clock (Google Benchmark): ExamClock::tick and the
// time-left label taking the new text, on a real exam window that is on screen (the offscreen
// platform unless QT_QPA_PLATFORM says otherwise). The window is not loaded, so no question bank
// is needed: the clock and its label are set up by the window's constructor.
//
//   bench_clock [benchmark flags]
//
// Tick:            the tick and the label's new text; the repaint is only scheduled
// TickAndRepaint:  the same and the events it posts handled, so the label is painted again

#include "exam/examclock.h"
#include "exam/examwindow.h"
#include "shell/form.h"
#include "shell/prompts.h"
#include "shell/windownames.h"

#include <QApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Ticks a window's clock takes before a fresh window takes its place, well before the limit
// (4500), so that no tick ends the exam.
constexpr int kTicksPerWindow = 4000;

class ClockedWindow
{
public:
    ClockedWindow() { renew(); }

    exam::ExamClock &clock() { return *m_window->clock(); }
    QLabel &label() { return *m_label; }

    // A fresh window when this one's clock nears the limit.
    void renewIfNeeded(benchmark::State &state)
    {
        if (m_window->clock()->elapsedSecs() < kTicksPerWindow)
            return;
        state.PauseTiming();
        renew();
        state.ResumeTiming();
    }

private:
    void renew()
    {
        m_window = std::make_unique<exam::ExamWindow>(
            exam::ExamLayout{1, QStringLiteral("Exam #1"), 960, form::kDarkRed, true});
        m_window->setObjectName(windowname::exam(1));
        m_window->show();
        QCoreApplication::processEvents();
        m_label = m_window->findChild<QLabel *>(QStringLiteral("lblClock"));
    }

    std::unique_ptr<exam::ExamWindow> m_window;
    QLabel *m_label = nullptr;
};

void tick(benchmark::State &state)
{
    ClockedWindow window;
    for (auto _ : state) {
        window.renewIfNeeded(state);
        window.clock().tick();
    }
    if (window.label().text() == QStringLiteral("ClockDisplay"))
        state.SkipWithError("the label did not follow the clock");
}

void tickAndRepaint(benchmark::State &state)
{
    ClockedWindow window;
    for (auto _ : state) {
        window.renewIfNeeded(state);
        window.clock().tick();
        QCoreApplication::processEvents();
    }
    if (window.label().text() == QStringLiteral("ClockDisplay"))
        state.SkipWithError("the label did not follow the clock");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // A tick at the limit would end the exam and report that the (unopened) answer sheet
    // cannot be stored; no benchmark gets there, and should one, no dialog waits for a click.
    prompts::TestSeam seam;
    prompts::installTestSeam(&seam);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RegisterBenchmark("ClockTick/Tick", tick)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ClockTick/TickAndRepaint", tickAndRepaint)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    prompts::installTestSeam(nullptr);
    return 0;
}
