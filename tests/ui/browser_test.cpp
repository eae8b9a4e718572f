// The image views: the tree of folders, the sorted list of a folder's entries, and the
// summaries they give the status bar.
#include <fcntl.h>
#include <sys/stat.h>

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeDatabase>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/temp_dir.h"
#include "ui/entry_sorter.h"
#include "ui/format_with_commas.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"
#include "ui/type_names.h"

namespace nerit::ui {
namespace {

void MakeFile(const std::string& path, std::uintmax_t size, int year) {
    // Creating an empty file and resizing it gives the wanted size without writing any bytes, so
    // even the 3 GiB entry needs no data written.
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, size);
    // Mid-year, so no time zone moves it into another year.
    const auto when = std::chrono::sys_days(std::chrono::year(year) / 6 / 15);
    // The access time (first) and the modification time (second) are both set to that day, at
    // whole seconds.
    const timespec times[2] = {
        {std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(), 0},
        {std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count(), 0}};
    // On failure QVERIFY returns from this helper only; the test is already marked failed and the
    // caller goes on.
    QVERIFY(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
}

// Returns the column 0 display texts in row order, which is what the tests compare.
QStringList Names(const ISOListModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names << model.data(model.index(row, 0), Qt::DisplayRole).toString();
    }
    return names;
}

}  // namespace

