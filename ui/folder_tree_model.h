// The image tree view's model: the document's root and, under each folder, the folders it holds
// in the order of its children, following the document's notices.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QPersistentModelIndex>
#include <span>
#include <unordered_map>
#include <vector>

namespace nerit {
class NeritISONodeObject;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::ui {

class DocumentSignals;

// An index points at its folder. A folder's rows are listed the first time a view asks for them
// and from then on follow the notices; a removal reaches the model while the folder is still
// there, and afterwards nothing in the model points at it.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    explicit FolderTreeModel(DocumentSignals& notices, QObject* parent = nullptr);

    NeritISONodeTree* FolderAt(const QModelIndex& index) const;
    // Lists the folders above on the way; invalid for a folder not in the tree.
    QModelIndex IndexOf(const NeritISONodeTree* folder) const;
    // The folder that shows the open-folder picture (the one the list shows); the root keeps
    // the disc.
    void SetOpenFolder(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    using Folders = std::vector<NeritISONodeTree*>;

    // The child at row when it is a folder, else none.
    static NeritISONodeTree* AsFolder(const NeritISONodeTree& folder, int row);

    const Folders& SubfoldersOf(const NeritISONodeTree* folder) const;
    // Numbers folders from the one at row on.
    void Number(const Folders& folders, std::size_t row) const;
    // Drops the listing of folder and of every folder below it.
    void Forget(const NeritISONodeTree* folder);
    // Where the folder at row of the children goes among the listed folders.
    int PlaceOf(const NeritISONodeTree& folder, int row) const;

    void ChildrenInserted(const NeritISONodeTree& folder, int first, int last);
    void ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, int first, int last);
    void ChildrenAboutToBeReordered(const NeritISONodeTree& folder);
    void ChildrenReordered(const NeritISONodeTree& folder);
    void NodeRenamed(const NeritISONodeObject& node);
    void AboutToReset();
    void WasReset();

    DocumentSignals& notices_;
    NeritISONodeTree* root_ = nullptr;
    // The folders listed so far, and the row of each in its parent's listing. Node-based maps:
    // a listing handed out stays where it is while others are added.
    mutable std::unordered_map<const NeritISONodeTree*, Folders> listed_;
    mutable std::unordered_map<const NeritISONodeTree*, int> rows_;
    // The folder between the two notices of its reordering, when its rows are listed.
    const NeritISONodeTree* reordering_ = nullptr;
    QPersistentModelIndex open_;
    QIcon folderIcon_;
    QIcon openFolderIcon_;
    QIcon discIcon_;
};

}  // namespace nerit::ui
