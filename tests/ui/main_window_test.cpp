// The main window as a user drives it: the title's modified mark, the capacity display, the
// Reopen list kept in the settings, the close query, Save and Save As, the command line and
// the boot image commands, and its views following edits of the document. Questions and file
// choosers are answered by FakePrompts.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/result_code.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/window_fixture.h"
#include "ui/iso_browser.h"
#include "ui/iso_maker_form.h"

namespace nerit::ui {

using test::FakePrompts;

namespace {

// Title of a window whose document has no file name yet; the tests expect a single '*' appended
// once the document has been changed.
const QString kUntitled = QStringLiteral("Nerit ISO Maker - New image file");

// Opening the stream creates the file, or empties it if it exists, and resize_file then extends it
// with zero bytes to the exact size. For example, 1474560 gives a file of that many zero bytes
// whose content never needs writing.
void MakeFile(const std::string& path, std::uintmax_t size) {
    std::ofstream{path};
    std::filesystem::resize_file(path, size);
}

// Returns the first action anywhere under the window whose text matches exactly, trailing " ..."
// included, or nullptr when none does; findChildren searches the whole object tree.
QAction* ActionNamed(const QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Converts the document's 2048-byte sectors to whole MiB, rounding down. The count is widened to
// 64 bits before the multiply. For example, 2200000 sectors is 4,505,600,000 bytes, which would
// not fit in 32 bits, and gives 4296.875, shown as 4296.
QString CapacityText(const NeritISOControl& document) {
    return QStringLiteral("Total Size: %1M")
        .arg(std::uint64_t{document.UsedSectors()} * 2048 / (1024 * 1024));
}

// Column 0 texts of the direct children of parent, in row order; with the default parent that is
// the model's top level.
QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        names << model.index(row, 0, parent).data().toString();
    }
    return names;
}

// Texts of the entries of every menu titled "Reopen", in menu order; empty when no such menu
// exists.
QStringList ReopenEntries(const QWidget& window) {
    QStringList names;
    for (const QMenu* menu : window.findChildren<QMenu*>()) {
        if (menu->title() == QStringLiteral("Reopen")) {
            for (const QAction* entry : menu->actions()) {
                names << entry->text();
            }
        }
    }
    return names;
}

}  // namespace

