/*
 * Turns the window's add, new-folder, delete, rename and select-all requests into the core's tree
 * commands on the directory the browser shows. Every add goes through AddPathsToDirectory under a
 * progress window and reports its first failure through the host. Labels are edited only when a
 * command opens an editor; the two delegates hand the committed text back to ListLabelEdited and
 * TreeLabelEdited, which rename the entry found at that row through the browser's model or the
 * tree's folder model.
 */
#include "ui/edit_commands.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>
#include <algorithm>
#include <vector>

#include "core/nerit_iso_node_tree.h"
#include "core/tree_commands.h"
#include "ui/add_progress.h"
#include "ui/document_host.h"
#include "ui/folder_tree_model.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"
#include "ui/label_edit_delegate.h"
#include "ui/user_prompts.h"
#include "ui/wait_cursor.h"

namespace nerit::ui {

namespace {

// Folders are named in the tree with at most this many characters.
constexpr qsizetype kTreeLabelCharacters = 15;

}  // namespace

QString TreeLabelText(const QString& typed) {
    // Counting UCS-4 code points means a character outside the basic plane, stored as two UTF-16
    // units, still counts once.
    const QList<uint> characters = typed.toUcs4();
    // A name of 15 or fewer characters comes back unchanged; one of 20 keeps its first 15.
    if (characters.size() <= kTreeLabelCharacters) {
        return typed;
    }
    // QList<uint> and char32_t share a 32-bit layout, so the list's buffer is read as is.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()),
                             kTreeLabelCharacters);
}

EditCommands::EditCommands(DocumentHost& host, ISOBrowser& browser, QTreeView& tree,
                           QTableView& list, QObject* parent)
    : QObject(parent), host_(host), browser_(browser), tree_(tree), list_(list) {
    // Labels change only through the commands: F2, the toolbar and the popup menus.
    list_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only column 0, the name, gets the delegate; the list's other columns keep the default
    // delegate.
    list_.setItemDelegateForColumn(
        0, new LabelEditDelegate([this](const QPersistentModelIndex& row,
                                        const QString& text) { ListLabelEdited(row, text); },
                                 this));
    tree_.setItemDelegate(
        new LabelEditDelegate([this](const QPersistentModelIndex& row,
                                     const QString& text) { TreeLabelEdited(row, text); },
                              this));
}

FolderTreeModel& EditCommands::Folders() const {
    // The tree's model is expected to be a FolderTreeModel; the cast does not check it.
    return *static_cast<FolderTreeModel*>(tree_.model());
}

void EditCommands::AddFiles() {
    // With no directory shown there is nowhere to add to, so no dialog opens.
    if (browser_.CurrentDir() == nullptr) {
        return;
    }
    const QStringList files = host_.Prompts().ChooseFilesToOpen(
        host_.Window(),
        {QStringLiteral("Add Files"), QString(), QStringLiteral("All Files(*.*)|*.*")});
    // An empty list, as from a cancelled dialog, adds nothing.
    if (!files.isEmpty()) {
        AddPathsToDirectory(*browser_.CurrentDir(), files);
    }
}

void EditCommands::AddDirectory() {
    if (browser_.CurrentDir() == nullptr) {
        return;
    }
    const std::optional<QString> folder =
        host_.Prompts().ChooseFolder(host_.Window(), QStringLiteral("Please choose folder"));
    if (folder) {
        AddPathsToDirectory(*browser_.CurrentDir(), {*folder});
    }
}

void EditCommands::AddPaths(const QStringList& paths) {
    // The empty strings the pane sends for items without a path are dropped here, and nothing runs
    // if none is left.
    QStringList real = paths;
    real.removeAll(QString());
    if (browser_.CurrentDir() != nullptr && !real.isEmpty()) {
        AddPathsToDirectory(*browser_.CurrentDir(), real);
    }
}

void EditCommands::AddPathsToDirectory(NeritISONodeTree& target, const QStringList& paths) {
    Outcome failed;
    {
        // The progress lives in this block, so its window is gone before any error is shown below.
        const AddProgress progress(host_.Window());
        for (const QString& path : paths) {
            failed = AddEntryFromDisk(target, path.toStdString(), progress.Work());
            if (!failed.Ok()) {
                break;
            }
        }
    }
    // A cancel ends the loop like a failure but shows no message.
    if (!failed.Ok() && !failed.Cancelled()) {
        host_.ShowResultError(failed);
    }
}

