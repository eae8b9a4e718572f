/*
 * Builds the file browser pane and keeps its parts in step: one QFileSystemModel feeds the
 * folders-only proxy behind the tree, the FreshFileSizes proxy behind both list views, and the
 * path box's completer. GoTo is where the shown folder changes, and the tree's current-folder
 * signal, the path box, Up, double-clicks on folders and Refresh all reach it. GoTo updates the
 * lists' root, the tree's current row and the path box together. Refresh swaps in a whole new
 * model through AttachModel, which points every proxy, view and the completer at it before
 * deleting the old one. The icon list and the detail list share a stack: SetViewStyle picks which
 * one shows, and SelectedPaths, EditName and StartEditing act on whichever is current.
 */
#include "ui/explorer_pane.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/edit_gate_delegate.h"
#include "ui/fresh_file_sizes.h"

namespace nerit::ui {

namespace {

// The folder tree shows folders only, over the same model as the list.
class FoldersOnly : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

  protected:
    // The source is always the QFileSystemModel set in AttachModel. The parent is checked at every
    // level, so file rows are dropped under each folder the tree expands.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = static_cast<QFileSystemModel*>(sourceModel());
        return files->isDir(files->index(row, 0, parent));
    }
};

// The suffix is compared without case, so "disk.ISO" matches, while "disk.iso.txt" has the suffix
// "txt" and does not.
bool IsIsoName(const QString& path) {
    return QFileInfo(path).suffix().compare(QStringLiteral("iso"), Qt::CaseInsensitive) == 0 &&
           path.contains('.');
}

}  // namespace

// Every widget and proxy is parented to the pane, so Qt deletes them with it. model_ is made
// later, in AttachModel, because it has to be handed to these views and proxies once they exist.
ExplorerPane::ExplorerPane(QWidget* parent)
    : QWidget(parent),
      folders_(new FoldersOnly(this)),
      listed_(new FreshFileSizes(this)),
      pathCompleter_(new QCompleter(this)),
      toolbar_(new QToolBar(this)),
      pathBox_(new QComboBox(this)),
      folderTree_(new QTreeView(this)),
      listStack_(new QStackedWidget(this)),
      iconList_(new QListView(this)),
      detailList_(new QTreeView(this)),
      styleActions_(new QActionGroup(this)) {
    pathBox_->setObjectName(QStringLiteral("ExploreShellCombo"));
    folderTree_->setObjectName(QStringLiteral("ExploreShellTree"));
    detailList_->setObjectName(QStringLiteral("ExploreShellList"));
    pathBox_->setEditable(true);
    // Completion offers folders in a list and never changes what was typed: Enter goes to
    // the folder as written.
    pathCompleter_->setCompletionMode(QCompleter::PopupCompletion);
    // Completion matches the typed prefix exactly as to case.
    pathCompleter_->setCaseSensitivity(Qt::CaseSensitive);
    pathBox_->setCompleter(pathCompleter_);
    folderTree_->setHeaderHidden(true);
    detailList_->setRootIsDecorated(false);
    detailList_->setItemsExpandable(false);
    detailList_->setSortingEnabled(true);
    // Names from A to Z, folders first, as file managers start.
    detailList_->sortByColumn(0, Qt::AscendingOrder);
    // Both list views get the same setup, so switching the view style keeps the selection mode,
    // the edit key, the popup menu and double-click behaviour.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(iconList_),
                                    static_cast<QAbstractItemView*>(detailList_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A double-click opens; names are edited with F2 or after New Folder.
        view->setEditTriggers(QAbstractItemView::EditKeyPressed);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QAbstractItemView::customContextMenuRequested, this,
                &ExplorerPane::ShowListMenu);
        // activated comes from a double-click or Enter, as the platform decides, and goes through
        // ListActivated to Activate.
        connect(view, &QAbstractItemView::activated, this, &ExplorerPane::ListActivated);
    }
    listStack_->addWidget(iconList_);
    listStack_->addWidget(detailList_);
    // The toolbar is filled before it is put at the top of the right column.
    BuildToolbar();

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(toolbar_);
    rightLayout->addWidget(listStack_);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(3);
    splitter->addWidget(folderTree_);
    splitter->addWidget(right);
    // The starting pixel widths of the tree and of the right column.
    splitter->setSizes({217, 480});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    // The order matters: GoTo maps paths through model_ and the proxies, so the model has to be
    // attached first.
    AttachModel();
    SetViewStyle(ExplorerViewStyle::kDetails);
    GoTo(QDir::homePath());
}

