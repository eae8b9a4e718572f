// What a desktop user expects of the window beyond its commands: the standard shortcuts and
// the hints of the tool entries, Help saying where the guide is when nothing opens it, a
// capacity label and image list columns that show their whole texts at the first window
// size, an explorer that starts sorted A to Z with folders first, goes to the folder typed,
// shows the size a growing file has now and shows file icons without a desktop icon theme;
// and the program itself: --help and --version without a display, and a stop signal closing
// the window and removing its workspace folder.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/disposal_service.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/window_fixture.h"
#include "ui/desktop_opener.h"
#include "ui/explorer_pane.h"
#include "ui/iso_maker_form.h"
#include "ui/product_links.h"

namespace nerit::ui {

using test::FakePrompts;

namespace {

// First action under the window whose text matches exactly, or nullptr.
QAction* ActionNamed(const QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Finds the menu-bar menu whose title matches once its '&' markers are removed, so "Tools" matches
// "&Tools". Separators are listed as "-". Titles that match none give an empty list.
QStringList MenuEntries(const QWidget& window, const QString& title) {
    QStringList entries;
    for (const QAction* menu : window.findChild<QMenuBar*>()->actions()) {
        if (QString(menu->text()).remove('&') == title) {
            for (const QAction* entry : menu->menu()->actions()) {
                entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
            }
        }
    }
    return entries;
}

// The row texts of the explorer's detail list, in order.
QStringList ExplorerRows(const QTreeView& list) {
    QStringList rows;
    // rootIndex is the folder the view shows, so the rows are that folder's entries, not the
    // model's top level.
    const QModelIndex root = list.rootIndex();
    for (int row = 0; row < list.model()->rowCount(root); ++row) {
        rows << list.model()->index(row, 0, root).data().toString();
    }
    return rows;
}

}  // namespace

// Each test function starts on a new untitled window, since init calls Start with no image.
class WindowDesktopTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    void init() {
        SetUpWindow();
        Start();
    }
    void cleanup() { TearDownWindow(); }

    // An empty string means the entry must have no shortcut or no status hint at all.
    void entriesHaveTheirShortcutsAndHints_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("hint");
        QTest::newRow("New") << "New"
                             << "Ctrl+N"
                             << "Create new image file";
        QTest::newRow("Open") << "Open ..."
                              << "Ctrl+O"
                              << "Open image file.";
        QTest::newRow("Save") << "Save"
                              << "Ctrl+S"
                              << "Save the current image file.";
        QTest::newRow("Save As") << "Save As ..."
                                 << "Ctrl+Shift+S"
                                 << "Save as";
        QTest::newRow("Exit") << "Exit"
                              << "Ctrl+Q" << QString();
        QTest::newRow("Help") << "Help"
                              << "F1" << QString();
        QTest::newRow("Make ISO from CDROM")
            << "Make ISO from CDROM" << QString() << "Make CD image file from CDROM.";
        QTest::newRow("Burn CD") << "Burn CD with ISO ..." << QString() << QString();
        QTest::newRow("ISO to BIN")
            << "ISO to BIN ..." << QString() << "Convert ISO file format to BIN";
        QTest::newRow("BIN to ISO")
            << "BIN to ISO ..." << QString() << "Convert BIN file format to ISO.";
        QTest::newRow("Any format") << "Any format convert ..." << QString() << QString();
        QTest::newRow("floppy") << "Make boot image from floppy disk ..." << QString()
                                << "Make boot image file from floppy disk..";
        QTest::newRow("Extract") << "Extract ..." << QString() << "Extract ...";
    }
    void entriesHaveTheirShortcutsAndHints() {
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(QString, hint);
        const QAction* action = ActionNamed(*window_, caption);
        QVERIFY2(action != nullptr, qPrintable(caption));
        // toString gives the portable form, so the expected texts read like "Ctrl+Shift+S".
        QCOMPARE(action->shortcut().toString(), shortcut);
        QCOMPARE(action->statusTip(), hint);
    }

    // Alt and a title's first letter open its menu, as on every desktop.
    void theMenuBarsTitlesHaveTheirMnemonics() {
        // The raw texts still hold the '&' that marks each mnemonic letter.
        QStringList titles;
        for (const QAction* menu : window_->findChild<QMenuBar*>()->actions()) {
            titles << menu->text();
        }
        QCOMPARE(titles, (QStringList{"&File", "&Tools", "&View", "&About"}));
    }

