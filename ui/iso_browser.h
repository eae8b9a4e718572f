// The two views of the open document: the image tree view with one row per folder, and the
// image list view showing the entries of the folder selected in the tree (CurrentDir), with its
// sort column and direction, the summaries for the status bar, and Up one level. Both follow the
// document's notices.
#pragma once

#include <QObject>
#include <QString>

#include "ui/entry_sorter.h"

class QTableView;
class QTreeView;
class QModelIndex;

namespace nerit {
class NeritISOControl;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::ui {

class DocumentSignals;
class FolderTreeModel;
class ISOListModel;

class ISOBrowser : public QObject {
    Q_OBJECT

  public:
    ISOBrowser(QTreeView& tree, QTableView& list, QObject* parent = nullptr);

    // Shows the document from its root on, and follows it.
    void FillTree(NeritISOControl& document);
    // Forgets the document shown so far (before it is handed away).
    void Clear();
    void ShowDirectory(NeritISONodeTree& directory);
    // Selects the folder at path (names separated by '/', from the root) in the tree, as a
    // click there would, which shows it; false when there is no such folder.
    bool ShowFolderAt(const QString& path);
    // The same for a folder of the document shown.
    void ShowFolder(const NeritISONodeTree& folder);
    void SortByColumn(int column);
    void UpOneLevel();
    void UpdateSelectionSummary();

    NeritISONodeTree* CurrentDir() const;
    const SortState& Sort() const { return sort_; }
    ISOListModel& Model() const { return *model_; }
    // The notices of the document shown: the window follows its sector total and modified
    // state through them.
    DocumentSignals& Notices() const { return *notices_; }

  signals:
    void directorySummaryChanged(const QString& text);
    void selectionSummaryChanged(const QString& text);

  private:
    void TreeCurrentChanged(const QModelIndex& current);
    void ShowTreeCurrent();
    void ShowRoot();
    void FolderAboutToLoseChildren(const NeritISONodeTree& folder, int first, int last);
    void FolderChanged(const NeritISONodeTree& folder);
    void ListDoubleClicked(const QModelIndex& index);
    void ShowDirectorySummary();

    QTreeView& tree_;
    QTableView& list_;
    DocumentSignals* notices_;
    FolderTreeModel* folders_ = nullptr;
    ISOListModel* model_ = nullptr;
    SortState sort_;
    bool showPending_ = false;
};

// "%d files  %s bytes", as both status bar summaries write it.
QString FilesAndBytes(std::uint64_t files, std::uint64_t bytes);

}  // namespace nerit::ui
