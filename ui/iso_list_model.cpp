/*
 * Serves the entries of one document directory to a table view, and turns the document's paired
 * before/after notices into Qt's begin/end row, layout and reset calls. Each about-to notice for
 * the shown directory opens a Qt change and records its kind in change_. The matching done notice
 * closes it through ChangeDone or ChildrenReordered, so the pairs must arrive in order and must
 * not nest. A whole-document reset, or a removal that DocumentSignals::Takes reports as taking the
 * shown directory, drops the directory by resetting to none. Cells are built on request from the
 * child at that row, with type names and icons taken from types_.
 */
#include "ui/iso_list_model.h"

#include <utility>
#include <vector>

#include "core/nerit_iso_node_tree.h"
#include "ui/document_signals.h"
#include "ui/format_with_commas.h"

namespace nerit::ui {

namespace {

// The enumerators are also indexes into headerData's title table, and kColumns is the column
// count, so their order must match the titles.
enum Column { kName, kSize, kType, kTime, kColumns };

}  // namespace

ISOListModel::ISOListModel(DocumentSignals& notices, QObject* parent)
    : QAbstractTableModel(parent) {
    // Inserted and removed notices both go to ChangeDone, which ends whichever change the matching
    // about-to notice began. Notices for other folders leave change_ at kNone, so their done
    // notice ends nothing.
    connect(&notices, &DocumentSignals::childrenAboutToBeInserted, this,
            &ISOListModel::ChildrenAboutToBeInserted);
    connect(&notices, &DocumentSignals::childrenInserted, this, &ISOListModel::ChangeDone);
    connect(&notices, &DocumentSignals::childrenAboutToBeRemoved, this,
            &ISOListModel::ChildrenAboutToBeRemoved);
    connect(&notices, &DocumentSignals::childrenRemoved, this, &ISOListModel::ChangeDone);
    connect(&notices, &DocumentSignals::childrenAboutToBeReordered, this,
            &ISOListModel::ChildrenAboutToBeReordered);
    connect(&notices, &DocumentSignals::childrenReordered, this, &ISOListModel::ChildrenReordered);
    connect(&notices, &DocumentSignals::nodeRenamed, this, &ISOListModel::NodeRenamed);
    connect(&notices, &DocumentSignals::aboutToReset, this, &ISOListModel::AboutToReset);
}

// A reset rather than row removals: views drop every index and read the row count again. Passing
// nullptr empties the view.
void ISOListModel::SetDirectory(NeritISONodeTree* directory) {
    beginResetModel();
    directory_ = directory;
    endResetModel();
}

void ISOListModel::ChildrenAboutToBeInserted(const NeritISONodeTree& folder, int first, int last) {
    // Only the shown directory's children are rows; an insert anywhere else in the tree changes
    // nothing here.
    if (&folder == directory_) {
        beginInsertRows({}, first, last);
        change_ = Change::kInsert;
    }
}

void ISOListModel::ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, int first, int last) {
    if (&folder == directory_) {
        beginRemoveRows({}, first, last);
        change_ = Change::kRemove;
    } else if (directory_ != nullptr && DocumentSignals::Takes(folder, first, last, *directory_)) {
        SetDirectory(nullptr);
    }
}

void ISOListModel::ChildrenAboutToBeReordered(const NeritISONodeTree& folder) {
    if (&folder == directory_) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Captured after layoutAboutToBeChanged and before the tree reorders, so each held index
        // still names its entry's old row.
        layoutBefore_ = persistentIndexList();
        change_ = Change::kLayout;
    }
}

