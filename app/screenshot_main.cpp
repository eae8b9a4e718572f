// neritiso-screenshot IMAGE OUTDIR [FOLDER]: renders every picture of the user guide into
// OUTDIR: the editor's window with IMAGE open, the list showing FOLDER sorted by size (largest
// first) with its first two entries selected, then the menus and dialogs (see GuidePictures).
// The explorer pane and the folder choosers show a scratch home folder made here, never the
// machine's own folders. Runs without a display (QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTreeView>
#include <cstdio>

#include "app/guide_pictures.h"
#include "app/open_widget_grab.h"
#include "app/scratch_home.h"
#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "drive/drive_layer.h"
#include "ui/dialog_prompts.h"
#include "ui/iso_browser.h"
#include "ui/iso_maker_form.h"

namespace {

void SelectFirstRows(QTableView& list, int rows) {
    const QAbstractItemModel& model = *list.model();
    for (int row = 0; row < std::min(rows, model.rowCount()); ++row) {
        list.selectionModel()->select(model.index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The explorer's folder tree starts at the scratch folder rather than at /, whose /tmp would
// show the other folders there; its list waits until the home folder is read.
bool ShowScratchInExplorer(const nerit::ui::TISOMakerForm& window,
                           const nerit::app::ScratchHome& home) {
    auto* tree = window.findChild<QTreeView*>(QStringLiteral("ExploreShellTree"));
    auto* list = window.findChild<QTreeView*>(QStringLiteral("ExploreShellList"));
    auto* folders = tree != nullptr ? qobject_cast<QSortFilterProxyModel*>(tree->model()) : nullptr;
    auto* files =
        folders != nullptr ? qobject_cast<QFileSystemModel*>(folders->sourceModel()) : nullptr;
    if (files == nullptr || list == nullptr) {
        return false;
    }
    tree->setRootIndex(folders->mapFromSource(files->index(home.Root())));
    return nerit::app::WaitUntil([list] {
        return list->model()->rowCount(list->rootIndex()) == nerit::app::ScratchHome::EntryCount();
    });
}

int Render(const QStringList& arguments) {
    const nerit::app::ScratchHome home;
    if (!home.Valid()) {
        std::fprintf(stderr, "cannot make a scratch folder\n");
        return 1;
    }
    // Before the window: the explorer pane and the folder choosers open at the home folder.
    qputenv("HOME", home.Home().toLocal8Bit());
    // The Reopen list of a real session stays untouched.
    QSettings settings(QDir(home.Root()).filePath(QStringLiteral("settings.ini")),
                       QSettings::IniFormat);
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
    SelectFirstRows(*window.findChild<QTableView*>(QStringLiteral("ISOListView")), 2);
    if (!ShowScratchInExplorer(window, home)) {
        std::fprintf(stderr, "the explorer pane did not show %s\n", qPrintable(home.Home()));
        return 1;
    }
    QApplication::processEvents();
    return nerit::app::GuidePictures(window, home, QDir(arguments[1])).RenderAll() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program starts: the burn dialog's picture asks its emulated writer commands.
    nerit::drive::StartDriveLayer();
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: neritiso-screenshot IMAGE OUTDIR [FOLDER]\n");
        return 64;
    }
    const int status = Render(arguments);
    nerit::DisposalService::Shared().Drain();
    return status;
}
