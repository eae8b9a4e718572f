/*
 * Presents the document's folders as a tree model whose rows are listed lazily. The single top row
 * is the root. Each folder's subfolders go into listed_ the first time a view asks, and rows_
 * gives each listed folder's row in its parent's listing; every index carries its folder pointer.
 * The document's notices then patch these listings in place: an insert becomes a row insertion, a
 * removal a row removal, a reorder relists the folder and moves persistent indexes, and a reset
 * drops everything and rereads the root.
 */
#include "ui/folder_tree_model.h"

#include <QApplication>
#include <QStyle>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "ui/document_signals.h"

namespace nerit::ui {

FolderTreeModel::FolderTreeModel(DocumentSignals& notices, QObject* parent)
    : QAbstractItemModel(parent),
      notices_(notices),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)),
      openFolderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
      discIcon_(QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon)) {
    connect(&notices, &DocumentSignals::childrenInserted, this, &FolderTreeModel::ChildrenInserted);
    connect(&notices, &DocumentSignals::childrenAboutToBeRemoved, this,
            &FolderTreeModel::ChildrenAboutToBeRemoved);
    connect(&notices, &DocumentSignals::childrenAboutToBeReordered, this,
            &FolderTreeModel::ChildrenAboutToBeReordered);
    connect(&notices, &DocumentSignals::childrenReordered, this,
            &FolderTreeModel::ChildrenReordered);
    connect(&notices, &DocumentSignals::nodeRenamed, this, &FolderTreeModel::NodeRenamed);
    connect(&notices, &DocumentSignals::aboutToReset, this, &FolderTreeModel::AboutToReset);
    connect(&notices, &DocumentSignals::wasReset, this, &FolderTreeModel::WasReset);
    // A model made before any document has no root and shows no rows until a reset notice brings
    // one.
    if (notices.Document() != nullptr) {
        root_ = notices.Document()->Root();
    }
}

NeritISONodeTree* FolderTreeModel::FolderAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<NeritISONodeTree*>(index.internalPointer()) : nullptr;
}

NeritISONodeTree* FolderTreeModel::AsFolder(const NeritISONodeTree& folder, int row) {
    // The row counts among all of the folder's children, files included, not among the listed
    // subfolders.
    NeritISONodeObject* child = folder.Children()[static_cast<std::size_t>(row)].get();
    return child->IsDirectory() ? static_cast<NeritISONodeTree*>(child) : nullptr;
}

const FolderTreeModel::Folders& FolderTreeModel::SubfoldersOf(
    const NeritISONodeTree* folder) const {
    auto listed = listed_.find(folder);
    if (listed == listed_.end()) {
        Folders folders;
        for (int row = 0; row < static_cast<int>(folder->Children().size()); ++row) {
            if (NeritISONodeTree* below = AsFolder(*folder, row)) {
                folders.push_back(below);
            }
        }
        listed = listed_.emplace(folder, std::move(folders)).first;
        // A fresh listing numbers its folders 0 to n-1 in rows_, which parent() and IndexOf read.
        Number(listed->second, 0);
    }
    return listed->second;
}

void FolderTreeModel::Number(const Folders& folders, std::size_t row) const {
    for (; row < folders.size(); ++row) {
        // Only rows from the given one on are rewritten, as an insert or erase there shifts just
        // those after it; inserting at 2 in a listing of 5 renumbers rows 2 to 5.
        rows_[folders[row]] = static_cast<int>(row);
    }
}

void FolderTreeModel::Forget(const NeritISONodeTree* folder) {
    rows_.erase(folder);
    const auto listed = listed_.find(folder);
    if (listed == listed_.end()) {
        return;
    }
    // Folders below are forgotten before this listing goes, so no listing or row of a folder
    // anywhere under it remains.
    for (const NeritISONodeTree* below : listed->second) {
        Forget(below);
    }
    listed_.erase(folder);
}