// The model goes first, while the icon provider its thread may use is still there.
ExplorerPane::~ExplorerPane() {
    // Members are destroyed before ~QWidget deletes children. Without this delete, model_ would
    // still exist after icons_ was gone.
    delete model_;
}

void ExplorerPane::BuildToolbar() {
    toolbar_->setIconSize(QSize(16, 16));
    toolbar_->addWidget(pathBox_);
    // eventFilter resizes the path box whenever the toolbar is resized.
    toolbar_->installEventFilter(this);
    QStyle* style = QApplication::style();
    QAction* up =
        toolbar_->addAction(style->standardIcon(QStyle::SP_FileDialogToParent),
                            QStringLiteral("Up one level"), this, &ExplorerPane::UpOneLevel);
    up->setStatusTip(up->text());
    QAction* refresh = toolbar_->addAction(style->standardIcon(QStyle::SP_BrowserReload),
                                           QStringLiteral("Refresh"), this, &ExplorerPane::Refresh);
    refresh->setStatusTip(refresh->text());
    auto* view = new QToolButton(toolbar_);
    view->setText(QStringLiteral("View"));
    view->setToolTip(QStringLiteral("View"));
    view->setIcon(style->standardIcon(QStyle::SP_FileDialogDetailedView));
    view->setPopupMode(QToolButton::InstantPopup);
    view->setMenu(BuildViewMenu(view));
    // Kept as the anchor before which AddFileButtons inserts the file command buttons.
    viewButton_ = toolbar_->addWidget(view);
    // Enter in the path box or a choice from its list only navigates to real folders. Any other
    // text is left in the box, and the view does not move.
    connect(pathBox_, &QComboBox::textActivated, this, [this](const QString& text) {
        if (QFileInfo(text).isDir()) {
            GoTo(text);
        }
    });
}

// Called once for the toolbar's View button and again for every list popup. Each call adds four
// more actions to styleActions_.
QMenu* ExplorerPane::BuildViewMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const char* const kStyles[] = {"Large Icons", "Small Icons", "List", "Details"};
    // The index i doubles as the ExplorerViewStyle value, because kStyles lists the names in the
    // enum's order 0 to 3.
    for (int i = 0; i < 4; ++i) {
        QAction* action = menu->addAction(QString::fromLatin1(kStyles[i]));
        action->setCheckable(true);
        action->setData(i);
        styleActions_->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, i] { SetViewStyle(static_cast<ExplorerViewStyle>(i)); });
    }
    // The checks are set again each time the menu opens, because the style may have been changed
    // from another copy of the menu.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions()) {
            action->setChecked(action->data().toInt() == static_cast<int>(style_));
        }
    });
    return menu;
}

// Builds a fresh model and repoints every consumer before deleting the old one, so no view or
// proxy is left holding a deleted model.
void ExplorerPane::AttachModel() {
    QFileSystemModel* previous = model_;
    model_ = new QFileSystemModel(this);
    model_->setIconProvider(&icons_);
    // Names can be edited in place (F2, New Folder).
    model_->setReadOnly(false);
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot);
    model_->setRootPath(QDir::rootPath());
    folders_->setSourceModel(model_);
    folderTree_->setModel(folders_);
    // The tree shows only the name column.
    for (int column = 1; column < model_->columnCount(); ++column) {
        folderTree_->hideColumn(column);
    }
    pathCompleter_->setModel(model_);
    listed_->setSourceModel(model_);
    iconList_->setModel(listed_);
    detailList_->setModel(listed_);
    // Names and types as wide as common ones: the header's default width cuts most of them
    // short while the date, the last column, takes all the room that is left.
    const int character = detailList_->fontMetrics().averageCharWidth();
    detailList_->setColumnWidth(0, 32 * character);
    detailList_->setColumnWidth(2, 22 * character);
    // setModel gives the tree a new selection model, so this connection has to be made again after
    // each attach.
    connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { TreeFolderChosen(index); });
    delete previous;
}

