/*
 * Handles drag and drop onto the tree and list viewports through one event filter, which sends
 * enter, move, leave and drop events to a handler for each view. Each handler first works out a
 * Target (the folder a drop would land in, whether it is refused, and whether that folder is a
 * highlighted row), then answers the event with the action Effect picks. A drag counts as coming
 * from this window when its mime data is the very object the drag source holds as its active drag.
 * Such drags copy the source selection into the target folder and, for a move, then delete that
 * selection; outside drags hand their local file paths to the edit commands. The highlights and
 * hoverNode_ are cleared on leave and before each drop.
 */
#include "ui/image_drop_target.h"

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>
#include <QUrl>

#include "core/nerit_iso_node_tree.h"
#include "core/tree_commands.h"
#include "ui/cleanup_folders.h"
#include "ui/document_host.h"
#include "ui/drag_mime_data.h"
#include "ui/drop_highlight.h"
#include "ui/edit_commands.h"
#include "ui/folder_tree_model.h"
#include "ui/image_drag_source.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"
#include "ui/wait_cursor.h"

namespace nerit::ui {

namespace {

// Both the view and its viewport are switched on, because Qt delivers a view's drag events to its
// viewport, which is where the filter below listens.
void AcceptDrops(QAbstractItemView& view) {
    view.setAcceptDrops(true);
    view.viewport()->setAcceptDrops(true);
}

// Only paths of this computer can be read into an image.
Outcome NotLocal(const QUrl& url) {
    return WithOwnMessage(ResultCode::kFailed,
                          url.toDisplayString().toStdString() +
                              " is not on this computer; only local files and folders can be "
                              "added to the image.");
}

}  // namespace

ImageDropTarget::ImageDropTarget(const Parts& parts, QTreeView& tree, QTableView& list,
                                 QObject* parent)
    : QObject(parent),
      parts_(parts),
      tree_(tree),
      list_(list),
      listHighlight_(new DropHighlight(*list.viewport())),
      treeHighlight_(new DropHighlight(*tree.viewport())) {
    AcceptDrops(tree_);
    AcceptDrops(list_);
    // Returning true from eventFilter for the drag events keeps the views' own built-in drop
    // handling from ever seeing them.
    tree_.viewport()->installEventFilter(this);
    list_.viewport()->installEventFilter(this);
}

bool ImageDropTarget::eventFilter(QObject* watched, QEvent* event) {
    // Events of any object other than the two viewports are passed on untouched.
    const bool isList = watched == list_.viewport();
    if (!isList && watched != tree_.viewport()) {
        return false;
    }
    switch (event->type()) {
        case QEvent::DragEnter: {
            // A drag without a file list has nothing this window could add.
            auto& enter = static_cast<QDragEnterEvent&>(*event);
            // The effect is chosen on enter as well, so the cursor shows move or copy from the
            // first moment.
            Answer(enter, enter.mimeData()->hasUrls(), Effect(enter));
            return true;
        }
        case QEvent::DragMove:
            isList ? ListDragOver(static_cast<QDragMoveEvent&>(*event))
                   : TreeDragOver(static_cast<QDragMoveEvent&>(*event));
            return true;
        case QEvent::DragLeave:
            isList ? ListDragLeave() : TreeDragLeave();
            return true;
        case QEvent::Drop:
            isList ? ListDrop(static_cast<QDropEvent&>(*event))
                   : TreeDrop(static_cast<QDropEvent&>(*event));
            return true;
        default:
            return false;
    }
}

void ImageDropTarget::Answer(QDropEvent& event, bool accepted, Qt::DropAction effect) {
    if (accepted) {
        event.setDropAction(effect);
        event.accept();
    } else {
        // A refusal also sets IgnoreAction, so the pointer shows that nothing would happen here.
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
    }
}

bool ImageDropTarget::FromHere(const QDropEvent& event) const {
    // The check compares object identity, not content: a drag from another window with the same
    // formats still counts as an outside drag.
    return parts_.source.ActiveDrag() != nullptr && event.mimeData() == parts_.source.ActiveDrag();
}

Qt::DropAction ImageDropTarget::Effect(const QDropEvent& event) const {
    if (!FromHere(event)) {
        return Qt::CopyAction;
    }
    // Example: a drag from this window moves, but copies with Ctrl held; a drag from a file
    // manager copies whatever keys are down.
    return event.modifiers().testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

bool ImageDropTarget::Refused(NeritISONodeTree& folder) const {
    const NeritISONodeTree* source = parts_.source.SourceDir();
    // When no source folder is recorded, every drop of an own drag is refused; otherwise
    // CheckFolderTarget judges the folder against the source folder and the selection of the view
    // the drag started in.
    return source == nullptr ||
           !CheckFolderTarget(folder, *source, parts_.extraction.Selection(parts_.source.From()))
                .Ok();
}

ImageDropTarget::Target ImageDropTarget::ListTarget(const QDropEvent& event,
                                                    QModelIndex& row) const {
    // Over empty space indexAt gives an invalid index, so row stays invalid and node stays null.
    row = list_.indexAt(event.position().toPoint());
    NeritISONodeObject* node = row.isValid() ? parts_.browser.Model().NodeAt(row.row()) : nullptr;
    if (node != nullptr && node->IsDirectory()) {
        auto* folder = static_cast<NeritISONodeTree*>(node);
        // A folder row takes outside drags; only an own drag can be refused there.
        return {folder, FromHere(event) && Refused(*folder), true};
    }
    // A file row or empty space: the shown folder, which a drag from here comes from or leads
    // into (the tree's folder is the list's parent).
    if (FromHere(event)) {
        // No folder and refused: an own drag cannot be dropped into the folder the list already
        // shows.
        return {nullptr, true, false};
    }
    // CurrentDir can be null when nothing is shown; ListDrop then adds nothing.
    return {parts_.browser.CurrentDir(), false, false};
}

void ImageDropTarget::ListDragOver(QDragMoveEvent& event) {
    QModelIndex row;
    const Target target = ListTarget(event, row);
    if (target.onRow) {
        // Only a folder row under the pointer is highlighted and remembered in hoverNode_;
        // anywhere else both are cleared.
        listHighlight_->ShowOver(list_.visualRect(row));
        hoverNode_ = target.folder;
    } else {
        ListDragLeave();
    }
    if (row.isValid()) {
        // A row that is only partly visible scrolls fully into view, so dragging to the list's
        // edge reveals more rows.
        list_.scrollTo(row);
    }
    Answer(event, !target.refused, Effect(event));
}

void ImageDropTarget::ListDragLeave() {
    listHighlight_->hide();
    hoverNode_ = nullptr;
}

void ImageDropTarget::ListDrop(QDropEvent& event) {
    // The highlight goes first, so it is gone whether or not the drop is then refused.
    ListDragLeave();
    QModelIndex row;
    // The target is worked out again from the drop position rather than taken from the last
    // DragOver.
    const Target target = ListTarget(event, row);
    if (target.refused) {
        Answer(event, false, Qt::IgnoreAction);
        return;
    }
    const Qt::DropAction effect = Effect(event);
    if (target.folder != nullptr) {
        if (FromHere(event)) {
            MoveOrCopyDragged(*target.folder, effect == Qt::MoveAction);
        } else {
            DropFilesFromData(*event.mimeData(), *target.folder);
        }
    }
    Answer(event, true, effect);
}

ImageDropTarget::Target ImageDropTarget::TreeTarget(const QDropEvent& event) const {
    // With any other model on the tree no folder is found, so every drop there is refused.
    const auto* folders = qobject_cast<const FolderTreeModel*>(tree_.model());
    NeritISONodeTree* folder =
        folders != nullptr ? folders->FolderAt(tree_.indexAt(event.position().toPoint())) : nullptr;
    if (folder == nullptr) {
        // Empty space below the rows, or a row without a folder, refuses the drop.
        return {nullptr, true, false};
    }
    return {folder, FromHere(event) && Refused(*folder), true};
}

void ImageDropTarget::TreeDragOver(QDragMoveEvent& event) {
    const Target target = TreeTarget(event);
    if (target.folder == nullptr) {
        TreeDragLeave();
        Answer(event, false, Qt::IgnoreAction);
        return;
    }
    const QModelIndex node = tree_.indexAt(event.position().toPoint());
    treeHighlight_->ShowOver(tree_.visualRect(node));
    // Over the top row the tree shows the one above it, so a drag can climb the tree.
    const QModelIndex above = tree_.indexAbove(node);
    // Example: with the pointer on the row at the viewport's top and a row above it, scrolling to
    // that row shifts the tree down by one row.
    tree_.scrollTo(node == tree_.indexAt(QPoint(0, 0)) && above.isValid() ? above : node);
    Answer(event, !target.refused, Effect(event));
}

void ImageDropTarget::TreeDragLeave() {
    treeHighlight_->hide();
}

void ImageDropTarget::TreeDrop(QDropEvent& event) {
    TreeDragLeave();
    const Target target = TreeTarget(event);
    if (target.refused) {
        Answer(event, false, Qt::IgnoreAction);
        return;
    }
    const Qt::DropAction effect = Effect(event);
    // TreeTarget refuses whenever it has no folder, so target.folder is non-null here.
    if (FromHere(event)) {
        MoveOrCopyDragged(*target.folder, effect == Qt::MoveAction);
    } else {
        DropFilesFromData(*event.mimeData(), *target.folder);
    }
    Answer(event, true, effect);
}

// A move is every copy first and then the deletes, so a copy that fails deletes nothing; the
// copies made before it stay.
void ImageDropTarget::MoveOrCopyDragged(NeritISONodeTree& target, bool move) {
    // The wait cursor stays up for the whole copy-and-delete sequence.
    const WaitCursor wait;
    const SelectionView from = parts_.source.From();
    // The dragged entries are the current selection of the view the drag began in, read at drop
    // time.
    for (const NeritISONodeObject* entry : parts_.extraction.Selection(from)) {
        if (const Outcome copied = CopyEntry(*entry, target); !copied.Ok()) {
            // The first failing copy shows its error and stops, so the entries after it are not
            // copied either.
            parts_.host.ShowResultError(copied);
            return;
        }
    }
    if (!move) {
        return;
    }
    if (from == SelectionView::kList) {
        // The deletes go through the edit commands' selection deletes, not the copied list.
        parts_.edits.DeleteListSelection();
    } else {
        parts_.edits.DeleteTreeSelection();
    }
}

// Another NeritISO window's list starts with the workspace folder it extracted into, which
// this window then removes when it goes.
void ImageDropTarget::DropFilesFromData(const QMimeData& data, NeritISONodeTree& target) {
    const QString privateFormat = QString::fromLatin1(kPrivateDragFormat);
    const bool fromNerit = data.hasFormat(privateFormat);
    // Data from another window of this program carries its URIs in the private format, which is
    // read in preference to the plain URL list.
    const QList<QUrl> urls = fromNerit ? UrlsOfUriList(data.data(privateFormat)) : data.urls();
    QStringList paths;
    for (const QUrl& url : urls) {
        // A single non-local URL stops the whole drop before anything is added, including any
        // local paths listed before it.
        if (!url.isLocalFile()) {
            parts_.host.ShowResultError(NotLocal(url));
            return;
        }
        paths << url.toLocalFile();
    }
    if (fromNerit && !paths.isEmpty()) {
        // Example: paths [workspace, a, b] from another window: cleanup gets workspace, and only a
        // and b are added.
        parts_.cleanup.Add(paths.takeFirst());
    }
    if (!paths.isEmpty()) {
        parts_.edits.AddPathsToDirectory(target, paths);
    }
}

}  // namespace nerit::ui
