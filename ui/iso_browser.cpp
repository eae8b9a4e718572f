/*
 * Wires a folder tree model and an entry list model, both fed by one DocumentSignals object, to
 * the tree and list views, and keeps them in step. The tree's current folder decides what the list
 * shows, while the notices' removals, insertions and resets move the tree, refresh the folder
 * summary or go back to the root. Showing a folder resets the sort to the first column ascending
 * and sorts the folder's children in place, so a show requested while a notice is still being
 * passed on is put off to a queued call. The two summary signals carry file and byte counts for
 * the current folder and for the list selection.
 */
#include "ui/iso_browser.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>

#include "core/image_path.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "ui/document_signals.h"
#include "ui/folder_tree_model.h"
#include "ui/format_with_commas.h"
#include "ui/iso_list_model.h"

namespace nerit::ui {

QString FilesAndBytes(std::uint64_t files, std::uint64_t bytes) {
    // Example: 3 files and 1234567 bytes give "3 files  " followed by the byte total as
    // FormatWithCommas writes it, then " bytes"; the file count is written plain.
    return QStringLiteral("%1 files  %2 bytes")
        .arg(files)
        .arg(QString::fromStdString(FormatWithCommas(bytes)));
}

ISOBrowser::ISOBrowser(QTreeView& tree, QTableView& list, QObject* parent)
    : QObject(parent), tree_(tree), list_(list), notices_(new DocumentSignals(this)) {
    // Heard before the models: the tree moves off a folder that goes while the folder is there.
    connect(notices_, &DocumentSignals::childrenAboutToBeRemoved, this,
            &ISOBrowser::FolderAboutToLoseChildren);
    folders_ = new FolderTreeModel(*notices_, this);
    model_ = new ISOListModel(*notices_, this);
    connect(notices_, &DocumentSignals::childrenInserted, this, &ISOBrowser::FolderChanged);
    connect(notices_, &DocumentSignals::childrenRemoved, this, &ISOBrowser::FolderChanged);
    // A reset of the watched document selects the root folder again.
    connect(notices_, &DocumentSignals::wasReset, this, &ISOBrowser::ShowRoot);
    tree_.setModel(folders_);
    // Connected only after setModel, because setModel gives the tree the selection model whose
    // signal is wanted here.
    connect(tree_.selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ISOBrowser::TreeCurrentChanged);
    list_.setModel(model_);
    list_.horizontalHeader()->setSortIndicatorShown(true);
    list_.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    connect(list_.horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ISOBrowser::SortByColumn);
    connect(list_.selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ISOBrowser::UpdateSelectionSummary);
    connect(&list_, &QTableView::doubleClicked, this, &ISOBrowser::ListDoubleClicked);
}

void ISOBrowser::Clear() {
    notices_->Watch(nullptr);
}

void ISOBrowser::FillTree(NeritISOControl& document) {
    notices_->Watch(&document);
}

NeritISONodeTree* ISOBrowser::CurrentDir() const {
    return model_->Directory();
}

void ISOBrowser::ShowRoot() {
    // With no document the model has no first row, and the tree is left alone.
    const QModelIndex root = folders_->index(0, 0);
    if (root.isValid()) {
        tree_.setExpanded(root, true);
        tree_.setCurrentIndex(root);
    }
}

void ISOBrowser::TreeCurrentChanged(const QModelIndex& current) {
    // The selected folder shows the open-folder picture; the root keeps the disc.
    folders_->SetOpenFolder(current);
    if (!notices_->Passing()) {
        ShowTreeCurrent();
    } else if (!showPending_) {
        // Showing sorts the folder, a change of the tree, which has to wait until the change
        // being announced is done.
        showPending_ = true;
        // showPending_ lets only one queued show be waiting, however many current changes arrive
        // during a notice; that show reads the tree's current index when it runs.
        QMetaObject::invokeMethod(this, &ISOBrowser::ShowTreeCurrent, Qt::QueuedConnection);
    }
}

void ISOBrowser::ShowTreeCurrent() {
    // Cleared first, so a change that arrives while this show runs can queue another.
    showPending_ = false;
    if (NeritISONodeTree* directory = folders_->FolderAt(tree_.currentIndex())) {
        ShowDirectory(*directory);
    }
}

void ISOBrowser::ShowDirectory(NeritISONodeTree& directory) {
    // Each folder shown starts sorted by column 0 ascending, and the header indicator is set to
    // match.
    sort_ = SortState{};
    list_.horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    if (!directory.Children().empty()) {
        SortEntries(directory, sort_, model_->Types());
    }
    // The model gets the folder after sorting, so it reads the sorted order.
    model_->SetDirectory(&directory);
    ShowDirectorySummary();
    // The list's rows have changed, so the selection summary is worked out again.
    UpdateSelectionSummary();
}

void ISOBrowser::ShowDirectorySummary() {
    if (const NeritISONodeTree* directory = CurrentDir()) {
        emit directorySummaryChanged(
            FilesAndBytes(directory->Children().size(), directory->TotalBytes()));
    }
}

// When the folder selected in the tree, or one above it, is about to go, the tree moves to the
// folder that held it, which the list shows once the removal is done.
void ISOBrowser::FolderAboutToLoseChildren(const NeritISONodeTree& folder, int first, int last) {
    const NeritISONodeTree* selected = folders_->FolderAt(tree_.currentIndex());
    if (selected != nullptr && DocumentSignals::Takes(folder, first, last, *selected)) {
        tree_.setCurrentIndex(folders_->IndexOf(&folder));
    }
}

void ISOBrowser::FolderChanged(const NeritISONodeTree& folder) {
    // Changes to any other folder leave the summary as it is.
    if (&folder == CurrentDir()) {
        ShowDirectorySummary();
    }
}

void ISOBrowser::SortByColumn(int column) {
    const auto clicked = static_cast<SortColumn>(column);
    // Example: sorted by column 0, a click on column 2 gives column 2 ascending; a second click on
    // column 2 gives descending.
    if (clicked != sort_.column) {
        sort_ = SortState{clicked, false};
    } else {
        sort_.descending = !sort_.descending;
    }
    list_.horizontalHeader()->setSortIndicator(
        column, sort_.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // The header indicator changes even when an empty folder or no folder leaves nothing to sort.
    if (NeritISONodeTree* directory = CurrentDir();
        directory != nullptr && !directory->Children().empty()) {
        SortEntries(*directory, sort_, model_->Types());
    }
}

void ISOBrowser::UpdateSelectionSummary() {
    const QModelIndexList rows = list_.selectionModel() != nullptr
                                     ? list_.selectionModel()->selectedRows()
                                     : QModelIndexList();
    if (rows.isEmpty() || CurrentDir() == nullptr) {
        emit selectionSummaryChanged(QString());
        return;
    }
    std::uint64_t bytes = 0;
    // selectedRows counts each row once, whatever number of its cells are selected.
    for (const QModelIndex& row : rows) {
        if (const NeritISONodeObject* entry = model_->NodeAt(row.row())) {
            // A row without a node still counts as a file but adds no bytes.
            bytes += entry->DataSize();
        }
    }
    emit selectionSummaryChanged(FilesAndBytes(static_cast<std::uint64_t>(rows.size()), bytes));
}

void ISOBrowser::UpOneLevel() {
    const NeritISONodeTree* directory = CurrentDir();
    // At the root Parent is null, so Up one level does nothing.
    if (directory != nullptr && directory->Parent() != nullptr) {
        tree_.setCurrentIndex(folders_->IndexOf(directory->Parent()));
    }
}

bool ISOBrowser::ShowFolderAt(const QString& path) {
    NeritISOControl* document = notices_->Document();
    // With no document or no image in it, no path can be found and the call returns false.
    const NeritISONodeTree* folder = document == nullptr || !document->HasImage()
                                         ? nullptr
                                         : FolderAt(*document->Root(), path.toStdString());
    if (folder == nullptr) {
        return false;
    }
    ShowFolder(*folder);
    return true;
}

void ISOBrowser::ShowFolder(const NeritISONodeTree& folder) {
    for (const NeritISONodeTree* above = folder.Parent(); above != nullptr;
         above = above->Parent()) {
        // Every folder above is expanded first so the target row is visible; setting it current
        // then shows it through TreeCurrentChanged.
        tree_.setExpanded(folders_->IndexOf(above), true);
    }
    tree_.setCurrentIndex(folders_->IndexOf(&folder));
}

void ISOBrowser::ListDoubleClicked(const QModelIndex& index) {
    const NeritISONodeObject* entry = model_->NodeAt(index.row());
    // Double-clicking a file does nothing; only folders are opened.
    if (entry != nullptr && entry->IsDirectory()) {
        ShowFolder(*static_cast<const NeritISONodeTree*>(entry));
    }
}

}  // namespace nerit::ui
