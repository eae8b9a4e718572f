#include "ui/iso_list_model.h"

#include <QApplication>
#include <QStyle>

#include "core/nerit_iso_node_tree.h"
#include "ui/format_with_commas.h"

namespace nerit::ui {

namespace {

enum Column { kName, kSize, kType, kTime, kColumns };

}  // namespace

ISOListModel::ISOListModel(QObject* parent)
    : QAbstractTableModel(parent),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)) {}

void ISOListModel::SetDirectory(NeritISONodeTree* directory) {
    beginResetModel();
    directory_ = directory;
    endResetModel();
}

void ISOListModel::Refresh() {
    beginResetModel();
    endResetModel();
}

NeritISONodeObject* ISOListModel::NodeAt(int row) const {
    if (directory_ == nullptr || row < 0 ||
        static_cast<std::size_t>(row) >= directory_->Children().size()) {
        return nullptr;
    }
    return directory_->Children()[static_cast<std::size_t>(row)].get();
}

int ISOListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || directory_ == nullptr) {
        return 0;
    }
    return static_cast<int>(directory_->Children().size());
}

int ISOListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ISOListModel::data(const QModelIndex& index, int role) const {
    const NeritISONodeObject* entry = NodeAt(index.row());
    if (entry == nullptr || !index.isValid()) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return DisplayText(*entry, index.column());
        case Qt::DecorationRole:
            return index.column() == kName ? Decoration(*entry) : QVariant();
        case Qt::TextAlignmentRole:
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
            return entry.IsDirectory() ? QString()
                                       : QString::fromStdString(FormatWithCommas(entry.Size()));
        case kType:
            return entry.IsDirectory() ? QStringLiteral("Directory")
                                       : types_.ForFileName(entry.Name()).name;
        case kTime:
            return QString::fromStdString(entry.DateText());
        default:
            return {};
    }
}

QVariant ISOListModel::Decoration(const NeritISONodeObject& entry) const {
    if (entry.IsDirectory()) {
        return folderIcon_;
    }
    const QIcon& icon = types_.ForFileName(entry.Name()).icon;
    return icon.isNull() ? QVariant() : QVariant(icon);
}

QVariant ISOListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        static const char* const kTitles[] = {"Name", "Size", "Type", "Time"};
        return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section])
                                                  : QVariant();
    }
    if (role == Qt::TextAlignmentRole && section == kSize) {
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

}  // namespace nerit::ui
