// Drops on the image views. Files from any program (a file manager, the explorer pane, another
// NeritISO window) are added to the folder under the pointer, or to the folder the list shows;
// entries dragged inside the image are moved there, or copied with Ctrl. A drag without a file
// list is refused at the view's border, and so are the places a drag from here cannot go.
#pragma once

#include <QObject>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QModelIndex;
class QPoint;
class QTableView;
class QTreeView;

namespace nerit {
class NeritISONodeTree;
}

namespace nerit::ui {

class CleanupFolders;
class DocumentHost;
class DropHighlight;
class EditCommands;
class ExtractCommands;
class ISOBrowser;
class ImageDragSource;

class ImageDropTarget : public QObject {
    Q_OBJECT

  public:
    struct Parts {
        DocumentHost& host;
        ISOBrowser& browser;
        EditCommands& edits;
        ExtractCommands& extraction;
        ImageDragSource& source;
        CleanupFolders& cleanup;
    };
    ImageDropTarget(const Parts& parts, QTreeView& tree, QTableView& list,
                    QObject* parent = nullptr);

    void ListDragOver(QDragMoveEvent& event);
    void ListDragLeave();
    void ListDrop(QDropEvent& event);
    void TreeDragOver(QDragMoveEvent& event);
    void TreeDragLeave();
    void TreeDrop(QDropEvent& event);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What a drop at a place of a view would do: into folder, or refused; onRow when the
    // folder is the one under the pointer (drop-highlighted), not the one the list shows.
    struct Target {
        NeritISONodeTree* folder = nullptr;
        bool refused = false;
        bool onRow = false;
    };
    bool FromHere(const QDropEvent& event) const;
    // Move inside the image, copy with Ctrl; from elsewhere, always a copy.
    Qt::DropAction Effect(const QDropEvent& event) const;
    Target ListTarget(const QDropEvent& event, QModelIndex& row) const;
    Target TreeTarget(const QDropEvent& event) const;
    bool Refused(NeritISONodeTree& folder) const;
    void MoveOrCopyDragged(NeritISONodeTree& target, bool move);
    void DropFilesFromData(const QMimeData& data, NeritISONodeTree& target);
    static void Answer(QDropEvent& event, bool accepted, Qt::DropAction effect);

    Parts parts_;
    QTreeView& tree_;
    QTableView& list_;
    DropHighlight* listHighlight_;
    DropHighlight* treeHighlight_;
    NeritISONodeTree* hoverNode_ = nullptr;
};

}  // namespace nerit::ui