// Qt Test runs init before and cleanup after each private slot, so every test starts from the same
// freshly built, unsorted document.
class BrowserTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        folder_ = std::make_unique<test::TempDir>();
        const std::string root = folder_->Path() + "/";
        std::filesystem::create_directory(root + "zeta");
        std::filesystem::create_directory(root + "Alpha");
        // The three files differ in size and year, and their names mix letter case: apple.txt is
        // 100 bytes from 2001, Banana.iso is 3 GiB from 1999, and cherry.png is 2000 bytes from
        // 2010.
        MakeFile(root + "apple.txt", 100, 2001);
        // 3 << 30 = 3,221,225,472 bytes, which is above what 32 bits can hold.
        MakeFile(root + "Banana.iso", 3ULL << 30, 1999);
        MakeFile(root + "cherry.png", 2000, 2010);
        document_ = std::make_unique<NeritISOControl>();
        QCOMPARE(document_->New(), ResultCode::kSuccess);
        // Entries are added in an order that neither the name sort nor the folders-first rule
        // produces, so any order the list shows comes from the browser.
        for (const char* name : {"apple.txt", "zeta", "Banana.iso", "cherry.png", "Alpha"}) {
            QCOMPARE(document_->Root()->AddFromDisk(root + name).result, ResultCode::kSuccess);
        }
        tree_ = std::make_unique<QTreeView>();
        list_ = std::make_unique<QTableView>();
        browser_ = std::make_unique<ISOBrowser>(*tree_, *list_);
    }
    void cleanup() {
        // The browser was built over the two views, so it is destroyed before them.
        browser_.reset();
        list_.reset();
        tree_.reset();
        document_.reset();
        folder_.reset();
    }

    // The rows cover no comma (0, 999), the first comma (6000), several groups, and the largest
    // quint64.
    void formatsWithCommas_data() {
        QTest::addColumn<quint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64{0} << "0";
        QTest::newRow("three digits") << quint64{999} << "999";
        QTest::newRow("four digits") << quint64{6000} << "6,000";
        QTest::newRow("seven digits") << quint64{1234567} << "1,234,567";
        // 2^64 - 1 takes six commas.
        QTest::newRow("largest") << quint64{18446744073709551615ULL}
                                 << "18,446,744,073,709,551,615";
    }
    void formatsWithCommas() {
        QFETCH(quint64, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(FormatWithCommas(value)), text);
    }

    void showingAFolderPutsFoldersFirstByName() {
        // For the summary checked below, the files give 3,221,225,472 + 100 + 2000 and the two
        // folders add 2 × 2048, for 3,221,231,668. "5 files" counts the folders too.
        QSignalSpy summary(browser_.get(), &ISOBrowser::directorySummaryChanged);
        browser_->FillTree(*document_);
        QCOMPARE(browser_->CurrentDir(), document_->Root());
        QCOMPARE(Names(browser_->Model()),
                 QStringList({"Alpha", "zeta", "apple.txt", "Banana.iso", "cherry.png"}));
        // The sort reorders the folder itself: a saved image lists the entries so.
        QCOMPARE(QString::fromStdString(document_->Root()->Children()[0]->Name()), "Alpha");
        // Folders count with their own size, a sector each.
        QCOMPARE(summary.last().first().toString(), "5 files  3,221,231,668 bytes");
        // The tree shows folders only: one root row whose two children are the two folders.
        QCOMPARE(tree_->model()->rowCount(), 1);
        QCOMPARE(tree_->model()->rowCount(tree_->model()->index(0, 0)), 2);
    }

    // Clicks are applied in order to a freshly filled list, which starts sorted by name ascending.
    // Clicking the sorted column reverses it, and clicking another column sorts ascending. When
    // descending, the folders go last, so the three files fill the first rows.
    void columnClicksSortBothWays_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("files");  // in list order
        QTest::addColumn<bool>("foldersFirst");
        QTest::newRow("name again: descending")
            << QList<int>{0} << QStringList{"cherry.png", "Banana.iso", "apple.txt"} << false;
        QTest::newRow("size: 3 GiB after 100 bytes")
            << QList<int>{1} << QStringList{"apple.txt", "cherry.png", "Banana.iso"} << true;
        QTest::newRow("size twice: reversed")
            << QList<int>{1, 1} << QStringList{"Banana.iso", "cherry.png", "apple.txt"} << false;
        // Ordered by year: Banana.iso 1999, apple.txt 2001, cherry.png 2010.
        QTest::newRow("time") << QList<int>{3}
                              << QStringList{"Banana.iso", "apple.txt", "cherry.png"} << true;
        QTest::newRow("time twice")
            << QList<int>{3, 3} << QStringList{"cherry.png", "apple.txt", "Banana.iso"} << false;
        QTest::newRow("size then name: ascending again")
            << QList<int>{1, 0} << QStringList{"apple.txt", "Banana.iso", "cherry.png"} << true;
    }
    void columnClicksSortBothWays() {
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, files);
        QFETCH(bool, foldersFirst);
        browser_->FillTree(*document_);
        for (const int column : clicks) {
            browser_->SortByColumn(column);
        }
        const QStringList names = Names(browser_->Model());
        // The two folders take the first two rows when ascending and the last two when descending;
        // the files take the other three.
        const QStringList shownFiles = foldersFirst ? names.mid(2) : names.mid(0, 3);
        const QStringList shownFolders = foldersFirst ? names.mid(0, 2) : names.mid(3);
        QCOMPARE(shownFiles, files);
        QVERIFY(shownFolders.contains("Alpha") && shownFolders.contains("zeta"));
        // The header's sort indicator follows the column clicked last.
        QCOMPARE(list_->horizontalHeader()->sortIndicatorSection(), clicks.last());
    }

    void typeColumnFollowsTheTypeNames() {
        browser_->FillTree(*document_);
        for (const bool descending : {false, true}) {
            // Starting from the name sort, the first click on column 2 sorts ascending and the
            // second sorts descending, matching the loop's false-then-true values.
            browser_->SortByColumn(2);
            QCOMPARE(browser_->Sort().descending, descending);
            QStringList types;
            for (int row = 0; row < 5; ++row) {
                types << browser_->Model()
                             .data(browser_->Model().index(row, 2), Qt::DisplayRole)
                             .toString();
            }
            QCOMPARE(types.count("Directory"), 2);
            // "Directory" comes first only when ascending; when descending the folders follow the
            // files.
            QCOMPARE(types.indexOf("Directory") == 0, !descending);
            QStringList fileTypes = types;
            fileTypes.removeAll("Directory");
            // File type names are checked with the same collator the sorter uses, so the expected
            // order is the model's own.
            const QCollator collator = EntryCollator();
            for (int i = 1; i < fileTypes.size(); ++i) {
                const int order = collator.compare(fileTypes[i - 1], fileTypes[i]);
                QVERIFY2(descending ? order >= 0 : order <= 0, qPrintable(fileTypes.join(", ")));
            }
        }
    }

    // A link, a FIFO and a device are typed as what they are, whatever their names say.
    void entriesOtherThanFilesAreTypedByTheirKind() {
        // genisoimage -R records the link and the FIFO with their kinds. Opening the resulting
        // image replaces the document built in init.
        const std::string tree = folder_->Path() + "/special/";
        std::filesystem::create_directory(tree);
        MakeFile(tree + "photo.png", 10, 2020);
        // The link's name and its target's name both end in .png, so only the entry's kind can
        // tell them apart.
        std::filesystem::create_symlink("photo.png", tree + "link.png");
        QCOMPARE(::mkfifo((tree + "pipe.txt").c_str(), 0644), 0);
        const std::string image = folder_->Path() + "/special.iso";
        QVERIFY(test::RunCommand("genisoimage -quiet -R -o " + test::ShellQuote(image) + " " +
                                 test::ShellQuote(tree)));
        QCOMPARE(document_->Open(image), ResultCode::kSuccess);
        browser_->FillTree(*document_);
        const QMimeDatabase mime;
        const std::map<QString, QString> expected = {
            {"photo.png", mime.mimeTypeForName("image/png").comment()},
            {"link.png", mime.mimeTypeForName("inode/symlink").comment()},
            {"pipe.txt", mime.mimeTypeForName("inode/fifo").comment()}};
        const ISOListModel& model = browser_->Model();
        QCOMPARE(model.rowCount(), 3);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString name = model.data(model.index(row, 0), Qt::DisplayRole).toString();
            QCOMPARE(model.data(model.index(row, 2), Qt::DisplayRole).toString(),
                     expected.at(name));
        }
        // Confirms the MIME database gives the link a comment different from the PNG's, so the
        // loop above really told the two apart.
        QVERIFY(expected.at("link.png") != expected.at("photo.png"));
    }

    // Uses its own document of three files of 1000, 2000 and 3000 bytes, so the summed 6,000
    // includes no folder sectors.
    void selectionSummaryAddsTheSizes() {
        const std::string root = folder_->Path() + "/three/";
        std::filesystem::create_directory(root);
        for (const auto& [name, size] : {std::pair{"a", 1000}, {"b", 2000}, {"c", 3000}}) {
            MakeFile(root + name, static_cast<std::uintmax_t>(size), 2020);
        }
        NeritISOControl document;
        QCOMPARE(document.New(), ResultCode::kSuccess);
        for (const char* name : {"a", "b", "c"}) {
            QCOMPARE(document.Root()->AddFromDisk(root + name).result, ResultCode::kSuccess);
        }
        QSignalSpy summary(browser_.get(), &ISOBrowser::selectionSummaryChanged);
        browser_->FillTree(document);
        // Filling the view emits an empty selection summary, since nothing is selected yet.
        QCOMPARE(summary.last().first().toString(), QString());
        list_->selectAll();
        QCOMPARE(summary.last().first().toString(), "3 files  6,000 bytes");
        list_->clearSelection();
        QCOMPARE(summary.last().first().toString(), QString());
        // Clears the browser so it no longer shows this local document, which is destroyed when
        // the slot returns.
        browser_->Clear();
    }

    void sortingKeepsTheSelectionOnItsEntries() {
        browser_->FillTree(*document_);
        // After the name sort, row 3 follows Alpha, zeta and apple.txt.
        QCOMPARE(Names(browser_->Model()).at(3), "Banana.iso");
        list_->selectionModel()->select(browser_->Model().index(3, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Size, size reversed, time and name each move Banana.iso to another row, and the
        // selection must follow it every time.
        for (const int column : {1, 1, 3, 0}) {
            browser_->SortByColumn(column);
            const QModelIndexList selected = list_->selectionModel()->selectedRows();
            QCOMPARE(selected.size(), 1);
            QCOMPARE(selected.constFirst().data().toString(), "Banana.iso");
        }
    }

    void upOneLevelAndDoubleClickMoveBetweenFolders() {
        browser_->FillTree(*document_);
        // Going up from the root leaves the current folder at the root.
        browser_->UpOneLevel();
        QCOMPARE(browser_->CurrentDir(), document_->Root());
        const QModelIndex alpha = browser_->Model().index(0, 0);
        // Row 0 is Alpha, the first folder. Emitting the view's doubleClicked signal directly
        // skips mouse events.
        emit list_->doubleClicked(alpha);
        QCOMPARE(QString::fromStdString(browser_->CurrentDir()->Name()), "Alpha");
        // Alpha was added from an empty folder on disk, so it lists no entries.
        QCOMPARE(browser_->Model().rowCount(), 0);
        browser_->UpOneLevel();
        QCOMPARE(browser_->CurrentDir(), document_->Root());
    }

    void listModelPassesTheModelTester() {
        browser_->FillTree(*document_);
        // The tester watches the model for the rest of the slot and reports any broken model rule
        // as a test failure, through the sort, the clear and the refill that follow.
        QAbstractItemModelTester tester(&browser_->Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        browser_->SortByColumn(1);
        browser_->Clear();
        browser_->FillTree(*document_);
    }

  private:
    // Built in init and released by cleanup in the reverse of this order.
    std::unique_ptr<test::TempDir> folder_;
    std::unique_ptr<NeritISOControl> document_;
    std::unique_ptr<QTreeView> tree_;
    std::unique_ptr<QTableView> list_;
    std::unique_ptr<ISOBrowser> browser_;
};

}  // namespace nerit::ui

// Creates the application object that the views need, then runs each private slot as a test.
QTEST_MAIN(nerit::ui::BrowserTest)
#include "browser_test.moc"