    void toolsMenuHoldsTheConversionsAndTheDriveCommands() {
        QCOMPARE(
            MenuEntries(*window_, QStringLiteral("Tools")),
            (QStringList{"Make ISO from CDROM", "Burn CD with ISO ...", "-", "ISO to BIN ...",
                         "BIN to ISO ...", "Any format convert ...", "-", "Load Boot Image ...",
                         "Save Boot Image ...", "Clear Boot Image", "-",
                         "Make boot image from floppy disk ...", "-", "Save with Rock Ridge"}));
        // Each of the three drive commands must be on the main toolbar and carry an icon.
        const QList<QAction*> toolbar =
            window_->findChild<QToolBar*>(QStringLiteral("MainToolBar"))->actions();
        for (const char* caption : {"Burn CD with ISO ...", "Make ISO from CDROM",
                                    "Make boot image from floppy disk ..."}) {
            const QAction* action = ActionNamed(*window_, caption);
            QVERIFY2(toolbar.contains(action), caption);
            QVERIFY2(!action->icon().isNull(), caption);
        }
        // The burn comes first in the drive commands' group of the toolbar.
        QCOMPARE(toolbar.indexOf(ActionNamed(*window_, "Burn CD with ISO ...")) + 1,
                 toolbar.indexOf(ActionNamed(*window_, "Make ISO from CDROM")));
    }

    // Saves write Rock Ridge until the user turns it off, for every document, and the settings
    // keep the choice for the next start.
    void rockRidgeIsOnUntilTurnedOff() {
        // The action is checkable and starts checked. Turning it off changes the open document and
        // stores false under Save/RockRidge. A new document inherits the off state, and turning it
        // on again applies to that new document.
        QAction* action = ActionNamed(*window_, "Save with Rock Ridge");
        QVERIFY(action->isCheckable());
        QVERIFY(action->isChecked());
        QVERIFY(window_->Document().WritesRockRidge());
        action->trigger();
        QVERIFY(!window_->Document().WritesRockRidge());
        QCOMPARE(settings_->value(QStringLiteral("Save/RockRidge")).toBool(), false);
        ActionNamed(*window_, "New")->trigger();
        QVERIFY(!window_->Document().WritesRockRidge());
        action->trigger();
        QVERIFY(window_->Document().WritesRockRidge());
    }

    void helpWithoutALauncherSaysWhereTheGuideIs() {
        // PATH points at a folder that does not exist, so no opener program can be found. It is
        // restored before the checks. Both Help and the home page entry report the no-launcher
        // text, and the first names the guide's path.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", folder_->File("no-programs-here").c_str());
        ActionNamed(*window_, "Help")->trigger();
        ActionNamed(*window_, "NeritISO Home Page")->trigger();
        qputenv("PATH", path);
        QCOMPARE(prompts_->errors,
                 (QStringList{NoLauncherText(QUrl::fromLocalFile(UserGuidePath())),
                              NoLauncherText(HomePageUrl())}));
        QVERIFY(prompts_->errors[0].contains(UserGuidePath()));
    }