QModelIndex FolderTreeModel::IndexOf(const NeritISONodeTree* folder) const {
    if (folder == nullptr || root_ == nullptr) {
        return {};
    }
    const NeritISONodeTree* above = folder->Parent();
    if (above == nullptr) {
        // The root is the one top-level row, at 0; any other folder without a parent is not in
        // this tree.
        return folder == root_ ? createIndex(0, 0, root_) : QModelIndex();
    }
    if (!IndexOf(above).isValid()) {
        return {};
    }
    // Listing the parent is what gives folder its entry in rows_; a node that is not a subfolder
    // of it gets an invalid index.
    SubfoldersOf(above);
    const auto row = rows_.find(folder);
    return row == rows_.end() ? QModelIndex() : createIndex(row->second, 0, folder);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    if (!parent.isValid()) {
        // hasIndex checks rowCount, which is 1 with a root, so the only top-level index is row 0
        // and it stands for the root.
        return createIndex(row, column, root_);
    }
    return createIndex(row, column, SubfoldersOf(FolderAt(parent))[static_cast<std::size_t>(row)]);
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const NeritISONodeTree* folder = FolderAt(child);
    const NeritISONodeTree* above = folder == nullptr ? nullptr : folder->Parent();
    if (above == nullptr) {
        return {};
    }
    // A listed folder's parent was listed first: that is how its index was made.
    const auto row = rows_.find(above);
    // The root is in no listing and so has no entry in rows_; its row comes out as 0, the top row
    // it holds.
    return createIndex(row == rows_.end() ? 0 : row->second, 0, above);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    // With a single column, only column 0 has children.
    if (parent.column() > 0) {
        return 0;
    }
    if (!parent.isValid()) {
        return root_ == nullptr ? 0 : 1;
    }
    return static_cast<int>(SubfoldersOf(FolderAt(parent)).size());
}

int FolderTreeModel::columnCount(const QModelIndex& /*parent*/) const {
    return 1;
}

// A folder's label can be edited; the rename it asks for is the window's command to make.
Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsEditable : flags;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const NeritISONodeTree* folder = FolderAt(index);
    if (folder == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return QString::fromStdString(folder->Name());
        case Qt::DecorationRole:
            if (folder == root_) {
                return discIcon_;
            }
            // open_ is persistent, so it still matches the open folder after rows above it move.
            return index == open_ ? openFolderIcon_ : folderIcon_;
        default:
            return {};
    }
}

void FolderTreeModel::SetOpenFolder(const QModelIndex& index) {
    const QPersistentModelIndex was = open_;
    open_ = index;
    // Both the old and the new open folder repaint their icon; an invalid one, such as no folder
    // open before, is skipped.
    for (const QModelIndex& changed : {QModelIndex(was), index}) {
        if (changed.isValid()) {
            emit dataChanged(changed, changed, {Qt::DecorationRole});
        }
    }
}

int FolderTreeModel::PlaceOf(const NeritISONodeTree& folder, int row) const {
    // Mostly a child is added at the end, right after the last folder or a few files later.
    while (row-- > 0) {
        if (const NeritISONodeTree* before = AsFolder(folder, row)) {
            const auto listed = rows_.find(before);
            if (listed != rows_.end()) {
                return listed->second + 1;
            }
        }
    }
    return 0;
}

void FolderTreeModel::ChildrenInserted(const NeritISONodeTree& folder, int first, int last) {
    const auto listed = listed_.find(&folder);
    if (listed == listed_.end()) {
        return;  // listed with the new folders when first asked for
    }
    // A reference stays valid while listings are added; an iterator may not.
    Folders& folders = listed->second;
    for (int row = first; row <= last; ++row) {
        NeritISONodeTree* added = AsFolder(folder, row);
        // Files are skipped, and a folder that already has a row is not inserted twice.
        if (added == nullptr || rows_.contains(added)) {
            continue;
        }
        const int place = PlaceOf(folder, row);
        // Each folder is its own one-row insertion, placed against the listing as it stands, so
        // several folders added by one notice end up in their child order.
        beginInsertRows(IndexOf(&folder), place, place);
        folders.insert(folders.begin() + place, added);
        Number(folders, static_cast<std::size_t>(place));
        endInsertRows();
    }
}

