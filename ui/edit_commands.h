// The commands that change the open document's tree from the window: adds from disk (by dialog,
// from the explorer pane's selection, and the step all adds share), New Folder, Delete and
// Rename in the list and in the tree, and Select All. The rules are the core's tree commands;
// the views follow the document's notices.
#pragma once

#include <QObject>
#include <QStringList>
#include <vector>

class QPersistentModelIndex;
class QTableView;
class QTreeView;

namespace nerit {
class NeritISONodeObject;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::ui {

class DocumentHost;
class FolderTreeModel;
class ISOBrowser;

class EditCommands : public QObject {
    Q_OBJECT

  public:
    EditCommands(DocumentHost& host, ISOBrowser& browser, QTreeView& tree, QTableView& list,
                 QObject* parent = nullptr);

    void AddFiles();
    void AddDirectory();
    // The explorer pane's selected items, in list order; items without a path are skipped.
    void AddPaths(const QStringList& paths);
    // Adds each path in order, stopping at the first that clashes with a name in target or
    // fails; what was added before stays. A cancel in the progress stops it silently.
    void AddPathsToDirectory(NeritISONodeTree& target, const QStringList& paths);
    // A folder with the next free "New Folder" name, whose label the user then edits.
    void NewFolder();
    void DeleteListSelection();
    void DeleteTreeSelection();
    // Start editing the label of the list's first selected entry, or of the tree's folder.
    void RenameInList();
    void RenameInTree();
    void SelectAll();

  private:
    void ListLabelEdited(const QPersistentModelIndex& row, const QString& text);
    void TreeLabelEdited(const QPersistentModelIndex& row, const QString& text);
    void Rename(NeritISONodeObject& entry, const QString& text);
    void Remove(const std::vector<NeritISONodeObject*>& entries);
    FolderTreeModel& Folders() const;

    DocumentHost& host_;
    ISOBrowser& browser_;
    QTreeView& tree_;
    QTableView& list_;
};

// The text a tree label keeps: its first 15 characters.
QString TreeLabelText(const QString& typed);

}  // namespace nerit::ui
