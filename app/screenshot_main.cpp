// neritiso-screenshot IMAGE OUT.png [FOLDER]: renders the editor's window with IMAGE open, the
// list showing FOLDER sorted by size (largest first) with its first two entries selected, and
// saves the picture. Runs without a display (QT_QPA_PLATFORM=offscreen); the guide's
// screenshot is made with it.
#include <QApplication>
#include <QItemSelectionModel>
#include <QSettings>
#include <QStyleFactory>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "ui/dialog_prompts.h"
#include "ui/iso_browser.h"
#include "ui/iso_maker_form.h"

namespace {

int Render(const QStringList& arguments) {
    // The Reopen list of a real session stays untouched.
    const QTemporaryDir scratch;
    QSettings settings(scratch.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    nerit::ui::DialogPrompts prompts;
    nerit::ui::TISOMakerForm window(prompts, settings);
    window.resize(1024, 700);
    window.show();
    window.Start({arguments[0]});
    if (window.Document().FileName().empty()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(arguments[0]));
        return 1;
    }
    if (arguments.size() > 2 && !window.Browser().ShowFolderAt(arguments[2])) {
        std::fprintf(stderr, "no folder %s in the image\n", qPrintable(arguments[2]));
        return 1;
    }
    window.Browser().SortByColumn(1);
    window.Browser().SortByColumn(1);
    auto* list = window.findChild<QTableView*>(QStringLiteral("ISOListView"));
    const QAbstractItemModel& model = *list->model();
    for (int row = 0; row < std::min(2, model.rowCount()); ++row) {
        list->selectionModel()->select(model.index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QApplication::processEvents();
    if (!window.grab().save(arguments[1], "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments[1]));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: neritiso-screenshot IMAGE OUT.png [FOLDER]\n");
        return 64;
    }
    const int status = Render(arguments);
    nerit::DisposalService::Shared().Drain();
    return status;
}