void ExplorerPane::GoTo(const QString& folder) {
    // cleanPath normalises the path, so "/home/u/../u/" becomes "/home/u". This keeps the path box
    // entries and the comparisons consistent.
    current_ = QDir::cleanPath(folder);
    const QModelIndex index = model_->index(current_);
    const QModelIndex listed = listed_->mapFromSource(index);
    iconList_->setRootIndex(listed);
    detailList_->setRootIndex(listed);
    listed_->SetShownFolder(listed);
    const QModelIndex inTree = folders_->mapFromSource(index);
    // The blocker stops setCurrentIndex from firing currentChanged, which would call
    // TreeFolderChosen and then GoTo again. When the call came from the tree itself, the current
    // row already matches and this step is skipped.
    if (inTree.isValid() && folderTree_->currentIndex() != inTree) {
        const QSignalBlocker blocker(folderTree_->selectionModel());
        folderTree_->setCurrentIndex(inTree);
        folderTree_->scrollTo(inTree);
        folderTree_->expand(inTree);
    }
    // The path box keeps a history with the newest folder on top. A folder already listed is not
    // added twice.
    if (pathBox_->findText(current_) < 0) {
        pathBox_->insertItem(0, current_);
    }
    pathBox_->setCurrentText(current_);
}

QString ExplorerPane::CurrentFolder() const {
    return current_;
}

void ExplorerPane::TreeFolderChosen(const QModelIndex& index) {
    const QString path = model_->filePath(folders_->mapToSource(index));
    if (!path.isEmpty()) {
        GoTo(path);
    }
}

// The current stack page is one of the two list views, chosen by SetViewStyle.
QStringList ExplorerPane::SelectedPaths() const {
    const auto* view = static_cast<const QAbstractItemView*>(listStack_->currentWidget());
    QModelIndexList rows = view->selectionModel()->selectedRows();
    // Sorting by row gives the list's order, not the order of clicks. Selecting rows 5 and then 2
    // yields the path for row 2 first.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& row : rows) {
        paths << model_->filePath(row);
    }
    return paths;
}

void ExplorerPane::UpOneLevel() {
    QDir folder(current_);
    // At the file system root cdUp fails, and the pane stays where it is.
    if (folder.cdUp()) {
        GoTo(folder.absolutePath());
    }
}

// The folder is saved and restored through GoTo, because the new model's indexes replace the old
// ones that the views were rooted at.
void ExplorerPane::Refresh() {
    const QString folder = current_;
    AttachModel();
    GoTo(folder);
}

void ExplorerPane::SetViewStyle(ExplorerViewStyle style) {
    style_ = style;
    // Three styles reconfigure the one icon list. Details only switches to detailList_ and leaves
    // the icon list's settings as they were.
    switch (style) {
        case ExplorerViewStyle::kLargeIcons:
            iconList_->setViewMode(QListView::IconMode);
            iconList_->setIconSize(QSize(32, 32));
            iconList_->setGridSize(QSize(88, 64));
            break;
        case ExplorerViewStyle::kSmallIcons:
            iconList_->setViewMode(QListView::IconMode);
            iconList_->setIconSize(QSize(16, 16));
            iconList_->setGridSize(QSize(140, 22));
            break;
        case ExplorerViewStyle::kList:
            iconList_->setViewMode(QListView::ListMode);
            iconList_->setIconSize(QSize(16, 16));
            // An empty grid size lets each item size to its text. Flowing top to bottom with
            // wrapping lays the items out in columns.
            iconList_->setGridSize(QSize());
            iconList_->setFlow(QListView::TopToBottom);
            iconList_->setWrapping(true);
            break;
        case ExplorerViewStyle::kDetails:
            break;
    }
    // Icon views take drops by default, and with editable names the model would move the
    // files dropped on a folder's icon: the pane takes no drops.
    iconList_->viewport()->setAcceptDrops(false);
    listStack_->setCurrentWidget(style == ExplorerViewStyle::kDetails
                                     ? static_cast<QWidget*>(detailList_)
                                     : static_cast<QWidget*>(iconList_));
}

// Sorting is always ascending. Arrange(1) sorts by size, and the header's sort indicator follows
// in Details.
void ExplorerPane::Arrange(int column) {
    detailList_->sortByColumn(column, Qt::AscendingOrder);
    model_->sort(column, Qt::AscendingOrder);
}

