// add_folder_bench FOLDER: Add directory of FOLDER into a new image in the window, rendered
// offscreen, while a 10 ms timer of the window's event loop ticks. Prints how long the add
// took, the longest gap between two ticks (what a user would feel as a freeze), how many times
// the window and the progress dialog were painted meanwhile, and whether the dialog showed.
#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/timer_gaps.h"
#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "ui/dialog_prompts.h"
#include "ui/edit_commands.h"
#include "ui/iso_maker_form.h"

namespace {

// Counts the paints of every widget, and notes a progress dialog that showed.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool dialogShown = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            dialogShown = dialogShown || qobject_cast<QProgressDialog*>(watched) != nullptr;
        }
        return false;
    }
};

int Run(const QString& folder) {
    const QTemporaryDir scratch;
    QSettings settings(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    nerit::ui::DialogPrompts prompts;
    nerit::ui::TISOMakerForm window(prompts, settings);
    window.resize(1024, 700);
    window.show();
    window.Start({});
    QApplication::processEvents();

    PaintCounter painted;
    qApp->installEventFilter(&painted);
    const TimerGaps gaps;
    window.Edits().AddPathsToDirectory(*window.Document().Root(), {folder});
    const qint64 took = gaps.ElapsedNs();
    const double longest = gaps.LongestMs();
    const int ticks = gaps.Ticks();
    qApp->removeEventFilter(&painted);

    const nerit::NeritISONodeTree* root = window.Document().Root();
    const auto* added =
        root->Children().empty()
            ? nullptr
            : dynamic_cast<const nerit::NeritISONodeTree*>(root->Children()[0].get());
    std::printf("add directory %s: %.0f ms, %zu entries in it\n", qPrintable(folder),
                static_cast<double>(took) / 1e6, added == nullptr ? 0 : added->Children().size());
    std::printf("timer ticks (10 ms): %d, longest gap: %.1f ms\n", ticks, longest);
    std::printf("paints meanwhile: %d; progress dialog shown: %s\n", painted.paints,
                painted.dialogShown ? "yes" : "no");
    nerit::DisposalService::Shared().Drain();
    return added == nullptr ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: add_folder_bench FOLDER\n");
        return 64;
    }
    return Run(arguments[0]);
}