// Selections and the current row stay with their entries.
void ISOListModel::ChildrenReordered(const NeritISONodeTree& /*folder*/,
                                     std::span<const std::uint32_t> order) {
    // A reorder of another folder never set kLayout in its about-to notice, so there is nothing to
    // finish.
    if (change_ != Change::kLayout) {
        return;
    }
    change_ = Change::kNone;
    // order[row] is the old row of the entry now at row; inverting it gives the new row of each
    // old one. For example, order {2,0,1} gives rowNow {1,2,0}: the old row 0 is now row 1. This
    // expects order to hold each old row exactly once.
    std::vector<int> rowNow(order.size());
    for (std::size_t row = 0; row < order.size(); ++row) {
        rowNow[order[row]] = static_cast<int>(row);
    }
    QModelIndexList after;
    after.reserve(layoutBefore_.size());
    for (const QModelIndex& held : layoutBefore_) {
        // Each held index moves to its entry's new row and keeps its column.
        after << index(rowNow[static_cast<std::size_t>(held.row())], held.column());
    }
    changePersistentIndexList(layoutBefore_, after);
    layoutBefore_.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ISOListModel::NodeRenamed(const NeritISONodeObject& node) {
    // Only a child of the shown directory is a row here.
    if (directory_ == nullptr || node.Parent() != directory_) {
        return;
    }
    const auto& children = directory_->Children();
    for (std::size_t row = 0; row < children.size(); ++row) {
        if (children[row].get() == &node) {
            // Every column of the row is marked changed, not just Name.
            emit dataChanged(index(static_cast<int>(row), 0),
                             index(static_cast<int>(row), columnCount() - 1));
            return;
        }
    }
}

void ISOListModel::ChangeDone() {
    // Reads and clears the pending change in one step. A done notice with kNone or kLayout pending
    // ends nothing.
    const Change done = std::exchange(change_, Change::kNone);
    if (done == Change::kInsert) {
        endInsertRows();
    } else if (done == Change::kRemove) {
        endRemoveRows();
    }
}

void ISOListModel::AboutToReset() {
    // The reset can free the shown directory, so it is dropped before that happens.
    SetDirectory(nullptr);
}

NeritISONodeObject* ISOListModel::NodeAt(int row) const {
    // With no directory, or a row out of range, the result is nullptr, and data then returns an
    // empty variant.
    if (directory_ == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= directory_->Children().size()) {
        return nullptr;
    }
    return directory_->Children()[static_cast<std::size_t>(row)].get();
}

int ISOListModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    if (parent.isValid() || directory_ == nullptr) {
        return 0;
    }
    return static_cast<int>(directory_->Children().size());
}

int ISOListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

// A name's label can be edited; what the edit gives is a rename, which the window's commands
// make, so the model takes no data itself.
Qt::ItemFlags ISOListModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.column() == kName ? flags | Qt::ItemIsEditable : flags;
}

QVariant ISOListModel::data(const QModelIndex& index, int role) const {
    const NeritISONodeObject* entry = NodeAt(index.row());
    // An invalid index has row -1, so NodeAt already returns nullptr for it.
    if (entry == nullptr || !index.isValid()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return DisplayText(*entry, index.column());
        case Qt::EditRole:
            return index.column() == kName ? QString::fromStdString(entry->Name()) : QVariant();
        case Qt::DecorationRole:
            return index.column() == kName ? Decoration(*entry) : QVariant();
        case Qt::TextAlignmentRole:
            // Only Size is right-aligned, so the digits line up; every other column is
            // left-aligned.
            return index.column() == kSize ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                           : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ISOListModel::DisplayText(const NeritISONodeObject& entry, int column) const {
    switch (column) {
        case kName:
            return QString::fromStdString(entry.Name());
        case kSize:
            // Directories show a blank size; files show DataSize as FormatWithCommas renders it.
            return entry.IsDirectory() ? QString()
                                       : QString::fromStdString(FormatWithCommas(entry.DataSize()));
        case kType:
            return types_.ForEntry(entry).name;
        case kTime:
            return QString::fromStdString(entry.DateText());
        default:
            return {};
    }
}

QVariant ISOListModel::Decoration(const NeritISONodeObject& entry) const {
    const QIcon& icon = types_.ForEntry(entry).icon;
    // A null icon gives an empty variant, so the view draws no decoration.
    return icon.isNull() ? QVariant() : QVariant(icon);
}

QVariant ISOListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        static const char* const kTitles[] = {"Name", "Size", "Type", "Time"};
        // Sections outside the four columns get no title.
        return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section])
                                                  : QVariant();
    }
    if (role == Qt::TextAlignmentRole && section == kSize) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

}  // namespace nerit::ui