void FolderTreeModel::ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, int first,
                                               int last) {
    const auto listed = listed_.find(&folder);
    if (listed == listed_.end()) {
        return;
    }
    Folders& folders = listed->second;
    // Each folder among the removed children is reported as its own one-row removal at its listed
    // row, while the node is still there.
    for (int row = last; row >= first; --row) {
        const NeritISONodeTree* removed = AsFolder(folder, row);
        const auto place = removed == nullptr ? rows_.end() : rows_.find(removed);
        if (place == rows_.end()) {
            continue;
        }
        const int at = place->second;
        beginRemoveRows(IndexOf(&folder), at, at);
        // Forget drops the folder's row and everything listed beneath it before the erase, so
        // rows_ and listed_ never point at the removed node.
        Forget(removed);
        folders.erase(folders.begin() + at);
        Number(folders, static_cast<std::size_t>(at));
        endRemoveRows();
    }
}

void FolderTreeModel::ChildrenAboutToBeReordered(const NeritISONodeTree& folder) {
    // Fewer than two folders keep their order, whatever the files do.
    const auto listed = listed_.find(&folder);
    if (listed == listed_.end() || listed->second.size() < 2) {
        return;
    }
    // Remembered so that ChildrenReordered acts only on a reorder whose start was announced; an
    // unlisted folder, or one with under two subfolders, gets neither notice.
    reordering_ = &folder;
    emit layoutAboutToBeChanged({QPersistentModelIndex(IndexOf(&folder))},
                                QAbstractItemModel::VerticalSortHint);
}

void FolderTreeModel::ChildrenReordered(const NeritISONodeTree& folder) {
    if (reordering_ != &folder) {
        return;
    }
    reordering_ = nullptr;
    // Only this folder's listing is rebuilt from the new child order, which also renumbers its
    // subfolders in rows_; listings deeper down keep their contents.
    listed_.erase(&folder);
    SubfoldersOf(&folder);
    QModelIndexList from;
    QModelIndexList to;
    // Every persistent index of a direct subfolder is moved to that folder's new row, as
    // layoutChanged expects, so selections and the open folder follow the reorder.
    for (const QModelIndex& held : persistentIndexList()) {
        NeritISONodeTree* moved = FolderAt(held);
        if (moved != nullptr && moved->Parent() == &folder) {
            from << held;
            to << createIndex(rows_.at(moved), held.column(), moved);
        }
    }
    changePersistentIndexList(from, to);
    emit layoutChanged({QPersistentModelIndex(IndexOf(&folder))},
                       QAbstractItemModel::VerticalSortHint);
}

void FolderTreeModel::NodeRenamed(const NeritISONodeObject& node) {
    if (!node.IsDirectory()) {
        return;
    }
    const auto* folder = static_cast<const NeritISONodeTree*>(&node);
    // Only a folder the model shows, the root or one with a row, is repainted; others read their
    // new name when first listed.
    if (folder == root_ || rows_.contains(folder)) {
        const QModelIndex renamed = IndexOf(folder);
        emit dataChanged(renamed, renamed, {Qt::DisplayRole});
    }
}

void FolderTreeModel::AboutToReset() {
    // Listings are cleared between beginResetModel and endResetModel, so no view reads the old
    // nodes while the document changes.
    beginResetModel();
    root_ = nullptr;
    reordering_ = nullptr;
    listed_.clear();
    rows_.clear();
}

void FolderTreeModel::WasReset() {
    root_ = notices_.Document() != nullptr ? notices_.Document()->Root() : nullptr;
    endResetModel();
}

}  // namespace nerit::ui
