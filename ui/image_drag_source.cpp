/*
 * Starts drags of image entries from the tree and list views by filtering the mouse events of
 * their viewports. A press records where it began, and a move past the start distance runs a QDrag
 * whose data BeginDrag makes; EndDrag clears that state once exec returns. In the list, a press on
 * a selected row is held back so the selection survives into the drag, and a release without a
 * drag applies the click that was held. ExtractDragged and KeepUntilExit serve the data object:
 * they extract the selection into a folder and hand that folder to the cleanup list.
 */
#include "ui/image_drag_source.h"

#include <QApplication>
#include <QDrag>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeView>

#include "core/nerit_iso_node_tree.h"
#include "ui/cleanup_folders.h"
#include "ui/extract_commands.h"
#include "ui/iso_browser.h"

namespace nerit::ui {

namespace {

bool LeftButtonHeld() {
    return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

bool MovedFar(const QPoint& from, const QPoint& to) {
    return (to - from).manhattanLength() >= QApplication::startDragDistance();
}

}  // namespace

ImageDragSource::ImageDragSource(ExtractCommands& extraction, ISOBrowser& browser, QTreeView& tree,
                                 QTableView& list, CleanupFolders& cleanup, QObject* parent)
    : DragOrigin(parent),
      extraction_(extraction),
      browser_(browser),
      tree_(tree),
      list_(list),
      cleanup_(cleanup) {
    tree_.viewport()->installEventFilter(this);
    list_.viewport()->installEventFilter(this);
}

DragMimeData* ImageDragSource::BeginDrag(SelectionView from, std::function<bool()> buttonDown) {
    NeritISONodeTree* current = browser_.CurrentDir();
    // A tree drag's source folder is the parent of the current folder; a list drag's is the
    // current folder itself.
    sourceDir_ = from == SelectionView::kTree && current != nullptr ? current->Parent() : current;
    from_ = from;
    active_ = new DragMimeData(*this, from, std::move(buttonDown));
    return active_;
}

void ImageDragSource::EndDrag() {
    active_ = nullptr;
    sourceDir_ = nullptr;
}

void ImageDragSource::StartDrag(SelectionView from) {
    QWidget* view = from == SelectionView::kTree ? tree_.viewport() : list_.viewport();
    // Held by QPointer because the data may be deleted while exec runs; Finish is called only if
    // it still exists.
    const QPointer<DragMimeData> data = BeginDrag(from, LeftButtonHeld);
    // Qt owns the drag once it ran: a target in another program may still ask for the data
    // after exec returns.
    auto* drag = new QDrag(view);
    drag->setMimeData(data);
    // Copy and move are offered, with move as the default; exec runs its own event loop until the
    // drop or the cancel.
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    EndDrag();
    if (data != nullptr) {
        data->Finish(result);
    }
}

QStringList ImageDragSource::ExtractDragged(const QString& folder, SelectionView from) {
    return extraction_.ExtractSelection(folder, from).names;
}

void ImageDragSource::KeepUntilExit(const QString& folder) {
    cleanup_.Add(folder);
}

bool ImageDragSource::eventFilter(QObject* watched, QEvent* event) {
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    // Only mouse events are examined; every other event passes on to the views.
    if (mouse == nullptr) {
        return false;
    }
    const QPoint position = mouse->position().toPoint();
    if (watched == tree_.viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            treeDown_ = position;
        } else if (event->type() == QEvent::MouseMove &&
                   mouse->buttons().testFlag(Qt::LeftButton)) {
            // A tree drag can start only while the left button is held.
            return TreeMouseMove(position);
        }
        return false;
    }
    if (watched != list_.viewport()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only a plain left press can be held back; with modifiers the view handles the click
            // as usual.
            return mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier &&
                   ListMousePress(position);
        case QEvent::MouseMove:
            return mouse->buttons().testFlag(Qt::LeftButton) && ListMouseMove(position);
        case QEvent::MouseButtonRelease:
            ListMouseRelease();
            return false;
        default:
            return false;
    }
}

bool ImageDragSource::TreeMouseMove(const QPoint& position) {
    const QModelIndex under = tree_.indexAt(position);
    const QItemSelectionModel* selection = tree_.selectionModel();
    // A tree drag needs the pointer to have moved the start distance from the press, no drag
    // already running, and a selected item under it that is not the root, whose parent index is
    // invalid.
    const bool startable = MovedFar(treeDown_, position) && active_ == nullptr &&
                           selection != nullptr && selection->hasSelection() && under.isValid() &&
                           under.parent().isValid() && selection->isSelected(under);
    if (!startable) {
        return false;
    }
    StartDrag(SelectionView::kTree);
    return true;
}

bool ImageDragSource::ListMousePress(const QPoint& position) {
    const QModelIndex under = list_.indexAt(position);
    if (!under.isValid() || !list_.selectionModel()->isRowSelected(under.row())) {
        return false;
    }
    // Consuming the press keeps the view from narrowing a selection of several rows to this one
    // before a drag can start; focus is set here because the view never sees the press.
    listDown_ = position;
    listPending_ = true;
    list_.setFocus(Qt::MouseFocusReason);
    return true;
}

bool ImageDragSource::ListMouseMove(const QPoint& position) {
    if (!listPending_) {
        return false;
    }
    if (MovedFar(listDown_, position) && active_ == nullptr &&
        list_.selectionModel()->hasSelection()) {
        listPending_ = false;
        StartDrag(SelectionView::kList);
    }
    // Moves are consumed while a press is held, even short of the distance, so the view does not
    // select rows by dragging.
    return true;
}

// A click on a selected row without a drag selects that row alone, as it would have at once.
void ImageDragSource::ListMouseRelease() {
    if (!listPending_) {
        return;
    }
    listPending_ = false;
    // The row under the press is used, not the row under the release.
    const QModelIndex under = list_.indexAt(listDown_);
    if (under.isValid()) {
        list_.selectionModel()->setCurrentIndex(
            under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

}  // namespace nerit::ui
