// The explorer pane's file commands on a scratch home folder, checked on the disk: Cut and
// Paste move, Copy and Paste copy files and folders, Delete moves to the trash of
// $XDG_DATA_HOME, a taken name is asked about, New Folder starts editing its name, and the
// clipboard carries what file managers read.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include "tests/ui/window_fixture.h"
#include "ui/explorer_pane.h"
#include "ui/file_clipboard.h"
#include "ui/properties_dialog.h"

namespace nerit::ui {

namespace {

// Makes the parent folders first, so a deep path such as home/a/tree/inner/deep.bin takes a single
// call. A failed open records the failure and returns from this helper only; the calling test goes
// on.
void WriteText(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Returns "<missing>" instead of empty bytes when the file can't be opened, so a comparison with
// an expected text fails with a readable value.
QByteArray ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Lists files, folders, links and hidden entries without . and .., sorted by name. The expected
// lists below follow that order, for example "notes (copy 2).txt" before "notes (copy).txt".
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

// Separators become "-" so that the popup's layout, separators included, compares as one string
// list.
QStringList Texts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

}  // namespace

// Each test starts a fresh window whose home folder and trash lie in scratch folders, and checks
// the results on the disk rather than in the list's model.
class ExplorerFilesTest : public QObject, protected WindowFixture {
    Q_OBJECT

  private slots:
    // The scratch folders home/a, home/b and data are created before Start(), so the first folder
    // the pane shows and the trash both exist when the window starts.
    void init() {
        SetUpWindow();
        QDir().mkpath(File("home/a"));
        QDir().mkpath(File("home/b"));
        QDir().mkpath(File("data"));
        // The trash and the pane's first folder are the test's own.
        qputenv("HOME", File("home").toUtf8());
        qputenv("XDG_DATA_HOME", File("data").toUtf8());
        Start();
        window_->show();
        // The pane's file list is a QTreeView; the shown folder's entries are the rows under its
        // rootIndex(), not under the model's top.
        list_ = window_->findChild<QTreeView*>("ExploreShellList");
        // Clearing the clipboard keeps a Cut or Copy from an earlier test from being pasted in
        // this one.
        QApplication::clipboard()->clear();
    }
    void cleanup() { TearDownWindow(); }

    void theToolbarAndThePopupListTheCommands() {
        QStringList buttons;
        for (const QAction* action : Pane().Toolbar().actions()) {
            buttons << action->text();
        }
        // Joining with '|' and searching for a substring only requires these buttons to be
        // contiguous and in this order. The trailing '|' also requires at least one more button
        // after Paste.
        QVERIFY(buttons.join('|').contains(
            "Up one level|Refresh|New Folder|Delete the current selected file.|Cut|Copy|Paste|"));
        QStringList popup;
        QStringList submenu;
        // The lambda captures popup and submenu by reference, so they are filled when the pane
        // builds its menu. The zero-delay close shuts the menu once the event loop runs, so a menu
        // that waits for a choice lets the test go on.
        connect(&Pane(), &ExplorerPane::listMenuBuilt, this, [&](QMenu* menu) {
            popup = Texts(*menu);
            for (const QAction* action : menu->actions()) {
                if (action->menu() != nullptr && action->text() == "New") {
                    submenu = Texts(*action->menu());
                }
            }
            QTimer::singleShot(0, menu, &QMenu::close);
        });
        // Emitting the signal directly at a fixed point stands in for a right click on the list.
        emit list_->customContextMenuRequested(QPoint(4, 4));
        QCOMPARE(popup, QStringList({"View", "-", "Arrange Icons", "Refresh", "-", "Paste", "-",
                                     "New", "-", "Properties"}));
        QCOMPARE(submenu, QStringList({"New Folder"}));
    }

    void cutThenPasteInAnotherFolderMovesTheFile() {
        WriteText(File("home/a/report.txt"), "moved");
        Show("home/a");
        Select({"report.txt"});
        Button("Cut")->trigger();
        const QMimeData* data = QApplication::clipboard()->mimeData();
        const QUrl url = QUrl::fromLocalFile(File("home/a/report.txt"));
        QCOMPARE(data->urls(), QList<QUrl>({url}));
        // A cut puts both a plain URL list and GNOME's format on the clipboard; the latter is
        // "cut" then a newline then the encoded URL.
        QCOMPARE(data->data("x-special/gnome-copied-files"), "cut\n" + url.toEncoded());
        Show("home/b");
        Button("Paste")->trigger();
        QCOMPARE(ReadText(File("home/b/report.txt")), "moved");
        QVERIFY(!QFileInfo::exists(File("home/a/report.txt")));
        // Nothing is left to move a second time.
        const QMimeData* after = QApplication::clipboard()->mimeData();
        QVERIFY(after == nullptr || !after->hasUrls());
        QVERIFY(prompts_->errors.isEmpty());
    }

