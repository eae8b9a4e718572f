// Drag and drop on the image views with synthetic drag events and the drag's data called
// directly: drops from a file manager, the places a drag from the window itself is refused,
// moves and copies inside the image, and when the dragged entries are extracted and who
// removes the workspace folder they go to.
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "core/image_path.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/ui/window_fixture.h"
#include "ui/drag_mime_data.h"
#include "ui/folder_tree_model.h"
#include "ui/image_drag_source.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"

namespace nerit::ui {

namespace {

constexpr Qt::DropActions kOffered = Qt::CopyAction | Qt::MoveAction;

struct Dropped {
    bool entered = false;
    bool over = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Enter and one move at point of the view's viewport, as the drag service sends them.
Dropped HoverOver(QAbstractItemView& view, const QPoint& point, const QMimeData& data,
                  Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Dropped result;
    QDragEnterEvent enter(point, kOffered, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(view.viewport(), &enter);
    result.entered = enter.isAccepted();
    if (result.entered) {
        QDragMoveEvent move(point, kOffered, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(view.viewport(), &move);
        result.over = move.isAccepted();
    }
    return result;
}

// Then the drop there.
Dropped DragTo(QAbstractItemView& view, const QPoint& point, const QMimeData& data,
               Qt::KeyboardModifiers keys = Qt::NoModifier) {
    Dropped result = HoverOver(view, point, data, keys);
    if (!result.entered) {
        return result;
    }
    QDropEvent drop(QPointF(point), kOffered, &data, Qt::NoButton, keys);
    QApplication::sendEvent(view.viewport(), &drop);
    result.dropped = drop.isAccepted();
    result.action = drop.dropAction();
    return result;
}

bool Holds(NeritISONodeTree& root, const std::string& path) {
    return ResolveImagePath(root, path) != nullptr;
}

}  // namespace

class DragDropTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private:
    NeritISONodeTree& Root() const { return *window_->Document().Root(); }

    std::unique_ptr<TISOMakerForm> NewWindow() {
        auto window = std::make_unique<TISOMakerForm>(*prompts_, *settings_);
        window->Start({});
        window->show();
        return window;
    }

    // Files and folders on disk, then into the image's root: box/ (empty), note.txt, x.txt,
    // y.txt, a/b/c/, a/sib/, dest/Y.TXT.
    void FillImage() {
        for (const char* folder : {"src/box", "src/a/b/c", "src/a/sib", "src/dest"}) {
            std::filesystem::create_directories(Path(folder));
        }
        for (const char* file :
             {"src/note.txt", "src/x.txt", "src/y.txt", "src/dest/Y.TXT", "src/a/b/c/deep.txt"}) {
            std::ofstream(Path(file)) << file;
        }
        for (const char* name : {"box", "note.txt", "x.txt", "y.txt", "a", "dest"}) {
            QVERIFY(Root().AddFromDisk(Path("src/") + name).node != nullptr);
        }
        QApplication::processEvents();
    }

    int ListRow(const QString& name) const {
        const QAbstractItemModel& model = *list_->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, 0).data().toString() == name) {
                return row;
            }
        }
        return -1;
    }
    QPoint ListPoint(const QString& name) const {
        return list_->visualRect(list_->model()->index(ListRow(name), 0)).center();
    }
    QPoint EmptyListPoint() const { return {5, list_->viewport()->height() - 3}; }
    void SelectListRows(const QStringList& names) {
        list_->clearSelection();
        for (const QString& name : names) {
            list_->selectionModel()->select(
                list_->model()->index(ListRow(name), 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    QPoint TreePoint(const std::string& path) {
        tree_->expandAll();
        auto* folders = qobject_cast<FolderTreeModel*>(tree_->model());
        return tree_->visualRect(folders->IndexOf(FolderAt(Root(), path))).center();
    }
    // The tree's folder selected as a click selects it, which the list then shows.
    void SelectTreeFolder(const QString& path) { QVERIFY(window_->Browser().ShowFolderAt(path)); }

    // The image's entries dragged as by a press and a move that the window took as a drag.
    std::unique_ptr<DragMimeData> Drag(SelectionView from) {
        return std::unique_ptr<DragMimeData>(
            window_->DragSource().BeginDrag(from, [this] { return buttonDown_; }));
    }

    QTreeView* tree_ = nullptr;
    QTableView* list_ = nullptr;
    bool buttonDown_ = false;

  private slots:
    void init() {
        SetUpWindow();
        window_ = NewWindow();
        window_->resize(900, 700);
        tree_ = window_->findChild<QTreeView*>("ISOTreeView");
        list_ = window_->findChild<QTableView*>("ISOListView");
        buttonDown_ = false;
        FillImage();
    }
    void cleanup() { TearDownWindow(); }

    // A file manager's folder lands in the folder under the pointer, else in the list's.
    void aFileManagersFolderLandsInTheFolderUnderIt_data() {
        QTest::addColumn<QString>("on");
        QTest::addColumn<QString>("landsAt");
        QTest::newRow("empty space") << ""
                                     << "/photos/p.jpg";
        QTest::newRow("a folder row") << "box"
                                      << "/box/photos/p.jpg";
        QTest::newRow("a file row") << "note.txt"
                                    << "/photos/p.jpg";
    }
    void aFileManagersFolderLandsInTheFolderUnderIt() {
        QFETCH(QString, on);
        QFETCH(QString, landsAt);
        std::filesystem::create_directories(Path("photos"));
        std::ofstream(Path("photos/p.jpg")) << "jpeg";
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(File("photos"))});
        const Dropped dropped =
            DragTo(*list_, on.isEmpty() ? EmptyListPoint() : ListPoint(on), data);
        QVERIFY(dropped.entered && dropped.over && dropped.dropped);
        QCOMPARE(dropped.action, Qt::CopyAction);
        QVERIFY(Holds(Root(), landsAt.toStdString()));
        QCOMPARE(Holds(Root(), "/photos"), on != "box");
        QVERIFY(prompts_->errors.isEmpty());
    }

    // A drag without a file list is refused as it enters; a remote address is named and
    // nothing of the drop is added.
    void dropsWithoutLocalFilesAreRefused() {
        QMimeData text;
        text.setText(QStringLiteral("just words"));
        QVERIFY(!DragTo(*list_, EmptyListPoint(), text).entered);
        QVERIFY(!DragTo(*tree_, TreePoint("/a"), text).entered);

        std::ofstream(Path("local.txt")) << "here";
        QMimeData remote;
        remote.setUrls({QUrl::fromLocalFile(File("local.txt")),
                        QUrl(QStringLiteral("https://example.org/far.iso"))});
        DragTo(*list_, EmptyListPoint(), remote);
        QVERIFY(!Holds(Root(), "/local.txt"));
        QCOMPARE(prompts_->errors.size(), 1);
        QVERIFY(prompts_->errors.constFirst().startsWith("https://example.org/far.iso is not on"));
    }

    // The list's own entries go nowhere in the folder they come from.
    void listEntriesAreRefusedInTheirOwnFolder_data() {
        QTest::addColumn<QString>("on");
        QTest::newRow("a selected folder") << "box";
        QTest::newRow("empty space") << "";
        QTest::newRow("a file row") << "note.txt";
    }
    void listEntriesAreRefusedInTheirOwnFolder() {
        QFETCH(QString, on);
        SelectListRows({"box", "x.txt"});
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kList);
        const Dropped dropped =
            DragTo(*list_, on.isEmpty() ? EmptyListPoint() : ListPoint(on), *data);
        QVERIFY(dropped.entered);
        QVERIFY(!dropped.over);
        QVERIFY(!dropped.dropped);
        QVERIFY(Holds(Root(), "/box") && Holds(Root(), "/x.txt"));
        QVERIFY(!Holds(Root(), "/box/x.txt"));
        QVERIFY(data->Folder().isEmpty());
    }

    void aTreeFolderGoesOnlyWhereItCan_data() {
        QTest::addColumn<QString>("on");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("taken");
        QTest::newRow("itself") << "/a/b" << false << false;
        QTest::newRow("its sub-folder") << "/a/b/c" << false << false;
        QTest::newRow("its parent") << "/a" << false << false;
        QTest::newRow("its parent with Ctrl") << "/a" << true << false;
        QTest::newRow("a sibling") << "/a/sib" << false << true;
        QTest::newRow("a sibling with Ctrl") << "/a/sib" << true << true;
    }
    // Taken, it moves without Ctrl and is copied with it.
    void aTreeFolderGoesOnlyWhereItCan() {
        QFETCH(QString, on);
        QFETCH(bool, ctrl);
        QFETCH(bool, taken);
        SelectTreeFolder(QStringLiteral("a/b"));
        const QPoint point = TreePoint(on.toStdString());
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kTree);
        const Dropped dropped =
            DragTo(*tree_, point, *data, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QVERIFY(dropped.entered);
        QCOMPARE(dropped.over, taken);
        QCOMPARE(dropped.dropped, taken);
        QCOMPARE(Holds(Root(), "/a/sib/b/c/deep.txt"), taken);
        QCOMPARE(Holds(Root(), "/a/b/c/deep.txt"), !taken || ctrl);
        if (taken) {
            QCOMPARE(dropped.action, ctrl ? Qt::CopyAction : Qt::MoveAction);
        }
        QVERIFY(prompts_->errors.isEmpty());
    }

    // The second entry's name is taken in the target: the first stays copied, the clash is
    // shown, and no source is deleted.
    void aMoveWhoseSecondEntryClashesDeletesNothing() {
        SelectListRows({"x.txt", "y.txt"});
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kList);
        const Dropped dropped = DragTo(*list_, ListPoint("dest"), *data);
        QVERIFY(dropped.dropped);
        QCOMPARE(dropped.action, Qt::MoveAction);
        QCOMPARE(prompts_->errors, QStringList({"y.txt has already been existed!"}));
        QVERIFY(Holds(Root(), "/dest/x.txt"));
        QVERIFY(Holds(Root(), "/x.txt") && Holds(Root(), "/y.txt"));
    }

