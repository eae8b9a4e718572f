/*
 * Renders each picture of the user guide by driving the window's own commands and grabbing what
 * they show, saving each one as a PNG file in out_. RenderAll chains the steps with &&, so the
 * first step that returns false stops all the later ones. Commands that block on a popup or modal
 * dialog go through GrabWhileOpen, with a ready step that fills fields or waits for content and,
 * where needed, a close step. Progress dialogs run HoldHalfway, which reports progress and then
 * spins until PressCancel clicks Cancel. BurnDialog points NERITISO_EMULATED_DRIVES at a blank
 * disc of its own and restores the old value once both of its grabs are done.
 */
#include "app/guide_pictures.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/open_widget_grab.h"
#include "app/scratch_home.h"
#include "core/job.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_object.h"
#include "drive/emulated_disc_factory.h"
#include "ui/cdrom_progress_form.h"
#include "ui/convert_progress_form.h"
#include "ui/edit_actions.h"
#include "ui/edit_commands.h"
#include "ui/extract_notify_form.h"
#include "ui/iso_browser.h"
#include "ui/iso_burn_cd_form.h"
#include "ui/iso_list_model.h"
#include "ui/iso_maker_form.h"
#include "ui/make_from_cdrom_form.h"

namespace nerit::app {

namespace {

// A menu that popup() shows without waiting: shown where the window starts, pictured, hidden.
QPixmap GrabMenu(QMenu& menu, const QWidget& window) {
    // popup() returns at once, unlike exec(), so the menu has to be waited for before it can be
    // grabbed; it is placed at the window's top-left corner, mapped to screen coordinates.
    menu.popup(window.mapToGlobal(QPoint(0, 0)));
    WaitUntil([&menu] { return menu.isVisible(); });
    const QPixmap picture = menu.grab();
    menu.hide();
    return picture;
}

// "About" becomes "menu-about.png".
QString MenuPictureName(const QString& title) {
    // Lowering comes before removing '&': "&About" becomes "&about", then "about", then
    // "menu-about.png".
    QString name = title.toLower();
    name.remove('&');
    return QStringLiteral("menu-%1.png").arg(name);
}

// A job that reports being two fifths through entry, and through the whole job, then waits
// for Cancel: a progress dialog caught halfway.
Outcome HoldHalfway(const Job& job, const NeritISONodeObject* entry) {
    // The entry's bytes are multiplied before dividing so integer division keeps precision: a
    // 1000-byte file reports 1000 * 2 / 5 = 400 bytes done, matching the 2-of-5 units.
    constexpr std::uint64_t kTotal = 5;
    constexpr std::uint64_t kDone = 2;
    job.Report({JobProgress::Kind::kUnits, kDone, kTotal});
    if (entry != nullptr) {
        job.Report({JobProgress::Kind::kEntry, 0, 0, entry, entry->Size() * kDone / kTotal});
    }
    // The request comes from the dialog's Cancel button, which PressCancel clicks as
    // GrabWhileOpen's close step; returning kCancelled then lets Run return.
    while (!job.CancelRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ResultCode::kCancelled;
}

// The first file the list shows, for the extraction's progress to name.
const NeritISONodeObject* FirstListedFile(const ui::ISOBrowser& browser) {
    // Directories are skipped; an empty list, or one holding only folders, gives nullptr, and
    // HoldHalfway then reports units alone.
    for (int row = 0; row < browser.Model().rowCount(); ++row) {
        const NeritISONodeObject* entry = browser.Model().NodeAt(row);
        if (entry != nullptr && !entry->IsDirectory()) {
            return entry;
        }
    }
    return nullptr;
}

// This is the ready step for the progress dialogs: it holds once the 2-of-5 report has reached the
// bar, and it is false while no bar of that name exists.
bool GaugeMoved(QWidget& dialog) {
    const auto* gauge = dialog.findChild<QProgressBar*>(QStringLiteral("ExtractProgressBar"));
    return gauge != nullptr && gauge->value() > gauge->minimum();
}

void PressCancel(QWidget& dialog) {
    // Clicking Cancel, rather than rejecting the dialog, lets the running job see the request and
    // end.
    if (auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("CancelBitBtn"))) {
        cancel->click();
    }
}

// A folder chooser shows its folders once its model has read them.
bool ChooserListed(QWidget& dialog) {
    // This holds once the chooser's view has at least one row under its root index, meaning the
    // file system model has read the folder.
    const auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    return list != nullptr && list->model()->rowCount(list->rootIndex()) > 0;
}

}  // namespace

GuidePictures::GuidePictures(ui::TISOMakerForm& window, const ScratchHome& home, const QDir& out)
    : window_(window), home_(home), out_(out) {}

bool GuidePictures::RenderAll() {
    // Each picture is attempted only if every one before it was saved.
    return Save(QStringLiteral("screenshot.png"), window_.grab()) && Menus() && Popups() &&
           ExplorerPopup() && ExtractDialog() && ConvertorDialog() && AboutBox() &&
           ProgressDialogs() && CdromDialogs() && BurnDialog() && ClashMessage();
}

bool GuidePictures::Save(const QString& name, const QPixmap& picture) const {
    const QString path = out_.filePath(name);
    // GrabWhileOpen gives a null picture when nothing came up ready before its deadline.
    if (picture.isNull()) {
        std::fprintf(stderr, "nothing to picture for %s\n", qPrintable(name));
        return false;
    }
    if (!picture.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool GuidePictures::Menus() {
    // Menu bar entries without a submenu are skipped; the first submenu whose picture fails ends
    // the loop.
    for (QAction* entry : window_.menuBar()->actions()) {
        if (QMenu* menu = entry->menu();
            menu != nullptr && !Save(MenuPictureName(entry->text()), GrabMenu(*menu, window_))) {
            return false;
        }
    }
    return true;
}

bool GuidePictures::Popups() {
    return Save(QStringLiteral("popup-list.png"),
                GrabMenu(window_.EditEntries().ListPopup(), window_)) &&
           Save(QStringLiteral("popup-tree.png"),
                GrabMenu(window_.EditEntries().TreePopup(), window_));
}

bool GuidePictures::ExplorerPopup() {
    auto* list = window_.findChild<QTreeView*>(QStringLiteral("ExploreShellList"));
    // Emitting the signal directly runs whatever slot the window connected, as a right click at
    // (40, 40) would, and the menu that slot opens is grabbed.
    return list != nullptr && Save(QStringLiteral("explorer-popup.png"), GrabWhileOpen([list] {
                                       emit list->customContextMenuRequested(QPoint(40, 40));
                                   }));
}

bool GuidePictures::ExtractDialog() {
    return Save(QStringLiteral("extract-dialog.png"),
                GrabWhileOpen([this] { window_.Extraction().Extract(); }, {ChooserListed, {}}));
}

bool GuidePictures::ConvertorDialog() {
    const QDir home(home_.Home());
    // If either field is missing, the ready step stays false, so GrabWhileOpen keeps polling until
    // its deadline and then closes the dialog without a picture, which makes Save fail.
    const auto fill = [&home](QWidget& dialog) {
        auto* source = dialog.findChild<QLineEdit*>(QStringLiteral("SrcFileEdit"));
        auto* output = dialog.findChild<QComboBox*>(QStringLiteral("DstFileEdit"));
        if (source == nullptr || output == nullptr) {
            return false;
        }
        source->setText(home.filePath(QStringLiteral("holiday.iso")));
        output->setEditText(home.filePath(QStringLiteral("holiday.bin")));
        return true;
    };
    return Save(QStringLiteral("convertor-dialog.png"),
                GrabWhileOpen([this] { window_.Conversions().IsoToBin(); }, {fill, {}}));
}

bool GuidePictures::AboutBox() {
    QAction* about = nullptr;
    // Every command of every menu is checked; if several are titled exactly "About", the last one
    // found wins.
    for (QAction* entry : window_.menuBar()->actions()) {
        for (QAction* command :
             entry->menu() != nullptr ? entry->menu()->actions() : QList<QAction*>()) {
            if (command->text() == QStringLiteral("About")) {
                about = command;
            }
        }
    }
    return about != nullptr &&
           Save(QStringLiteral("about.png"), GrabWhileOpen([about] { about->trigger(); }));
}

bool GuidePictures::ProgressDialogs() {
    const NeritISONodeObject* entry = FirstListedFile(window_.Browser());
    // Ready only when the dialog names a file and its gauge has moved; with no file in the list,
    // the name label stays empty, so this never holds.
    const auto named = [](QWidget& dialog) {
        const auto* name = dialog.findChild<QLabel*>(QStringLiteral("NameLabel"));
        return name != nullptr && !name->text().isEmpty() && GaugeMoved(dialog);
    };
    ui::TISOExtractNotifyForm extracting(&window_);
    ui::TISOConvertProgressForm converting(&window_);
    // Both dialogs run the same hold job; Run blocks until that job returns, which happens after
    // PressCancel.
    const auto hold = [entry](const Job& job) { return HoldHalfway(job, entry); };
    return Save(QStringLiteral("extract-progress.png"),
                GrabWhileOpen([&] { extracting.Run(hold); }, {named, PressCancel})) &&
           Save(QStringLiteral("convert-progress.png"),
                GrabWhileOpen([&] { converting.Run(hold); }, {GaugeMoved, PressCancel}));
}

// The choice of drive and output, with the drives the drive layer finds (the guide's renderer
// names an emulated one), then the progress of a read caught halfway.
bool GuidePictures::CdromDialogs() {
    const QDir home(home_.Home());
    const auto fill = [&home](QWidget& dialog) {
        auto* output = dialog.findChild<QLineEdit*>(QStringLiteral("ISONameEdit"));
        if (output == nullptr) {
            return false;
        }
        output->setText(home.filePath(QStringLiteral("holiday copy.iso")));
        return true;
    };
    if (!Save(QStringLiteral("cdrom-dialog.png"),
              GrabWhileOpen([this] { window_.CdImages().MakeISOfromCDROM1Click(); }, {fill, {}}))) {
        return false;
    }
    const ui::TISOMakeFromCDRomForm choice(window_.Prompts());
    ui::TISOCDRomProgressForm reading(choice, &window_);
    // No entry is passed, so the read's dialog gets only the 2-of-5 units report.
    const auto hold = [](const Job& job) { return HoldHalfway(job, nullptr); };
    return Save(QStringLiteral("cdrom-progress.png"),
                GrabWhileOpen([&] { reading.Run(hold); }, {GaugeMoved, PressCancel}));
}

// The burn dialog with the window's image and the first speed chosen, before and after a burn
// onto a blank CD-R in an emulated writer of its own, made and removed here: the guide shows
// it whatever drives the renderer's environment names.
bool GuidePictures::BurnDialog() {
    // The folder and the disc file in it are removed when this function returns.
    const QTemporaryDir scratch;
    const std::string disc = scratch.filePath(QStringLiteral("blank.disc")).toStdString();
    drive::EmulatedDiscRecipe recipe;
    recipe.kind = drive::EmulatedDiscKind::kCdR;
    std::string error;
    if (!scratch.isValid() || !drive::MakeEmulatedDisc(disc, recipe, error)) {
        std::fprintf(stderr, "no blank disc for the burn dialog: %s\n", error.c_str());
        return false;
    }
    // On the early return above, the variable has not been touched yet; from here on its old value
    // is put back after both grabs, whether or not they succeeded.
    const QByteArray drives = qgetenv("NERITISO_EMULATED_DRIVES");
    qputenv("NERITISO_EMULATED_DRIVES", QByteArray::fromStdString(disc));
    const QString image = QString::fromStdString(window_.Document().FileName());
    const auto fill = [&image](QWidget& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("ISONameEdit"));
        auto* speeds = dialog.findChild<QComboBox*>(QStringLiteral("SpeedComboBox"));
        if (name == nullptr || speeds == nullptr || speeds->count() == 0) {
            return false;
        }
        name->setText(image);
        speeds->setCurrentIndex(0);
        return true;
    };
    // Starts the burn at the first look, and is ready once it has ended.
    const auto burned = [&fill, started = false](QWidget& dialog) mutable {
        auto* form = qobject_cast<ui::TISOBurnCDForm*>(&dialog);
        if (form == nullptr || (!started && !fill(dialog))) {
            return false;
        }
        if (!std::exchange(started, true)) {
            if (auto* burn = dialog.findChild<QPushButton*>(QStringLiteral("BurnBitBtn"))) {
                burn->click();
            }
            return false;
        }
        return !form->WorkerRunning();
    };
    const auto open = [this] { window_.Burning().BurnCDfromISOClick(); };
    // The same command opens the dialog twice: first only filled in, then through a whole burn.
    const bool made = Save(QStringLiteral("burn-dialog.png"), GrabWhileOpen(open, {fill, {}})) &&
                      Save(QStringLiteral("burn-done.png"), GrabWhileOpen(open, {burned, {}}));
    qputenv("NERITISO_EMULATED_DRIVES", drives);
    return made;
}

// A file the image's folder holds already: added once (a message, should the image have one
// of that name, is closed unseen), then again.
bool GuidePictures::ClashMessage() {
    const QString file = QDir(home_.Home()).filePath(QStringLiteral("shopping list.txt"));
    const auto add = [this, &file] { window_.Edits().AddPaths({file}); };
    // This first add puts the file into the image; its picture is dropped. If the add opens
    // nothing, open() returns at once and the picture is simply null.
    GrabWhileOpen(add);
    return Save(QStringLiteral("error-clash.png"), GrabWhileOpen(add));
}

}  // namespace nerit::app