    void copyThenPasteCopiesFilesAndFolders() {
        WriteText(File("home/a/one.txt"), "first");
        WriteText(File("home/a/tree/inner/deep.bin"), "deep");
        QFile::setPermissions(File("home/a/one.txt"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(QFile::link("inner/deep.bin", File("home/a/tree/link")));
        Show("home/a");
        Select({"one.txt", "tree"});
        Button("Copy")->trigger();
        QVERIFY(QApplication::clipboard()
                    ->mimeData()
                    ->data("x-special/gnome-copied-files")
                    .startsWith("copy\n"));
        Show("home/b");
        Button("Paste")->trigger();
        QCOMPARE(ReadText(File("home/b/one.txt")), "first");
        QCOMPARE(QFileInfo(File("home/b/one.txt")).permissions() & 0x7000,
                 QFile::ReadOwner | QFile::ExeOwner);
        QCOMPARE(ReadText(File("home/b/tree/inner/deep.bin")), "deep");
        QCOMPARE(QFileInfo(File("home/b/tree/link")).symLinkTarget(),
                 File("home/b/tree/inner/deep.bin"));
        QCOMPARE(Entries(File("home/a")), QStringList({"one.txt", "tree"}));
        QCOMPARE(ReadText(File("home/a/tree/inner/deep.bin")), "deep");
        // Copied, not cut: it can be pasted again.
        QVERIFY(QApplication::clipboard()->mimeData()->hasUrls());
    }

    // A name the folder holds is asked about: Yes replaces it and puts the old one in the
    // trash, No leaves that item out, Cancel leaves everything as it was.
    void aTakenNameIsAskedAbout_data() {
        // Columns: the answer given, what home/b/same.txt must then hold, whether the clash-free
        // other.txt arrives, and how many items land in the trash.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("clashing");
        QTest::addColumn<bool>("otherPasted");
        QTest::addColumn<int>("inTrash");
        QTest::newRow("yes") << int(Answer::kYes) << QByteArray("new") << true << 1;
        QTest::newRow("no") << int(Answer::kNo) << QByteArray("old") << true << 0;
        // With Cancel even other.txt, which clashes with nothing, must be absent after the paste.
        QTest::newRow("cancel") << int(Answer::kCancel) << QByteArray("old") << false << 0;
    }
    void aTakenNameIsAskedAbout() {
        QFETCH(int, answer);
        QFETCH(QByteArray, clashing);
        QFETCH(bool, otherPasted);
        QFETCH(int, inTrash);
        WriteText(File("home/a/same.txt"), "new");
        WriteText(File("home/a/other.txt"), "other");
        WriteText(File("home/b/same.txt"), "old");
        Show("home/a");
        Select({"other.txt", "same.txt"});
        Button("Copy")->trigger();
        Show("home/b");
        prompts_->answers = {static_cast<Answer>(answer)};
        Button("Paste")->trigger();
        QCOMPARE(prompts_->questions, QStringList({"Query: \"same.txt\" already exists in " +
                                                   File("home/b") + ". Replace it?"}));
        QCOMPARE(ReadText(File("home/b/same.txt")), clashing);
        QCOMPARE(QFileInfo::exists(File("home/b/other.txt")), otherPasted);
        QCOMPARE(Entries(File("data/Trash/files")).size(), inTrash);
        if (inTrash == 1) {
            QCOMPARE(ReadText(File("data/Trash/files/same.txt")), "old");
        }
        QVERIFY(prompts_->errors.isEmpty());
    }

    // Pasted into the folder it came from, a copy gets the name file managers give it.
    void aCopyBesideItsOriginalIsNamedACopy() {
        WriteText(File("home/a/notes.txt"), "n");
        QDir().mkpath(File("home/a/photos"));
        Show("home/a");
        Select({"notes.txt", "photos"});
        Button("Copy")->trigger();
        // Two pastes into the source folder: the first gives "notes (copy).txt" and "photos
        // (copy)", the second gives "(copy 2)". The marker goes before a file's extension and at
        // the end of a folder's name.
        Button("Paste")->trigger();
        Button("Paste")->trigger();
        QCOMPARE(Entries(File("home/a")),
                 QStringList({"notes (copy 2).txt", "notes (copy).txt", "notes.txt", "photos",
                              "photos (copy 2)", "photos (copy)"}));
        QVERIFY(prompts_->questions.isEmpty());
    }

    // What a file manager put on the clipboard: a bare URI list is a copy, GNOME's text can
    // say cut.
    void aFileManagersClipboardPastes() {
        WriteText(File("home/a/listed.txt"), "l");
        WriteText(File("home/a/gnome.txt"), "g");
        // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is created
        // without a parent and never deleted here.
        auto* listed = new QMimeData;
        listed->setUrls({QUrl::fromLocalFile(File("home/a/listed.txt"))});
        QApplication::clipboard()->setMimeData(listed);
        Show("home/b");
        Button("Paste")->trigger();
        auto* gnome = new QMimeData;
        gnome->setData("x-special/gnome-copied-files",
                       "cut\n" + QUrl::fromLocalFile(File("home/a/gnome.txt")).toEncoded());
        QApplication::clipboard()->setMimeData(gnome);
        Button("Paste")->trigger();
        // listed.txt, offered as a bare URL list, stays in home/a as a copy; gnome.txt, marked
        // "cut", has moved.
        QCOMPARE(Entries(File("home/a")), QStringList({"listed.txt"}));
        QCOMPARE(Entries(File("home/b")), QStringList({"gnome.txt", "listed.txt"}));
    }

    // A folder pasted into itself or into a folder inside it is refused, and so is a file
    // that is not on this machine; nothing changes on the disk.
    void impossiblePastesAreRefused() {
        QDir().mkpath(File("home/a/inside"));
        Show("home");
        Select({"a"});
        // Cutting home/a and pasting into home/a/inside must be refused with a single error naming
        // a.
        Button("Cut")->trigger();
        Show("home/a/inside");
        Button("Paste")->trigger();
        QCOMPARE(prompts_->errors, QStringList({"a can't go into itself."}));
        auto* remote = new QMimeData;
        // A non-file URL, which must be refused as not being on this machine.
        remote->setUrls({QUrl("sftp://host/file.txt")});
        QApplication::clipboard()->setMimeData(remote);
        Button("Paste")->trigger();
        QCOMPARE(prompts_->errors.size(), 2);
        QCOMPARE(prompts_->errors[1], "Only files on this computer can be pasted here.");
        // Neither refused paste changed home or home/a.
        QCOMPARE(Entries(File("home")), QStringList({"a", "b"}));
        QCOMPARE(Entries(File("home/a")), QStringList({"inside"}));
    }

    // Delete asks first; No keeps the files, Yes moves them to the trash with their
    // .trashinfo records.
    void deleteMovesTheSelectionToTheTrash() {
        WriteText(File("home/a/old.txt"), "o");
        QDir().mkpath(File("home/a/folder/sub"));
        Show("home/a");
        Select({"folder", "old.txt"});
        // No, then Yes: both triggers ask, so two identical questions accumulate and both count
        // the two selected items.
        prompts_->answers = {Answer::kNo};
        Button("Delete the current selected file.")->trigger();
        QCOMPARE(Entries(File("home/a")), QStringList({"folder", "old.txt"}));
        prompts_->answers = {Answer::kYes};
        Button("Delete the current selected file.")->trigger();
        QCOMPARE(prompts_->questions, QStringList({"Query: Move 2 items to the trash?",
                                                   "Query: Move 2 items to the trash?"}));
        QVERIFY(Entries(File("home/a")).isEmpty());
        QCOMPARE(Entries(File("data/Trash/files")), QStringList({"folder", "old.txt"}));
        QVERIFY(QFileInfo(File("data/Trash/files/folder/sub")).isDir());
        QCOMPARE(Entries(File("data/Trash/info")),
                 QStringList({"folder.trashinfo", "old.txt.trashinfo"}));
        // The record's Path holds the original absolute path, percent-encoded with '/' left as it
        // is.
        QVERIFY(ReadText(File("data/Trash/info/old.txt.trashinfo"))
                    .contains("Path=" + QUrl::toPercentEncoding(File("home/a/old.txt"), "/")));
    }

    void newFolderStartsEditingItsName() {
        WriteText(File("home/a/listed.txt"), "l");
        Show("home/a");
        // The folder's first listing is in.
        QTRY_COMPARE(list_->model()->rowCount(list_->rootIndex()), 1);
        // The folder exists on disk as soon as the trigger returns, and its name editor is already
        // open.
        Button("New Folder")->trigger();
        QVERIFY(QFileInfo(File("home/a/New Folder")).isDir());
        QLineEdit* editor = list_->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor != nullptr);
        QCOMPARE(editor->text(), "New Folder");
        editor->setText("Named");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFileInfo(File("home/a/Named")).isDir());
        // After the rename "New Folder" is free again, so the next folder takes it and the one
        // after gets "New Folder 1".
        Button("New Folder")->trigger();
        Button("New Folder")->trigger();
        QCOMPARE(Entries(File("home/a")),
                 QStringList({"Named", "New Folder", "New Folder 1", "listed.txt"}));
    }