// Each test function gets a new window: QtTest calls init before and cleanup after every private
// slot, once per data row.
class MainWindowTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    // Every test calls Start itself, so a test can fill the settings before the window reads them.
    void init() { SetUpWindow(); }
    void cleanup() { TearDownWindow(); }

    // A change puts one '*' on the title, and later changes or capacity updates never add a second
    // one. Updating the capacity of an unchanged document leaves the title alone.
    void titleGetsOneStarAfterTheFirstChange() {
        Start();
        QCOMPARE(window_->windowTitle(), kUntitled);
        window_->UpdateCapacity();
        QCOMPARE(window_->windowTitle(), kUntitled);
        MakeFile(Path("a.txt"), 10);
        QCOMPARE(window_->Document().Root()->AddFromDisk(Path("a.txt")).result,
                 ResultCode::kSuccess);
        // The document's notice reaches the title once the window's thread takes it.
        QTRY_COMPARE_WITH_TIMEOUT(window_->windowTitle(), kUntitled + '*', 2000);
        MakeFile(Path("b.txt"), 10);
        QCOMPARE(window_->Document().Root()->AddFromDisk(Path("b.txt")).result,
                 ResultCode::kSuccess);
        window_->UpdateCapacity();
        // Runs the event loop long enough for any queued notice from the second add to reach the
        // title before the check.
        QTest::qWait(700);
        QCOMPARE(window_->windowTitle(), kUntitled + '*');
    }

    // The gauge's maximum is 360000 sectors. The label is sectors × 2048 / 1048576, rounded down:
    // 359999 and 360000 both give 703 (703.12), 400000 gives 781.25 → 781, and 2200000 gives 4296.
    // The first two rows share a label and differ only in whether the gauge is full.
    void capacityGaugeFillsAt360000Sectors_data() {
        QTest::addColumn<quint64>("sectors");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("full");
        QTest::newRow("one short") << quint64{359999} << "Total Size: 703M" << false;
        QTest::newRow("exactly full") << quint64{360000} << "Total Size: 703M" << true;
        QTest::newRow("past full") << quint64{400000} << "Total Size: 781M" << true;
        QTest::newRow("past 4 GiB") << quint64{2200000} << "Total Size: 4296M" << true;
    }
    void capacityGaugeFillsAt360000Sectors() {
        QFETCH(quint64, sectors);
        QFETCH(QString, label);
        QFETCH(bool, full);
        Start();
        // Files stay below 4 GiB, so a large total takes several.
        constexpr std::uint64_t kPiece = 1000000;
        // Adds files until the document reaches the requested count. Each file is as many sectors
        // as are still missing, but at most kPiece (2,048,000,000 bytes). Any sectors the empty
        // document already uses count toward the total. For 2200000 the loop adds two full pieces
        // and then the remainder.
        for (int piece = 0; window_->Document().UsedSectors() < sectors; ++piece) {
            const std::uint64_t missing = sectors - window_->Document().UsedSectors();
            const std::string name = Path("big") + std::to_string(piece);
            // The piece number keeps the names distinct, so no earlier file is overwritten. A size
            // that is a whole number of sectors lets the total land exactly on the target.
            MakeFile(name, std::min(missing, kPiece) * 2048);
            QCOMPARE(window_->Document().Root()->AddFromDisk(name).result, ResultCode::kSuccess);
        }
        QCOMPARE(window_->Document().UsedSectors(), sectors);
        window_->UpdateCapacity();
        QCOMPARE(window_->findChild<QLabel*>("CapacityLabel")->text(), label);
        const auto* gauge = window_->findChild<QProgressBar*>("CapacityGauge");
        // At or past 360000 the gauge is expected to sit at its maximum, not past it; below that
        // it is not full.
        QCOMPARE(gauge->value() == gauge->maximum(), full);
        QCOMPARE(gauge->maximum(), 360000);
    }

    // Key 3 is absent, so the list read at start ends at key 2, and key 4 is never shown. The menu
    // lists the highest key first.
    void reopenListStopsAtTheFirstMissingValue() {
        for (const char* key : {"0", "1", "2", "4"}) {
            settings_->setValue(QStringLiteral("Reopen/%1").arg(key),
                                QStringLiteral("/images/%1.iso").arg(key));
        }
        Start();
        QCOMPARE(ReopenEntries(*window_),
                 QStringList({"/images/2.iso", "/images/1.iso", "/images/0.iso"}));
        // Destroying the window writes the list back. Key 4 does not survive that write, and key 2
        // is kept as it was.
        window_.reset();
        settings_->sync();
        QCOMPARE(settings_->value("Reopen/2").toString(), "/images/2.iso");
        QVERIFY(!settings_->contains("Reopen/4"));
    }

    // Ten stored entries fill the list, so opening an eleventh image drops the oldest,
    // /images/0.iso. Opening the same image again adds a second entry rather than moving the
    // first, so /images/1.iso drops too. In storage, key 0 holds the oldest remaining entry and
    // key 9 the newest.
    void eleventhImageDropsTheOldestAndOpeningTwiceListsTwice() {
        for (int i = 0; i < 10; ++i) {
            settings_->setValue(QStringLiteral("Reopen/%1").arg(i),
                                QStringLiteral("/images/%1.iso").arg(i));
        }
        const QString image = MakeImage("eleventh.iso");
        Start();
        // One file name for each of the two Open commands below.
        prompts_->files = {image, image};
        window_->Commands().Open();
        QCOMPARE(window_->windowTitle(), "Nerit ISO Maker - " + image);
        QStringList expected = {image};
        for (int i = 9; i >= 1; --i) {
            expected << QStringLiteral("/images/%1.iso").arg(i);
        }
        QCOMPARE(ReopenEntries(*window_), expected);
        window_->Commands().Open();
        QCOMPARE(ReopenEntries(*window_).mid(0, 2), QStringList({image, image}));
        QCOMPARE(ReopenEntries(*window_).size(), 10);
        window_.reset();
        settings_->sync();
        QCOMPARE(settings_->value("Reopen/0").toString(), "/images/2.iso");
        QCOMPARE(settings_->value("Reopen/9").toString(), image);
    }

    // The file never exists. Triggering its entry reports one error and leaves the window
    // untitled, but the entry stays in the list.
    void reopenOfAMissingFileShowsItsMessageAndKeepsTheEntry() {
        settings_->setValue("Reopen/0", File("gone.iso"));
        Start();
        // Keeps the last menu titled "Reopen", if there are several.
        const QMenu* reopen = nullptr;
        for (const QMenu* menu : window_->findChildren<QMenu*>()) {
            if (menu->title() == "Reopen") {
                reopen = menu;
            }
        }
        QVERIFY(reopen != nullptr);
        reopen->actions().constFirst()->trigger();
        QCOMPARE(prompts_->errors.size(), 1);
        QCOMPARE(window_->windowTitle(), kUntitled);
        QCOMPARE(ReopenEntries(*window_), QStringList({File("gone.iso")}));
    }

    // The answers are stored as ints and cast back to Answer when queued. Yes leads to a file
    // chooser that gets no name, so nothing is saved and the window stays; No drops the changes
    // and closes; Cancel keeps the window.
    void closeQueryAnswers_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes, then cancel the file chooser")
            << QList<int>{int(Answer::kYes)} << false;
        QTest::newRow("no") << QList<int>{int(Answer::kNo)} << true;
        QTest::newRow("cancel") << QList<int>{int(Answer::kCancel)} << false;
    }
    void closeQueryAnswers() {
        QFETCH(QList<int>, answers);
        QFETCH(bool, closed);
        Start();
        // The window is shown so that isVisible afterwards tells whether close really hid it.
        window_->show();
        Modify();
        for (const int answer : answers) {
            prompts_->answers.push_back(static_cast<Answer>(answer));
        }
        QCOMPARE(window_->close(), closed);
        QCOMPARE(window_->isVisible(), !closed);
        // Exactly one question is asked; an untitled document is called "new image file" in it.
        QCOMPARE(prompts_->questions, QStringList({"Query: Do you want to save new image file?"}));
    }

    // With an opened image, Yes saves over that image without asking for a name. A separate
    // control reading the file back finds the added file.
    void closeQueryNamesTheOpenFileAndSavesItInPlace() {
        const QString image = MakeImage("named.iso");
        Start({image});
        window_->show();
        Modify();
        prompts_->answers = {Answer::kYes};
        QVERIFY(window_->close());
        QCOMPARE(prompts_->questions, QStringList({"Query: Do you want to save " + image + "?"}));
        QVERIFY(prompts_->choosers.isEmpty());
        NeritISOControl saved;
        QCOMPARE(saved.Open(image.toStdString()), ResultCode::kSuccess);
        QVERIFY(saved.Root()->FindChild("extra.txt") != nullptr);
    }

    // Save on an unchanged document opens no chooser, keeps the same document object and leaves
    // the file's modification time untouched.
    void saveWithoutChangesDoesNothing() {
        const QString image = MakeImage("unchanged.iso");
        const auto before = std::filesystem::last_write_time(image.toStdString());
        Start({image});
        // The address shows whether Save replaced the document object.
        const NeritISOControl* held = &window_->Document();
        window_->Commands().Save();
        QVERIFY(prompts_->choosers.isEmpty());
        QCOMPARE(&window_->Document(), held);
        QCOMPARE(std::filesystem::last_write_time(image.toStdString()), before);
    }

    // After Save As the document carries the new name and counts as unchanged, its content stays,
    // and the name heads the title and the Reopen list.
    void saveAsReopensTheSavedFile() {
        Start();
        Modify();
        window_->UpdateCapacity();
        const QString target = File("saved.iso");
        prompts_->files = {target};
        window_->Commands().SaveAs();
        QVERIFY(prompts_->errors.isEmpty());
        QCOMPARE(QString::fromStdString(window_->Document().FileName()), target);
        QVERIFY(!window_->Document().Modified());
        QVERIFY(window_->Document().Root()->FindChild("extra.txt") != nullptr);
        QCOMPARE(window_->windowTitle(), "Nerit ISO Maker - " + target);
        QCOMPARE(ReopenEntries(*window_).value(0), target);
    }

    // A save that keeps part of the image without knowing what it means says so once done.
    void aSaveThatKeepsUnknownBootDataSaysSo() {
        const QString image = MakeImage("data.iso");
        {
            // Opening for both reading and writing keeps the file's length; only its first 28
            // bytes are overwritten with the text.
            std::fstream file(image.toStdString(), std::ios::in | std::ios::out | std::ios::binary);
            file << "boot code of some other kind";
        }
        Start({image});
        Modify();
        const QString target = File("saved.iso");
        prompts_->files = {target};
        window_->Commands().SaveAs();
        QVERIFY(prompts_->errors.isEmpty());
        QCOMPARE(prompts_->notices,
                 QStringList({"Saved: System area: data of an unknown kind was kept as it was"}));
        std::ifstream saved(target.toStdString(), std::ios::binary);
        // 28 is the length of the text written above; the saved image must start with the same
        // bytes.
        std::string start(28, '\0');
        saved.read(start.data(), 28);
        QCOMPARE(QString::fromStdString(start), QStringLiteral("boot code of some other kind"));
    }

    // The ERROR box shows the code's message and, on a second line, what caused it.
    void aFailedSaveShowsItsCauseUnderItsMessage() {
        Start();
        Modify();
        // The document still reads the added file from disk when saving, so deleting it makes the
        // save fail. The error text carries the code's message and, on the next line, the read
        // failure.
        std::filesystem::remove(Path("extra.txt"));
        const QString target = File("never.iso");
        prompts_->files = {target};
        window_->Commands().SaveAs();
        QCOMPARE(prompts_->errors,
                 QStringList({"Can't load the specified file\nCan't read " + File("extra.txt") +
                              ": No such file or directory"}));
        // The failed save leaves no target file, and the document stays marked as changed.
        QVERIFY(!std::filesystem::exists(target.toStdString()));
        QVERIFY(window_->Document().Modified());
    }

    // A 100-byte file is not a readable image. Only the first argument is used as the image. The
    // failure shows one non-empty error, and the window stays untitled with nothing remembered.
    void commandLineImageThatCannotOpenShowsItsError() {
        MakeFile(Path("short.iso"), 100);
        Start({File("short.iso"), "ignored"});
        QCOMPARE(prompts_->errors.size(), 1);
        QVERIFY(!prompts_->errors.constFirst().isEmpty());
        QCOMPARE(window_->windowTitle(), kUntitled);
        QVERIFY(window_->Document().FileName().empty());
        QVERIFY(ReopenEntries(*window_).isEmpty());
    }

    // An image given on the command line opens at start, names the window and becomes the only
    // Reopen entry.
    void commandLineImageOpensAndIsRemembered() {
        const QString image = MakeImage("start.iso");
        Start({image});
        QVERIFY(prompts_->errors.isEmpty());
        QCOMPARE(window_->windowTitle(), "Nerit ISO Maker - " + image);
        QCOMPARE(ReopenEntries(*window_), QStringList({image}));
    }

    // Save Boot is enabled only while a floppy boot image is loaded. Loading a 1474560-byte file
    // enables it and marks the indicator bootable. Clearing disables it again. A 1000-byte file is
    // refused with one error, and New also leaves Save Boot disabled.
    void saveBootImageFollowsTheDocument() {
        Start();
        QAction* saveBoot = ActionNamed(*window_, "Save Boot Image ...");
        QVERIFY(saveBoot != nullptr);
        QVERIFY(!saveBoot->isEnabled());
        MakeFile(Path("floppy.img"), 1474560);
        prompts_->files = {File("floppy.img")};
        window_->LoadBootImage();
        QVERIFY(prompts_->errors.isEmpty());
        QVERIFY(saveBoot->isEnabled());
        QVERIFY(window_->findChild<QLabel*>("BootIndicator")->property("bootable").toBool());
        window_->ClearBootImage();
        QVERIFY(!saveBoot->isEnabled());
        MakeFile(Path("odd.img"), 1000);
        prompts_->files = {File("odd.img")};
        window_->LoadBootImage();
        QCOMPARE(prompts_->errors.size(), 1);
        QVERIFY(!saveBoot->isEnabled());
        window_->Commands().New();
        QVERIFY(!saveBoot->isEnabled());
    }

    // An image that boots without floppy emulation shows as bootable, its entry in the
    // indicator's tooltip; Save Boot stays for floppy images.
    void bootIndicatorShowsEveryCatalogEntry() {
        // A no-emulation boot image: the 4096-byte loader with a load size of 4 virtual 512-byte
        // sectors is what the tooltip's "sectors=4" shows.
        const std::string tree = folder_->File("boot-tree");
        std::filesystem::create_directories(tree);
        std::ofstream(tree + "/loader.bin") << std::string(4096, 'L');
        const std::string image = folder_->File("no-emulation.iso");
        QVERIFY(
            nerit::test::RunCommand("genisoimage -quiet -no-emul-boot -boot-load-size 4 -b "
                                    "loader.bin -c boot.cat -o '" +
                                    image + "' '" + tree + "'"));
        Start({QString::fromStdString(image)});
        QVERIFY(prompts_->errors.isEmpty());
        const auto* indicator = window_->findChild<QLabel*>("BootIndicator");
        QVERIFY(indicator->property("bootable").toBool());
        QVERIFY(indicator->toolTip().startsWith("platform=x86 emulation=none image="));
        QVERIFY(indicator->toolTip().endsWith(" sectors=4"));
        // The image is bootable, yet Save Boot stays off because it is not a floppy image.
        QVERIFY(!ActionNamed(*window_, "Save Boot Image ...")->isEnabled());
        window_->Commands().New();
        QVERIFY(!indicator->property("bootable").toBool());
        QVERIFY(indicator->toolTip().isEmpty());
    }

    // Both views' models are checked by the model tester through every kind of edit, among them
    // the removal of a folder of 100,000 nodes that is disposed of in the background.
    void viewsFollowEditsUnderTheModelTester() {
        Start();
        NeritISOControl& document = window_->Document();
        NeritISONodeTree& root = *document.Root();
        MakeFile(Path("small.bin"), 10);
        // NewFolder returns a general node pointer; the cast checks that it is a folder before
        // children are added to it.
        auto* big = dynamic_cast<NeritISONodeTree*>(root.NewFolder().node);
        QVERIFY(big != nullptr);
        const NeritISONodeObject* copied = big->AddFromDisk(Path("small.bin")).node;
        QVERIFY(copied != nullptr);
        // Together with the first copy this gives the folder 100,000 children. The indexes
        // divisible by 100 become 999 folders, and the remaining 99,000 are copies of the file.
        for (int i = 1; i < 100000; ++i) {
            QCOMPARE(i % 100 == 0 ? big->NewFolder().result : big->CopyChild(copied).result,
                     ResultCode::kSuccess);
        }
        // A folder with a subfolder, added from disk later, tests an insert that brings its
        // contents along.
        std::filesystem::create_directories(Path("photos/raw"));
        MakeFile(Path("photos/raw/1.cr2"), 70000);
        const auto* treeView = window_->findChild<QTreeView*>("ISOTreeView");
        const auto* listView = window_->findChild<QTableView*>("ISOListView");
        QAbstractItemModel& tree = *treeView->model();
        QAbstractItemModel& list = *listView->model();
        // The testers are attached after the big folder is built, so only the edits below are
        // checked. QtTest reporting turns any model inconsistency into a failure of this test.
        const QAbstractItemModelTester treeTester(
            &tree, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QAbstractItemModelTester listTester(
            &list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The tree's single top row stands for the volume root; its text is the volume name.
        const QModelIndex rootRow = tree.index(0, 0);
        ISOBrowser& browser = window_->Browser();
        QCOMPARE(browser.CurrentDir(), &root);

        // Inserts: a folder, a file, a folder from disk with what it holds.
        QCOMPARE(root.NewFolder().result, ResultCode::kSuccess);
        QCOMPARE(root.AddFromDisk(Path("small.bin")).result, ResultCode::kSuccess);
        QCOMPARE(root.AddFromDisk(Path("photos")).result, ResultCode::kSuccess);
        // The list shows the root's children in insertion order, including files. The tree holds
        // only folders. "New Folder" is the big folder made earlier.
        QCOMPARE(Names(list), QStringList({"New Folder", "New Folder 1", "small.bin", "photos"}));
        QCOMPARE(Names(tree, rootRow), QStringList({"New Folder", "New Folder 1", "photos"}));
        QTRY_COMPARE(window_->windowTitle(), kUntitled + '*');
        QTRY_COMPARE(window_->findChild<QLabel*>("CapacityLabel")->text(), CapacityText(document));

        // A rename shows in both views; sorting moves rows, the tree's folders with them.
        QCOMPARE(root.Children()[1]->Rename("Archive"), ResultCode::kSuccess);
        QCOMPARE(Names(tree, rootRow), QStringList({"New Folder", "Archive", "photos"}));
        QCOMPARE(document.SetVolumeName("HOLIDAY"), ResultCode::kSuccess);
        QCOMPARE(rootRow.data().toString(), "HOLIDAY");
        // Persistent indexes must follow their rows through the sort: photos moves from row 2 to
        // row 0.
        const QPersistentModelIndex photosRow = tree.index(2, 0, rootRow);
        const QPersistentModelIndex smallRow = list.index(2, 0);
        browser.SortByColumn(0);  // by name again: descending
        // Descending by name, with files and folders mixed in the list.
        QCOMPARE(Names(list), QStringList({"small.bin", "photos", "New Folder", "Archive"}));
        QCOMPARE(Names(tree, rootRow), QStringList({"photos", "New Folder", "Archive"}));
        QCOMPARE(photosRow.row(), 0);
        QCOMPARE(photosRow.data().toString(), "photos");
        QCOMPARE(smallRow.data().toString(), "small.bin");

        // The folder shown goes: the tree moves to the folder that held it, which the list then
        // shows.
        QVERIFY(browser.ShowFolderAt("photos/raw"));
        QCOMPARE(Names(list), QStringList({"1.cr2"}));
        const NeritISONodeObject* photos = root.FindChild("photos");
        QCOMPARE(root.RemoveChild(photos), ResultCode::kSuccess);
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(treeView->currentIndex(), rootRow);
        QTRY_COMPARE(browser.CurrentDir(), &root);
        // Shown again, sorted by name.
        QCOMPARE(Names(list), QStringList({"Archive", "New Folder", "small.bin"}));
        QCOMPARE(Names(tree, rootRow), QStringList({"Archive", "New Folder"}));

        // The big folder goes at once; its sectors come back on the disposal thread, and the
        // capacity display follows.
        const std::uint32_t before = document.UsedSectors();
        // The folder leaves both views at once. Its sectors come back only once WaitForDisposals
        // returns, when more than 100,000 must be free again.
        QCOMPARE(root.RemoveChild(big), ResultCode::kSuccess);
        QCOMPARE(Names(list), QStringList({"Archive", "small.bin"}));
        QCOMPARE(Names(tree, rootRow), QStringList({"Archive"}));
        document.WaitForDisposals();
        QVERIFY(document.UsedSectors() + 100000 < before);
        QTRY_COMPARE(window_->findChild<QLabel*>("CapacityLabel")->text(), CapacityText(document));
        // Painting reaches every row the views hold.
        QVERIFY(!window_->grab().isNull());
    }

  private:
    // Adds a 5000-byte file from disk, so the document counts as changed. The file stays on disk
    // because saves read it from there.
    void Modify() {
        MakeFile(Path("extra.txt"), 5000);
        QCOMPARE(window_->Document().Root()->AddFromDisk(Path("extra.txt")).result,
                 ResultCode::kSuccess);
    }

    // A small image made by another tool.
    QString MakeImage(const char* name) const {
        // All images share one source folder holding hello.txt. -J adds Joliet names. qFatal ends
        // the whole test run if genisoimage cannot make the image.
        const std::string tree = folder_->File("tree");
        std::filesystem::create_directories(tree);
        std::ofstream(tree + "/hello.txt") << "hello";
        const std::string image = folder_->File(name);
        if (!nerit::test::RunCommand("genisoimage -quiet -J -o '" + image + "' '" + tree + "'")) {
            qFatal("genisoimage failed");
        }
        return QString::fromStdString(image);
    }
};

}  // namespace nerit::ui

// Builds the application object and runs every private slot; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(nerit::ui::MainWindowTest)
#include "main_window_test.moc"