    // A sparse 750 MB file added from disk: the label shows "Total Size: 750M" whole.
    void capacityLabelShowsItsWholeText() {
        // 750 << 20 is 786,432,000 bytes, 384,000 sectors, which the label shows as 750M. The
        // window is shown and exposed first so the layout has real widths; processEvents lets it
        // lay out again for the new text.
        const std::string big = folder_->File("big.bin");
        std::ofstream{big};
        std::filesystem::resize_file(big, std::uintmax_t{750} << 20);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        QCOMPARE(window_->Document().Root()->AddFromDisk(big).result, ResultCode::kSuccess);
        auto* label = window_->findChild<QLabel*>(QStringLiteral("CapacityLabel"));
        QTRY_COMPARE(label->text(), QStringLiteral("Total Size: 750M"));
        QApplication::processEvents();
        QVERIFY2(
            label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()),
            qPrintable(QString::number(label->width())));
    }

    // Column 3 must end inside the viewport, so no horizontal scrolling is needed at the first
    // size. It must also be wider than a date and time string, and column 0 at least 60 pixels.
    void imageListColumnsFitTheFirstWindowSize() {
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* list = window_->findChild<QTableView*>(QStringLiteral("ISOListView"));
        const QHeaderView& header = *list->horizontalHeader();
        const int end = header.sectionViewportPosition(3) + header.sectionSize(3);
        QVERIFY2(end <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(end).arg(list->viewport()->width())));
        QVERIFY(header.sectionSize(3) >
                list->fontMetrics().horizontalAdvance(QStringLiteral("2024-12-31 23:59:59")));
        QVERIFY(header.sectionSize(0) >= 60);
    }

    void explorerStartsSortedFromAToZWithFoldersFirst() {
        const std::string place = folder_->File("place");
        for (const char* name : {"b.txt", "A.txt", "c.txt"}) {
            // Append mode creates each file without truncating; the single letters are written
            // below.
            std::ofstream(place + "/" + name, std::ios::app);
        }
        std::filesystem::create_directories(place + "/zeta");
        std::filesystem::create_directories(place + "/Alpha");
        std::ofstream(place + "/b.txt") << "b";
        std::ofstream(place + "/A.txt") << "a";
        std::ofstream(place + "/c.txt") << "c";
        // The listing may arrive after GoTo returns, so the check retries. Folders must come
        // before files, each group in ascending name order.
        window_->Explorer().GoTo(QString::fromStdString(place));
        auto* list = window_->findChild<QTreeView*>(QStringLiteral("ExploreShellList"));
        QCOMPARE(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        QTRY_COMPARE(ExplorerRows(*list),
                     (QStringList{"Alpha", "zeta", "A.txt", "b.txt", "c.txt"}));
    }

    // Once "/place/x/home" was shown, typing "/place/x" and Enter goes to "/place/x".
    void pathBoxGoesToTheFolderTyped() {
        // The earlier visit to x/home gives the box an entry that begins with the typed text;
        // Enter must still go to exactly x, and the box must show x.
        const QString x = QString::fromStdString(folder_->File("x"));
        std::filesystem::create_directories(folder_->File("x/home"));
        window_->show();
        window_->Explorer().GoTo(x + "/home");
        window_->Explorer().GoTo(QString::fromStdString(folder_->Path()));
        auto* box = window_->findChild<QComboBox*>(QStringLiteral("ExploreShellCombo"));
        box->lineEdit()->clear();
        box->setFocus();
        QTest::keyClicks(box->lineEdit(), x);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(window_->Explorer().CurrentFolder(), x);
        QCOMPARE(box->currentText(), x);
    }

    void explorerShowsTheSizeAGrowingFileHasNow() {
        const std::string place = folder_->File("grow");
        std::filesystem::create_directories(place);
        std::ofstream(place + "/log.txt") << "x";
        window_->Explorer().GoTo(QString::fromStdString(place));
        auto* list = window_->findChild<QTreeView*>(QStringLiteral("ExploreShellList"));
        QTRY_COMPARE(ExplorerRows(*list), QStringList{"log.txt"});
        const QModelIndex size = list->model()->index(0, 1, list->rootIndex());
        const QString before = size.data().toString();
        // 5 << 20 is 5,242,880 bytes. The size cell, read again with no events processed, must
        // already show it in the system locale's format.
        std::filesystem::resize_file(place + "/log.txt", 5 << 20);
        QCOMPARE(size.data().toString(), QLocale::system().formattedDataSize(5 << 20));
        QVERIFY(before != size.data().toString());
    }

    void explorerShowsFileIcons() {
        const std::string place = folder_->File("icons");
        std::filesystem::create_directories(place + "/folder");
        std::ofstream(place + "/notes.txt") << "x";
        window_->Explorer().GoTo(QString::fromStdString(place));
        auto* list = window_->findChild<QTreeView*>(QStringLiteral("ExploreShellList"));
        QTRY_COMPARE(ExplorerRows(*list), (QStringList{"folder", "notes.txt"}));
        // Both the folder row and the file row must give a non-empty 16×16 pixmap.
        for (int row = 0; row < 2; ++row) {
            const auto icon = list->model()
                                  ->index(row, 0, list->rootIndex())
                                  .data(Qt::DecorationRole)
                                  .value<QIcon>();
            QVERIFY(!icon.pixmap(16, 16).isNull());
        }
    }

    // NERIT_VERSION is a string literal joined to "neritiso " at compile time.
    void helpAndVersionPrintWithoutADisplay_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("start");
        QTest::newRow("--help") << "--help"
                                << "usage: neritiso [IMAGE]";
        QTest::newRow("--version") << "--version"
                                   << "neritiso " NERIT_VERSION;
    }
    void helpAndVersionPrintWithoutADisplay() {
        QFETCH(QString, option);
        QFETCH(QString, start);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A window could not open here: Qt would end the program for want of a display.
        environment.remove(QStringLiteral("DISPLAY"));
        // With no display variables and xcb forced, opening a window would fail, so a zero exit
        // and the expected output show the option is answered first.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NERIT_WINDOW_PROGRAM), {option});
        // 30 seconds for the program to finish on its own.
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(program.readAllStandardOutput().startsWith(start.toUtf8()), qPrintable(option));
    }

    void stopSignalClosesTheWindowAndRemovesTheWorkspace_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void stopSignalClosesTheWindowAndRemovesTheWorkspace() {
        QFETCH(int, signal);
        // Workspace folders are made under TMPDIR, so a fresh folder lets them be counted. HOME
        // and XDG_RUNTIME_DIR point into the test folder, and the offscreen platform needs no
        // display.
        const std::string temporary = folder_->File("tmp");
        std::filesystem::create_directories(temporary);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QString::fromStdString(temporary));
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(folder_->Path()));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString(folder_->Path()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NERIT_WINDOW_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        // One workspace folder shows the program has started up; only then is the signal sent.
        QTRY_VERIFY_WITH_TIMEOUT(WorkspaceFolders(temporary) == 1, 30000);
        ::kill(static_cast<pid_t>(program.processId()), signal);
        // The signal must lead to a normal exit with code 0 and the workspace folder removed.
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(WorkspaceFolders(temporary), 0);
    }

  private:
    // Counts the entries directly in the folder whose names start with "NeritISO_"; subfolders are
    // not searched.
    static int WorkspaceFolders(const std::string& folder) {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            count += entry.path().filename().string().starts_with("NeritISO_") ? 1 : 0;
        }
        return count;
    }
};

}  // namespace nerit::ui

// Builds the application object and runs every private slot; the moc include is needed for the
// Q_OBJECT class defined in this .cpp.
QTEST_MAIN(nerit::ui::WindowDesktopTest)
#include "window_desktop_test.moc"
