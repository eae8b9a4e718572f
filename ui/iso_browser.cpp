#include "ui/iso_browser.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "ui/format_with_commas.h"
#include "ui/iso_list_model.h"

namespace nerit::ui {

namespace {

constexpr int kNodeRole = Qt::UserRole;

NeritISONodeTree* DirectoryOf(const QTreeWidgetItem* item) {
    return item == nullptr
               ? nullptr
               : static_cast<NeritISONodeTree*>(item->data(0, kNodeRole).value<void*>());
}

}  // namespace

QString FilesAndBytes(std::uint64_t files, std::uint64_t bytes) {
    return QStringLiteral("%1 files  %2 bytes")
        .arg(files)
        .arg(QString::fromStdString(FormatWithCommas(bytes)));
}

ISOBrowser::ISOBrowser(QTreeWidget& tree, QTableView& list, QObject* parent)
    : QObject(parent),
      tree_(tree),
      list_(list),
      model_(new ISOListModel(this)),
      folderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon)),
      openFolderIcon_(QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon)),
      discIcon_(QApplication::style()->standardIcon(QStyle::SP_DriveCDIcon)) {
    list_.setModel(model_);
    list_.horizontalHeader()->setSortIndicatorShown(true);
    list_.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    connect(list_.horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ISOBrowser::SortByColumn);
    connect(list_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ISOBrowser::UpdateSelectionSummary);
    connect(&list_, &QTableView::doubleClicked, this, &ISOBrowser::ListDoubleClicked);
    connect(&tree_, &QTreeWidget::itemSelectionChanged, this, &ISOBrowser::TreeSelectionChanged);
}

void ISOBrowser::Clear() {
    model_->SetDirectory(nullptr);
    currentDir_ = nullptr;
    const QSignalBlocker blocker(tree_);
    tree_.clear();
    treeItems_.clear();
    openItem_ = nullptr;
}

QTreeWidgetItem* ISOBrowser::NewTreeItem(NeritISONodeTree& directory, const QIcon& icon) {
    auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(directory.Name())));
    item->setIcon(0, icon);
    item->setData(0, kNodeRole, QVariant::fromValue(static_cast<void*>(&directory)));
    treeItems_.insert(&directory, item);
    return item;
}

void ISOBrowser::FillTree(NeritISOControl& document) {
    Clear();
    if (document.Root() == nullptr) {
        return;
    }
    QTreeWidgetItem* root = NewTreeItem(*document.Root(), discIcon_);
    AddTreeChildren(*root, *document.Root());
    tree_.addTopLevelItem(root);
    root->setExpanded(true);
    tree_.setCurrentItem(root);
}

void ISOBrowser::AddTreeChildren(QTreeWidgetItem& item, NeritISONodeTree& directory) {
    QList<QTreeWidgetItem*> added;
    for (const auto& child : directory.Children()) {
        if (!child->IsDirectory()) {
            continue;
        }
        auto& folder = static_cast<NeritISONodeTree&>(*child);
        QTreeWidgetItem* childItem = NewTreeItem(folder, folderIcon_);
        AddTreeChildren(*childItem, folder);
        added << childItem;
    }
    item.addChildren(added);
}

QTreeWidgetItem* ISOBrowser::TreeItemOf(const NeritISONodeTree* directory) const {
    return treeItems_.value(directory, nullptr);
}

void ISOBrowser::TreeSelectionChanged() {
    // The selected folder shows the open-folder picture; the root keeps the disc.
    QTreeWidgetItem* selected = tree_.currentItem();
    if (openItem_ != nullptr && openItem_ != selected) {
        openItem_->setIcon(0, folderIcon_);
    }
    openItem_ = selected != nullptr && selected->parent() != nullptr ? selected : nullptr;
    if (openItem_ != nullptr) {
        openItem_->setIcon(0, openFolderIcon_);
    }
    if (NeritISONodeTree* directory = DirectoryOf(selected)) {
        ShowDirectory(*directory);
    }
}

void ISOBrowser::ShowDirectory(NeritISONodeTree& directory) {
    currentDir_ = &directory;
    emit directorySummaryChanged(
        FilesAndBytes(directory.Children().size(), directory.TotalBytes()));
    sort_ = SortState{};
    list_.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    if (!directory.Children().empty()) {
        SortEntries(directory, sort_, model_->Types());
    }
    model_->SetDirectory(&directory);
    UpdateSelectionSummary();
}

void ISOBrowser::SortByColumn(int column) {
    const auto clicked = static_cast<SortColumn>(column);
    if (clicked != sort_.column) {
        sort_ = SortState{clicked, false};
    } else {
        sort_.descending = !sort_.descending;
    }
    list_.horizontalHeader()->setSortIndicator(
        column, sort_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (currentDir_ != nullptr && !currentDir_->Children().empty()) {
        SortEntries(*currentDir_, sort_, model_->Types());
        model_->Refresh();
    }
}

void ISOBrowser::UpdateSelectionSummary() {
    const QModelIndexList rows = list_.selectionModel() != nullptr
                                     ? list_.selectionModel()->selectedRows()
                                     : QModelIndexList();
    if (rows.isEmpty() || currentDir_ == nullptr) {
        emit selectionSummaryChanged(QString());
        return;
    }
    std::uint64_t bytes = 0;
    for (const QModelIndex& row : rows) {
        if (const NeritISONodeObject* entry = model_->NodeAt(row.row())) {
            bytes += entry->Size();
        }
    }
    emit selectionSummaryChanged(FilesAndBytes(static_cast<std::uint64_t>(rows.size()), bytes));
}

void ISOBrowser::UpOneLevel() {
    if (currentDir_ == nullptr || currentDir_->Parent() == nullptr) {
        return;
    }
    if (QTreeWidgetItem* parent = TreeItemOf(currentDir_->Parent())) {
        tree_.setCurrentItem(parent);
    }
}

bool ISOBrowser::ShowFolderAt(const QString& path) {
    QTreeWidgetItem* item = tree_.topLevelItem(0);
    for (const QString& name : path.split('/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem* found = nullptr;
        for (int i = 0; item != nullptr && i < item->childCount() && found == nullptr; ++i) {
            found = item->child(i)->text(0) == name ? item->child(i) : nullptr;
        }
        if (found == nullptr) {
            return false;
        }
        item->setExpanded(true);
        item = found;
    }
    if (item == nullptr) {
        return false;
    }
    tree_.setCurrentItem(item);
    return true;
}

void ISOBrowser::ListDoubleClicked(const QModelIndex& index) {
    const NeritISONodeObject* entry = model_->NodeAt(index.row());
    if (entry != nullptr && entry->IsDirectory()) {
        if (QTreeWidgetItem* item = TreeItemOf(static_cast<const NeritISONodeTree*>(entry))) {
            tree_.setCurrentItem(item);
        }
    }
}

}  // namespace nerit::ui
