// Drags out of the image views: when a press on the tree's selected folder or the list's
// selected entries moves, the entries go out as a DragMimeData, moved by default inside the
// image and extracted for any other target. While a drag runs no second one starts, and the
// drop targets know it came from here.
#pragma once

#include <QPoint>
#include <vector>

#include "ui/drag_mime_data.h"

class QTableView;
class QTreeView;

namespace nerit {
class NeritISONodeTree;
}

namespace nerit::ui {

class CleanupFolders;
class ExtractCommands;
class ISOBrowser;

class ImageDragSource : public DragOrigin {
    Q_OBJECT

  public:
    ImageDragSource(ExtractCommands& extraction, ISOBrowser& browser, QTreeView& tree,
                    QTableView& list, CleanupFolders& cleanup, QObject* parent = nullptr);

    // The whole drag from the view's selection; returns when it ended.
    void StartDrag(SelectionView from);
    // The drag's data, made the active drag until EndDrag: StartDrag's first and last steps,
    // which tests take alone to drop the data by hand. buttonDown answers whether the drag's
    // button is held.
    DragMimeData* BeginDrag(SelectionView from, std::function<bool()> buttonDown);
    void EndDrag();

    // The data of the drag that runs from this window, else none.
    const QMimeData* ActiveDrag() const { return active_; }
    NeritISONodeTree* SourceDir() const { return sourceDir_; }
    SelectionView From() const { return from_; }

    QStringList ExtractDragged(const QString& folder, SelectionView from) override;
    void KeepUntilExit(const QString& folder) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool TreeMouseMove(const QPoint& position);
    bool ListMousePress(const QPoint& position);
    bool ListMouseMove(const QPoint& position);
    void ListMouseRelease();

    ExtractCommands& extraction_;
    ISOBrowser& browser_;
    QTreeView& tree_;
    QTableView& list_;
    CleanupFolders& cleanup_;
    DragMimeData* active_ = nullptr;
    NeritISONodeTree* sourceDir_ = nullptr;
    SelectionView from_ = SelectionView::kList;
    QPoint treeDown_;
    // A press on a selected list row keeps the selection whole for the drag it may start.
    QPoint listDown_;
    bool listPending_ = false;
};

}  // namespace nerit::ui