    // A folder's total is counted in the background and shown when it is known.
    void propertiesGiveAFoldersTotal() {
        // 3000 bytes plus 1234 bytes in a subfolder; the folder's total must count both: 4,234,
        // with digit grouping.
        WriteText(File("home/a/x.bin"), QByteArray(3000, 'x'));
        WriteText(File("home/a/sub/y.bin"), QByteArray(1234, 'y'));
        // Owner rwx and group r-x only; row 6 must spell this as "rwxr-x---".
        QFile::setPermissions(File("home/a"), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup);
        // Returns caption and value pairs in a fixed order. For a folder the Size is "Counting…"
        // at first, while a file's size (row 2) is given at once.
        const auto rows = DescribeDiskEntry(File("home/a"));
        QStringList captions;
        for (const auto& row : rows) {
            captions << row.first;
        }
        QCOMPARE(captions, QStringList({"Path", "Type", "Size", "Modified", "Accessed", "Created",
                                        "Permissions", "Owner"}));
        QCOMPARE(rows[0].second, File("home/a"));
        QCOMPARE(rows[2].second, "Counting…");
        QCOMPARE(rows[6].second, "rwxr-x---");
        QCOMPARE(DescribeDiskEntry(File("home/a/x.bin"))[2].second, "3,000 bytes");
        const PropertiesDialog dialog(File("home/a"));
        // QTRY_COMPARE runs the event loop while it polls, so the background count can finish and
        // update the "Size" label.
        QTRY_COMPARE(dialog.findChild<QLabel*>("Size")->text(), "4,234 bytes");
    }