void EditCommands::NewFolder() {
    NeritISONodeTree* folder = browser_.CurrentDir();
    // A failed creation leaves nothing to edit, so no editor opens.
    if (folder == nullptr || !NewFolderIn(*folder).Ok()) {
        return;
    }
    // A new folder is its folder's last entry until the folder is sorted again.
    const QModelIndex last = list_.model()->index(list_.model()->rowCount() - 1, 0);
    // The new row becomes current before edit() so the editor opens on it; the committed name
    // reaches ListLabelEdited.
    list_.setCurrentIndex(last);
    list_.edit(last);
}

void EditCommands::Remove(const std::vector<NeritISONodeObject*>& entries) {
    // The busy cursor stays for the whole batch and returns when this scope ends.
    const WaitCursor wait;
    for (NeritISONodeObject* entry : entries) {
        // A failed removal leaves the entry where it is, as the views show.
        RemoveEntry(*entry);
    }
}

void EditCommands::DeleteListSelection() {
    const QModelIndexList rows = list_.selectionModel()->selectedRows();
    if (rows.isEmpty() || browser_.CurrentDir() == nullptr) {
        return;
    }
    // All entries are looked up before any is removed, since a removal can shift the rows after
    // it.
    std::vector<int> order;
    for (const QModelIndex& row : rows) {
        order.push_back(row.row());
    }
    // Sorting the rows makes the removal follow list order, not the order in which they were
    // selected.
    std::sort(order.begin(), order.end());
    std::vector<NeritISONodeObject*> entries;
    for (const int row : order) {
        entries.push_back(browser_.Model().NodeAt(row));
    }
    list_.clearSelection();
    Remove(entries);
}

void EditCommands::DeleteTreeSelection() {
    const QModelIndexList selected = tree_.selectionModel()->selectedRows();
    std::vector<NeritISONodeObject*> entries;
    for (const QModelIndex& row : selected) {
        entries.push_back(Folders().FolderAt(row));
    }
    // The root stays: it is the image.
    std::erase_if(entries, [](const NeritISONodeObject* entry) {
        // FolderAt can yield null, and an entry with no parent is the root.
        return entry == nullptr || entry->Parent() == nullptr;
    });
    Remove(entries);
}

void EditCommands::RenameInList() {
    const QModelIndexList rows = list_.selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // selectedRows follows selection order, so the lowest row is sought: with rows 7, 2 and 5
    // selected, row 2 is edited.
    const QModelIndex first = *std::min_element(
        rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    list_.edit(first);
}

void EditCommands::RenameInTree() {
    const QModelIndex current = tree_.currentIndex();
    // The current index can lie outside the selection, so it is edited only while it is also
    // selected.
    if (current.isValid() && tree_.selectionModel()->isSelected(current)) {
        tree_.edit(current);
    }
}

void EditCommands::SelectAll() {
    list_.selectAll();
}

void EditCommands::ListLabelEdited(const QPersistentModelIndex& row, const QString& text) {
    // The persistent index still names the same row if rows moved while the editor was open;
    // NodeAt may find nothing there.
    if (NeritISONodeObject* entry = browser_.Model().NodeAt(row.row())) {
        Rename(*entry, text);
    }
}

// The root's label is the volume's name.
void EditCommands::TreeLabelEdited(const QPersistentModelIndex& row, const QString& text) {
    if (NeritISONodeTree* folder = Folders().FolderAt(row)) {
        // Tree labels are cut to 15 characters before the rename, so a longer typed name never
        // reaches the core.
        Rename(*folder, TreeLabelText(text));
    }
}

void EditCommands::Rename(NeritISONodeObject& entry, const QString& text) {
    // A refused rename leaves the old name and shows why.
    if (const Outcome renamed = RenameEntry(entry, text.toStdString()); !renamed.Ok()) {
        host_.ShowResultError(renamed);
    }
}

}  // namespace nerit::ui