    // Over a folder row the row is marked, over a file row the mark goes; a row cut at the
    // list's bottom and the tree's top row scroll the view on, so a drag reaches every place.
    void theRowUnderADragIsMarkedAndScrolledOn() {
        for (int i = 0; i < 40; ++i) {
            QVERIFY(FolderAt(Root(), "/box")->NewFolder().node != nullptr);
        }
        QApplication::processEvents();
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(File("src/x.txt"))});
        auto* listMark = list_->viewport()->findChild<QWidget*>("DropHighlight");
        QVERIFY(HoverOver(*list_, ListPoint("box"), files).over);
        QVERIFY(listMark->isVisible());
        QVERIFY(listMark->geometry().contains(ListPoint("box")));
        QVERIFY(HoverOver(*list_, ListPoint("note.txt"), files).over);
        QVERIFY(!listMark->isVisible());

        SelectTreeFolder(QStringLiteral("/box"));
        // Rows of two and a half to a viewport leave the third one cut.
        list_->verticalHeader()->setDefaultSectionSize(list_->viewport()->height() * 2 / 5);
        QCOMPARE(list_->verticalScrollBar()->value(), 0);
        HoverOver(*list_, {5, list_->viewport()->height() - 2}, files);
        QVERIFY(list_->verticalScrollBar()->value() > 0);

        tree_->expandAll();
        tree_->scrollToBottom();
        const int bottom = tree_->verticalScrollBar()->value();
        QVERIFY(bottom > 0);
        const QModelIndex top = tree_->indexAt({5, 2});
        QVERIFY(HoverOver(*tree_, tree_->visualRect(top).center(), files).over);
        QVERIFY(tree_->viewport()->findChild<QWidget*>("DropHighlight")->isVisible());
        QVERIFY(tree_->verticalScrollBar()->value() < bottom);
        QVERIFY(prompts_->errors.isEmpty());
    }

    // While a drag from the window runs the explorer tree opens no name editor; once it has
    // ended it does again.
    void theExplorerTreeKeepsItsNamesWhileADragRuns() {
        auto* folders = window_->findChild<QTreeView*>("ExploreShellTree");
        QTRY_VERIFY(folders->currentIndex().isValid());
        const QModelIndex home = folders->currentIndex();
        SelectListRows({"x.txt"});
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kList);
        folders->edit(home);
        QVERIFY(folders->indexWidget(home) == nullptr);
        window_->DragSource().EndDrag();
        data->Finish(Qt::IgnoreAction);
        folders->edit(home);
        QWidget* editor = folders->indexWidget(home);
        QVERIFY(editor != nullptr);
        QTest::keyClick(editor, Qt::Key_Escape);
    }

    // While the button is held every request fails, and a drag ended by Escape never extracts.
    void nothingIsExtractedWhileTheButtonIsDownOrAfterEscape() {
        SelectListRows({"x.txt"});
        buttonDown_ = true;
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kList);
        QVERIFY(data->hasUrls());
        QVERIFY(data->urls().isEmpty());
        QVERIFY(data->data(kPrivateDragFormat).isEmpty());
        window_->DragSource().EndDrag();
        data->Finish(Qt::IgnoreAction);
        buttonDown_ = false;
        QVERIFY(data->urls().isEmpty());
        QVERIFY(data->Folder().isEmpty());
        QVERIFY(window_->CleanupDirs().Folders().isEmpty());
    }

    // A file manager's request extracts once and hands the folder to this window, which
    // removes it when it goes; the image keeps its entries whatever the target did.
    void aFileManagersCopyIsTheWindowsToRemove() {
        SelectListRows({"x.txt", "box"});
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kList);
        QList<QUrl> urls = data->urls();
        const QString folder = data->Folder();
        std::sort(urls.begin(), urls.end());
        QCOMPARE(urls, QList<QUrl>({QUrl::fromLocalFile(folder + "/box"),
                                    QUrl::fromLocalFile(folder + "/x.txt")}));
        QVERIFY(std::filesystem::is_regular_file((folder + "/x.txt").toStdString()));
        QCOMPARE(data->urls().size(), 2);
        QCOMPARE(window_->CleanupDirs().Folders(), QStringList({folder}));
        window_->DragSource().EndDrag();
        data->Finish(Qt::MoveAction);
        QVERIFY(Holds(Root(), "/x.txt") && Holds(Root(), "/box"));
        QVERIFY(std::filesystem::exists(folder.toStdString()));
        window_.reset();
        QVERIFY(!std::filesystem::exists(folder.toStdString()));
    }

    // Another window takes the entries and the folder: it stays when this window goes and
    // is gone when the other one goes.
    void anotherWindowTakesTheEntriesAndTheFolder() {
        SelectListRows({"note.txt", "a"});
        std::unique_ptr<TISOMakerForm> other = NewWindow();
        auto* otherList = other->findChild<QTableView*>("ISOListView");
        const std::unique_ptr<DragMimeData> data = Drag(SelectionView::kList);
        const Dropped dropped = DragTo(*otherList, {5, 5}, *data);
        QVERIFY(dropped.dropped);
        QCOMPARE(dropped.action, Qt::CopyAction);
        NeritISONodeTree& otherRoot = *other->Document().Root();
        QVERIFY(Holds(otherRoot, "/note.txt") && Holds(otherRoot, "/a/b/c/deep.txt"));
        const QString folder = data->Folder();
        QCOMPARE(other->CleanupDirs().Folders(), QStringList({folder}));
        QVERIFY(window_->CleanupDirs().Folders().isEmpty());
        window_->DragSource().EndDrag();
        data->Finish(Qt::CopyAction);
        window_.reset();
        QVERIFY(std::filesystem::exists(folder.toStdString()));
        other.reset();
        QVERIFY(!std::filesystem::exists(folder.toStdString()));
    }
};

}  // namespace nerit::ui

QTEST_MAIN(nerit::ui::DragDropTest)
#include "drag_drop_test.moc"