  private:
    ExplorerPane& Pane() const { return window_->Explorer(); }
    // Names are relative to the scratch folder, as in File().
    void Show(const char* folder) { Pane().GoTo(File(folder)); }
    QAction* Button(const QString& text) const {
        for (QAction* action : Pane().Toolbar().actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        // qFatal ends the whole run, not just this test, when a button's text is not found.
        qFatal("no button %s", qPrintable(text));
    }
    // Selects the named rows of the list once the model has read them.
    void Select(const QStringList& names) {
        // Waits until the model holds as many rows as the folder has entries on disk, since the
        // listing may arrive after GoTo returns.
        const QModelIndex root = list_->rootIndex();
        QTRY_COMPARE(list_->model()->rowCount(root),
                     qsizetype(Entries(Pane().CurrentFolder()).size()));
        // Any earlier selection is dropped, so only the named rows end up selected.
        list_->selectionModel()->clearSelection();
        for (int row = 0; row < list_->model()->rowCount(root); ++row) {
            const QModelIndex index = list_->model()->index(row, 0, root);
            if (names.contains(index.data().toString())) {
                list_->selectionModel()->select(
                    index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        // Checks the pane's own view of the selection, so a misspelled name fails here rather than
        // later.
        QCOMPARE(Pane().SelectedPaths().size(), names.size());
    }

    // Set in init() from the window's child named "ExploreShellList".
    QTreeView* list_ = nullptr;
};

}  // namespace nerit::ui

QTEST_MAIN(nerit::ui::ExplorerFilesTest)
#include "explorer_files_test.moc"
