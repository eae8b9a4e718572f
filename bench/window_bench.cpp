// window_bench BIG.ISO FOLDER OTHER.ISO: the window's response times on a large image, rendered
// offscreen. Opens BIG.ISO in the window, then times showing its folder FOLDER (the list filled
// and painted) and each column's sort in both directions. Then opens OTHER.ISO, which hands the
// big document to the background to be destroyed, and measures how late a 10 ms timer of the
// window's event loop fires meanwhile (the longest gap is what a user would feel).
#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/timer_gaps.h"
#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "ui/dialog_prompts.h"
#include "ui/iso_browser.h"
#include "ui/iso_maker_form.h"

namespace {

using nerit::ui::TISOMakerForm;

// Runs work, then lets the window paint what it changed; milliseconds for both.
template <typename Work>
double TimeShown(Work work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The longest wait of a 10 ms timer while the event loop runs for milliseconds.
double LongestTimerGap(int milliseconds) {
    const TimerGaps gaps;
    while (gaps.ElapsedNs() < qint64{milliseconds} * 1000000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return gaps.LongestMs();
}

int Run(const QStringList& arguments) {
    const QTemporaryDir scratch;
    QSettings settings(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    nerit::ui::DialogPrompts prompts;
    TISOMakerForm window(prompts, settings);
    window.resize(1024, 700);
    window.show();
    QElapsedTimer opening;
    opening.start();
    window.Start({arguments[0]});
    const std::uint64_t sectors = window.Document().UsedSectors();
    std::printf("open %s: %.0f ms (%llu sectors)\n", qPrintable(arguments[0]),
                static_cast<double>(opening.elapsed()), static_cast<unsigned long long>(sectors));
    bool shown = false;
    const double showing = TimeShown([&] { shown = window.Browser().ShowFolderAt(arguments[1]); });
    if (!shown) {
        std::fprintf(stderr, "no folder %s in the image\n", qPrintable(arguments[1]));
        return 1;
    }
    std::printf("show folder %s: %.1f ms\n", qPrintable(arguments[1]), showing);
    const char* const kColumns[] = {"name", "size", "type", "time"};
    for (int column : {1, 2, 3, 0}) {
        const double first = TimeShown([&] { window.Browser().SortByColumn(column); });
        const double second = TimeShown([&] { window.Browser().SortByColumn(column); });
        std::printf("sort by %s: %.1f ms, reversed: %.1f ms\n", kColumns[column], first, second);
    }
    const double replaced = TimeShown([&] { window.Commands().OpenFile(arguments[2]); });
    std::printf("open %s (the big document goes to the background): %.1f ms\n",
                qPrintable(arguments[2]), replaced);
    std::printf("longest event loop wait while it is destroyed: %.1f ms (timer of 10 ms)\n",
                LongestTimerGap(3000));
    QElapsedTimer draining;
    draining.start();
    nerit::DisposalService::Shared().Drain();
    std::printf("background destruction still running after that: %.0f ms\n",
                static_cast<double>(draining.elapsed()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: window_bench BIG.ISO FOLDER OTHER.ISO\n");
        return 64;
    }
    return Run(arguments);
}