// The menu is built fresh for each request and lives only while exec blocks. The actions added by
// listMenuBuilt handlers die with it.
void ExplorerPane::ShowListMenu(const QPoint& position) {
    QMenu menu(this);
    QMenu* view = BuildViewMenu(&menu);
    view->setTitle(QStringLiteral("View"));
    menu.addMenu(view);
    menu.addSeparator();
    QMenu* arrange = menu.addMenu(QStringLiteral("Arrange Icons"));
    const std::pair<const char*, int> kArrangements[] = {
        {"By Name", 0}, {"By Type", 2}, {"By Size", 1}, {"By Date", 3}};
    for (const auto& [caption, column] : kArrangements) {
        arrange->addAction(QString::fromLatin1(caption), this,
                           [this, column = column] { Arrange(column); });
    }
    menu.addAction(QStringLiteral("Refresh"), this, &ExplorerPane::Refresh);
    emit listMenuBuilt(&menu);
    // sender() is the list view that asked for the menu. When there is none, the pane's own
    // coordinates are used.
    auto* source = qobject_cast<QWidget*>(sender());
    menu.exec(source != nullptr ? source->mapToGlobal(position) : mapToGlobal(position));
}

void ExplorerPane::AddFileButtons(const QList<QAction*>& buttons) {
    // The file buttons land after Refresh and before View.
    toolbar_->insertActions(viewButton_, buttons);
}

void ExplorerPane::EditName(const QString& path) {
    StartEditing(path);
    // A listing of the folder begun before the item was made drops its row when it ends, and
    // the editor with it: the next listing brings the row back, and the editor is opened
    // again unless the user has finished with it.
    auto* view = static_cast<QAbstractItemView*>(listStack_->currentWidget());
    // The item's parent folder: for "/home/u/New Folder" it is "/home/u", which is compared with
    // each directoryLoaded path.
    const QString folder = QFileInfo(path).absolutePath();
    // pending scopes both connections: deleting it disconnects them. The retry therefore runs at
    // most once, and not at all if the editor closes first.
    auto* pending = new QObject(this);
    connect(view->itemDelegate(), &QAbstractItemDelegate::closeEditor, pending,
            [pending] { pending->deleteLater(); });
    connect(model_, &QFileSystemModel::directoryLoaded, pending,
            [this, view, pending, folder, path](const QString& loaded) {
                if (loaded != folder) {
                    return;
                }
                pending->deleteLater();
                // Open editors are direct children of the viewport. If one is visible, the user is
                // still editing, and no second editor is started.
                const QList<QWidget*> editors =
                    view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
                const bool shown =
                    std::any_of(editors.begin(), editors.end(),
                                [](const QWidget* editor) { return editor->isVisible(); });
                if (!shown && QFileInfo::exists(path)) {
                    StartEditing(path);
                }
            });
}

void ExplorerPane::RefuseTreeEditsWhile(std::function<bool()> refused) {
    // Each call replaces the tree's delegate with a new one owned by the tree.
    folderTree_->setItemDelegate(new EditGateDelegate(std::move(refused), folderTree_));
}

void ExplorerPane::StartEditing(const QString& path) {
    // The path's model index is mapped into listed_, because the views show the proxy and not the
    // model.
    const QModelIndex index = listed_->mapFromSource(model_->index(path));
    auto* view = static_cast<QAbstractItemView*>(listStack_->currentWidget());
    view->setCurrentIndex(index);
    view->scrollTo(index);
    view->edit(index);
}

void ExplorerPane::ListActivated(const QModelIndex& index) {
    // The index comes from listed_ and has to be mapped back to the model before its path can be
    // read.
    Activate(model_->filePath(listed_->mapToSource(index)));
}

void ExplorerPane::Activate(const QString& path) {
    // An empty path, such as one read from an invalid index, does nothing.
    if (path.isEmpty()) {
        return;
    }
    // Checking isFile sends a folder named "x.iso" to GoTo and not to the image opener.
    if (IsIsoName(path) && QFileInfo(path).isFile()) {
        emit openImageRequested(path);
    } else if (QFileInfo(path).isDir()) {
        GoTo(path);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

bool ExplorerPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == toolbar_ && event->type() == QEvent::Resize) {
        // The width is the toolbar's width minus 252, kept between 0 and 320. A 500-pixel toolbar
        // gives 248, a 700-pixel toolbar 320, and a 200-pixel toolbar 0.
        pathBox_->setFixedWidth(std::clamp(toolbar_->width() - 252, 0, 320));
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace nerit::ui
