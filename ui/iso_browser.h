// The two views of the open document: the image tree view with one node per directory, and the
// image list view showing the entries of the directory selected in the tree (CurrentDir), with
// its sort column and direction, the summaries for the status bar, and Up one level.
#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QString>

#include "ui/entry_sorter.h"

class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QModelIndex;

namespace nerit {
class NeritISOControl;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::ui {

class ISOListModel;

class ISOBrowser : public QObject {
    Q_OBJECT

  public:
    ISOBrowser(QTreeWidget& tree, QTableView& list, QObject* parent = nullptr);

    // Rebuilds the tree from the document and shows its root.
    void FillTree(NeritISOControl& document);
    // Forgets everything of the document shown so far (before it is handed away).
    void Clear();
    void AddTreeChildren(QTreeWidgetItem& item, NeritISONodeTree& directory);
    void ShowDirectory(NeritISONodeTree& directory);
    // Selects the folder at path (names separated by '/', from the root) in the tree, as a
    // click there would, which shows it; false when there is no such folder.
    bool ShowFolderAt(const QString& path);
    void SortByColumn(int column);
    void UpOneLevel();
    void UpdateSelectionSummary();

    NeritISONodeTree* CurrentDir() const { return currentDir_; }
    const SortState& Sort() const { return sort_; }
    ISOListModel& Model() const { return *model_; }
    QTreeWidgetItem* TreeItemOf(const NeritISONodeTree* directory) const;

  signals:
    void directorySummaryChanged(const QString& text);
    void selectionSummaryChanged(const QString& text);

  private:
    void TreeSelectionChanged();
    void ListDoubleClicked(const QModelIndex& index);
    void ApplySort();
    QTreeWidgetItem* NewTreeItem(NeritISONodeTree& directory, const QIcon& icon);

    QTreeWidget& tree_;
    QTableView& list_;
    ISOListModel* model_;
    NeritISONodeTree* currentDir_ = nullptr;
    SortState sort_;
    // Each directory's tree node (viewHandle), and the directory each tree node shows.
    QHash<const NeritISONodeTree*, QTreeWidgetItem*> treeItems_;
    QTreeWidgetItem* openItem_ = nullptr;
    QIcon folderIcon_;
    QIcon openFolderIcon_;
    QIcon discIcon_;
};

// "%d files  %s bytes", as both status bar summaries write it.
QString FilesAndBytes(std::uint64_t files, std::uint64_t bytes);

}  // namespace nerit::ui
