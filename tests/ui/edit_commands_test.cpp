// The window's editing and opening commands as a user reaches them: through the popup menus,
// the toolbar and the keys of the image views. Questions and choosers are answered by
// FakePrompts; what would be handed to the desktop is kept by a fake launcher.
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/disposal_service.h"
#include "core/image_path.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/tree_commands.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/window_fixture.h"
#include "ui/edit_actions.h"
#include "ui/edit_commands.h"
#include "ui/explorer_pane.h"
#include "ui/folder_tree_model.h"
#include "ui/iso_browser.h"
#include "ui/iso_maker_form.h"
#include "ui/item_opener.h"

namespace nerit::ui {

using test::FakePrompts;

namespace {

class FakeLauncher : public DesktopLauncher {
  public:
    void OpenWithDefault(const QString& path) override { opened << path; }
    void OpenInTextEditor(const QString& path) override { edited << path; }

    QStringList opened;
    QStringList edited;
};

QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent = {}) {
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        names << model.index(row, 0, parent).data().toString();
    }
    return names;
}

QStringList ChildNames(const NeritISONodeTree& folder) {
    QStringList names;
    for (const auto& child : folder.Children()) {
        names << QString::fromStdString(child->Name());
    }
    return names;
}

void Trigger(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            action->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no entry " + text));
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The row alone selected, whatever keys a test pressed before.
void SelectRow(QAbstractItemView& view, int row) {
    const QModelIndex index = view.model()->index(row, 0);
    view.selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The label editor open in a view, if any.
QLineEdit* Editor(const QAbstractItemView& view) {
    return view.viewport()->findChild<QLineEdit*>();
}

// Types text into the open label editor and confirms it; the rename follows once the editor
// has closed.
void TypeLabel(QAbstractItemView& view, const QString& text) {
    QLineEdit* editor = Editor(view);
    QVERIFY(editor != nullptr);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(Editor(view) == nullptr);
    QApplication::processEvents();
}

}  // namespace

class EditCommandsTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    void init() {
        SetUpWindow();
        Start();
        launcher_ = {};
        window_->Opener().UseLauncher(launcher_);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        tree_ = window_->findChild<QTreeView*>("ISOTreeView");
        list_ = window_->findChild<QTableView*>("ISOListView");
    }
    void cleanup() { TearDownWindow(); }

    // The second of three files clashes, by its very name or in another letter case: the
    // first stays added, the message names the second, the third is never tried.
    // The popups of both image views, entry by entry ("-" a separator), Extract included.
    void thePopupsListTheirEntriesInOrder() {
        const auto entries = [](const QMenu& menu) {
            QStringList texts;
            for (const QAction* action : menu.actions()) {
                texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
            return texts;
        };
        QCOMPARE(entries(window_->EditEntries().ListPopup()),
                 QStringList({"Add Files ...", "Add directory ...", "-", "Extract ...", "-", "View",
                              "View with Notepad.exe", "-", "Rename", "Delete", "-", "Select All",
                              "New Folder"}));
        QCOMPARE(entries(window_->EditEntries().TreePopup()),
                 QStringList({"Extract ...", "-", "Rename", "Delete"}));
    }

    void anAddStopsAtTheFirstClash_data() {
        QTest::addColumn<QString>("present");
        QTest::newRow("the same name") << "b.txt";
        QTest::newRow("in another letter case") << "B.TXT";
    }
    void anAddStopsAtTheFirstClash() {
        QFETCH(QString, present);
        std::filesystem::create_directories(Path("there"));
        std::ofstream(Path("there/") + present.toStdString()) << "there";
        QVERIFY(Root().AddFromDisk(Path("there/") + present.toStdString()).node != nullptr);
        std::filesystem::create_directories(Path("pick"));
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            std::ofstream(Path("pick/") + name) << name;
        }
        prompts_->fileLists = {{File("pick/a.txt"), File("pick/b.txt"), File("pick/c.txt")}};
        Trigger(window_->EditEntries().ListPopup(), "Add Files ...");
        QCOMPARE(prompts_->choosers, QStringList({"Add Files"}));
        QCOMPARE(prompts_->errors, QStringList({"b.txt has already been existed!"}));
        QCOMPARE(ChildNames(Root()), QStringList({present, "a.txt"}));
        QCOMPARE(Names(*list_->model()).size(), 2);
    }

    // A folder comes with all it holds, and the tree gains a row for each folder in it; a link
    // to a folder is a link and no folder.
    void addDirectoryAddsTheWholeFolder() {
        std::filesystem::create_directories(Path("photos/raw/old"));
        std::ofstream(Path("photos/raw/1.cr2")) << "raw";
        std::filesystem::create_directory_symlink("old", Path("photos/raw/newest"));
        prompts_->files = {File("photos")};
        ListButton("Add directory")->trigger();
        QCOMPARE(prompts_->choosers, QStringList({"Please choose folder"}));
        QVERIFY(prompts_->errors.isEmpty());
        const QModelIndex rootRow = tree_->model()->index(0, 0);
        QCOMPARE(Names(*tree_->model(), rootRow), QStringList({"photos"}));
        const QModelIndex photos = tree_->model()->index(0, 0, rootRow);
        QCOMPARE(Names(*tree_->model(), photos), QStringList({"raw"}));
        QCOMPARE(Names(*tree_->model(), tree_->model()->index(0, 0, photos)), QStringList({"old"}));
        QCOMPARE(Names(*list_->model()), QStringList({"photos"}));
        const NeritISONodeObject* link = ResolveImagePath(Root(), "photos/raw/newest");
        QVERIFY(link != nullptr && link->IsSymbolicLink());
        QCOMPARE(link->LinkTarget(), std::string("old"));
        // Cancelled, the chooser adds nothing.
        ListButton("Add directory")->trigger();
        QCOMPARE(Root().Children().size(), 1U);
    }

    void aTreeLabelKeepsFifteenCharacters() {
        QVERIFY(NewFolderIn(Root()).Ok());
        const QModelIndex folder = tree_->model()->index(0, 0, tree_->model()->index(0, 0));
        tree_->setCurrentIndex(folder);
        tree_->setFocus();
        QTest::keyClick(tree_, Qt::Key_F2);
        TypeLabel(*tree_, "Twenty characters!!!");
        QCOMPARE(ChildNames(Root()), QStringList({"Twenty characte"}));
        QCOMPARE(folder.data().toString(), "Twenty characte");
        QVERIFY(prompts_->errors.isEmpty());
    }

    void renamingTheRootInTheTreeNamesTheVolume() {
        tree_->setCurrentIndex(tree_->model()->index(0, 0));
        Trigger(window_->EditEntries().TreePopup(), "Rename");
        TypeLabel(*tree_, "HOLIDAY_2024");
        QCOMPARE(window_->Document().VolumeName(), "HOLIDAY_2024");
        QCOMPARE(tree_->model()->index(0, 0).data().toString(), "HOLIDAY_2024");
    }

    // A folder renamed in the list is renamed in the tree at once; a name its folder holds,
    // the entry's own in another case too, is refused and the old name stays.
    void aListRenameFollowsTheClashRule() {
        QVERIFY(NewFolderIn(Root()).Ok());
        std::ofstream(Path("file.txt")) << "x";
        QVERIFY(Root().AddFromDisk(Path("file.txt")).node != nullptr);
        SelectRow(*list_, 0);
        list_->setFocus();
        QTest::keyClick(list_, Qt::Key_F2);
        TypeLabel(*list_, "Letters");
        QCOMPARE(Names(*tree_->model(), tree_->model()->index(0, 0)), QStringList({"Letters"}));
        for (const QString& taken : {QStringLiteral("FILE.TXT"), QStringLiteral("letters")}) {
            SelectRow(*list_, 0);
            ListButton("Rename")->trigger();
            TypeLabel(*list_, taken);
            QCOMPARE(prompts_->errors.takeFirst(), taken + " has already been existed!");
            QCOMPARE(ChildNames(Root()), QStringList({"Letters", "file.txt"}));
            QCOMPARE(list_->model()->index(0, 0).data().toString(), "Letters");
        }
    }

    // The folder the list shows goes through the tree: the tree selects the folder that held
    // it, and the list shows that one.
    void deletingTheShownFolderThroughTheTreeShowsTheNextOne() {
        std::filesystem::create_directories(Path("a/b"));
        std::ofstream(Path("a/kept.txt")) << "kept";
        QVERIFY(Root().AddFromDisk(Path("a")).node != nullptr);
        QVERIFY(window_->Browser().ShowFolderAt("a/b"));
        tree_->setFocus();
        QTest::keyClick(tree_, Qt::Key_Delete);
        NeritISONodeTree* a = FolderAt(Root(), "a");
        QVERIFY(a != nullptr);
        QCOMPARE(ChildNames(*a), QStringList({"kept.txt"}));
        QTRY_COMPARE(window_->Browser().CurrentDir(), a);
        QCOMPARE(static_cast<FolderTreeModel*>(tree_->model())->FolderAt(tree_->currentIndex()), a);
        QCOMPARE(Names(*list_->model()), QStringList({"kept.txt"}));
        // The root is never removed.
        tree_->setCurrentIndex(tree_->model()->index(0, 0));
        Trigger(window_->EditEntries().TreePopup(), "Delete");
        QVERIFY(window_->Document().Root() != nullptr);
        QCOMPARE(ChildNames(Root()), QStringList({"a"}));
    }

    void newFolderStartsEditingTheLastRow() {
        std::ofstream(Path("z.txt")) << "z";
        QVERIFY(Root().AddFromDisk(Path("z.txt")).node != nullptr);
        Trigger(window_->EditEntries().ListPopup(), "New Folder");
        const int last = list_->model()->rowCount() - 1;
        QCOMPARE(last, 1);
        QCOMPARE(list_->currentIndex().row(), last);
        QVERIFY(list_->indexWidget(list_->model()->index(last, 0)) != nullptr);
        QCOMPARE(Editor(*list_)->text(), "New Folder");
        TypeLabel(*list_, "Letters");
        QCOMPARE(ChildNames(Root()), QStringList({"z.txt", "Letters"}));
        QCOMPARE(Names(*tree_->model(), tree_->model()->index(0, 0)), QStringList({"Letters"}));
    }

    // Each opening writes the entry's one copy again and hands it to the desktop.
    void openingAFileTwiceLeavesOneCopy() {
        std::ofstream(Path("notes.txt")) << "first";
        QVERIFY(Root().AddFromDisk(Path("notes.txt")).node != nullptr);
        SelectRow(*list_, 0);
        Trigger(window_->EditEntries().ListPopup(), "View");
        std::ofstream(Path("notes.txt")) << "again";
        emit list_->doubleClicked(list_->model()->index(0, 0));
        const std::string workspace = window_->WorkspaceDir().toStdString();
        const QString copy = QString::fromStdString(workspace + "/notes.txt");
        QCOMPARE(launcher_.opened, QStringList({copy, copy}));
        QVERIFY(launcher_.edited.isEmpty());
        QCOMPARE(std::distance(std::filesystem::directory_iterator(workspace),
                               std::filesystem::directory_iterator()),
                 std::ptrdiff_t{1});
        QCOMPARE(Contents(copy.toStdString()), std::string("again"));
    }

    // On a folder the text editor's command does nothing; on a file it hands over the copy.
    void theTextEditorTakesFilesOnly() {
        QVERIFY(NewFolderIn(Root()).Ok());
        std::ofstream(Path("read.me")) << "text";
        QVERIFY(Root().AddFromDisk(Path("read.me")).node != nullptr);
        SelectRow(*list_, 0);
        Trigger(window_->EditEntries().ListPopup(), "View with Notepad.exe");
        const std::string workspace = window_->WorkspaceDir().toStdString();
        QVERIFY(std::filesystem::is_empty(workspace));
        QVERIFY(launcher_.edited.isEmpty());
        QVERIFY(launcher_.opened.isEmpty());
        QCOMPARE(window_->Browser().CurrentDir(), &Root());
        SelectRow(*list_, 1);
        Trigger(window_->EditEntries().ListPopup(), "View with Notepad.exe");
        QCOMPARE(launcher_.edited, QStringList({QString::fromStdString(workspace + "/read.me")}));
    }

    // The keys of the list: Ctrl+A, Enter on a folder, Backspace and Alt+Up, Delete.
    void theListsKeysReachTheCommands() {
        std::filesystem::create_directories(Path("inner/deeper"));
        std::ofstream(Path("one.txt")) << "1";
        QVERIFY(Root().AddFromDisk(Path("inner")).node != nullptr);
        QVERIFY(Root().AddFromDisk(Path("one.txt")).node != nullptr);
        list_->setFocus();
        QTest::keyClick(list_, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(list_->selectionModel()->selectedRows().size(), 2);
        SelectRow(*list_, 0);
        QTest::keyClick(list_, Qt::Key_Return);
        QCOMPARE(window_->Browser().CurrentDir(), FolderAt(Root(), "inner"));
        QCOMPARE(Names(*list_->model()), QStringList({"deeper"}));
        list_->setFocus();
        QTest::keyClick(list_, Qt::Key_Backspace);
        QCOMPARE(window_->Browser().CurrentDir(), &Root());
        SelectRow(*list_, 0);
        QTest::keyClick(list_, Qt::Key_Return);
        QTest::keyClick(list_, Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(window_->Browser().CurrentDir(), &Root());
        QTest::keyClick(list_, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list_, Qt::Key_Delete);
        QVERIFY(Root().Children().empty());
        QCOMPARE(list_->model()->rowCount(), 0);
        QCOMPARE(tree_->model()->rowCount(tree_->model()->index(0, 0)), 0);
    }

    // While a label is edited, Delete belongs to the editor.
    void deleteInALabelEditsTheLabel() {
        QVERIFY(NewFolderIn(Root()).Ok());
        SelectRow(*list_, 0);
        list_->setFocus();
        QTest::keyClick(list_, Qt::Key_F2);
        QLineEdit* editor = Editor(*list_);
        QVERIFY(editor != nullptr);
        editor->setCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->text(), "ew Folder");
        QCOMPARE(Root().Children().size(), 1U);
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(Editor(*list_) == nullptr);
        QCOMPARE(ChildNames(Root()), QStringList({"New Folder"}));
    }

    // The explorer pane's button sits right after its path box and adds nothing without a
    // selection.
    void theExplorerButtonFollowsThePathBox() {
        const QList<QAction*> entries = window_->Explorer().Toolbar().actions();
        QVERIFY(entries.size() > 1);
        QCOMPARE(entries[1]->text(), "Add files to the current image file.");
        entries[1]->trigger();
        QVERIFY(Root().Children().empty());
        QVERIFY(prompts_->errors.isEmpty());
    }

  private:
    NeritISONodeTree& Root() const { return *window_->Document().Root(); }
    QAction* ListButton(const QString& hint) const {
        for (QAction* action : window_->EditEntries().ListToolbar()) {
            if (action->text() == hint) {
                return action;
            }
        }
        return nullptr;
    }

    FakeLauncher launcher_;
    QTreeView* tree_ = nullptr;
    QTableView* list_ = nullptr;
};

}  // namespace nerit::ui

QTEST_MAIN(nerit::ui::EditCommandsTest)
#include "edit_commands_test.moc"
