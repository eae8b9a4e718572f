/*
 * Wires the edit commands to the image views: the list's toolbar buttons, the popup menus of the
 * list and the tree, shortcuts bound to each view, and the list's Enter key and double-click.
 * Every action routes to EditCommands, ItemOpener or ISOBrowser. This class only owns the actions
 * and menus, which are parented to itself, the window or a view. AddToExplorer and AddExtract
 * insert into the toolbar and menus built here, so they run after construction, and AddExtract's
 * positions rely on the popup order that BuildListPopup makes.
 */
#include "ui/edit_actions.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>

#include "core/nerit_iso_node_object.h"
#include "ui/edit_commands.h"
#include "ui/explorer_pane.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"
#include "ui/item_opener.h"

namespace nerit::ui {

EditActions::EditActions(EditCommands& edits, ItemOpener& opener, ISOBrowser& browser,
                         QTreeView& tree, QTableView& list, QWidget* window)
    : QObject(window), edits_(edits), opener_(opener), browser_(browser), tree_(tree), list_(list) {
    // The list's order is the toolbar's order; both folder-new entries share a theme icon and
    // differ only in their fallback.
    listToolbar_ = {
        Button("document-new", QStyle::SP_FileIcon, "Add Files", &EditCommands::AddFiles),
        Button("folder-new", QStyle::SP_DirIcon, "Add directory", &EditCommands::AddDirectory),
        Button("folder-new", QStyle::SP_FileDialogNewFolder, "New folder",
               &EditCommands::NewFolder),
        Button("edit-delete", QStyle::SP_TrashIcon, "Delete the current selected files",
               &EditCommands::DeleteListSelection),
        Button("edit-rename", QStyle::SP_FileDialogInfoView, "Rename",
               &EditCommands::RenameInList)};
    BuildListPopup(window);
    BuildTreePopup(window);
    BindListKeys();
    BindTreeKeys();
    // The filter is what lets Enter open an entry; see eventFilter.
    list_.installEventFilter(this);
    // A double-click on a folder is the browser's: it shows the folder.
    connect(&list_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A folder gets no handling here and is left to the browser.
        const NeritISONodeObject* entry = browser_.Model().NodeAt(index.row());
        if (entry != nullptr && !entry->IsDirectory()) {
            opener_.OpenEntry();
        }
    });
}

QAction* EditActions::Button(const char* icon, QStyle::StandardPixmap fallback, const char* hint,
                             void (EditCommands::*command)()) {
    // The theme icon is used where the desktop has one, the style's standard icon otherwise.
    const QIcon standard = QApplication::style()->standardIcon(fallback);
    auto* action = new QAction(QIcon::fromTheme(QString::fromLatin1(icon), standard),
                               QString::fromLatin1(hint), this);
    action->setStatusTip(action->text());
    // Triggered goes straight to the EditCommands member function, with no lambda in between.
    connect(action, &QAction::triggered, &edits_, command);
    return action;
}

void EditActions::AddToExplorer(ExplorerPane& explorer) {
    // Not an arrow: the pane's "Up one level" beside it has one.
    auto* add = new QAction(
        QIcon::fromTheme(QStringLiteral("list-add"),
                         QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton)),
        QStringLiteral("Add files to the current image file."), this);
    add->setStatusTip(add->text());
    connect(add, &QAction::triggered, this,
            [this, &explorer] { edits_.AddPaths(explorer.SelectedPaths()); });
    QToolBar& toolbar = explorer.Toolbar();
    const QList<QAction*> entries = toolbar.actions();
    // Its place is right after the path box, the toolbar's first entry.
    toolbar.insertAction(entries.size() > 1 ? entries[1] : nullptr, add);
}

void EditActions::AddExtract(QAction& extractList, const std::function<void()>& extractTree) {
    const QList<QAction*> listEntries = listPopup_->actions();
    // Index 2 is the separator after the two Add entries. The list popup goes from Add Files, Add
    // directory, separator, View to Add Files, Add directory, new separator, Extract, separator,
    // View.
    QAction* afterAdds = listEntries.size() > 2 ? listEntries[2] : nullptr;
    listPopup_->insertSeparator(afterAdds);
    listPopup_->insertAction(afterAdds, &extractList);
    // value(0) gives nullptr on an empty menu, and inserting before nullptr appends. The tree
    // popup of Rename and Delete becomes Extract, separator, Rename, Delete.
    QAction* first = treePopup_->actions().value(0);
    // The tree's entry is an action of its own, so that it triggers extractTree rather than what
    // extractList is connected to.
    auto* tree = new QAction(extractList.text(), treePopup_);
    tree->setStatusTip(extractList.statusTip());
    connect(tree, &QAction::triggered, this, extractTree);
    treePopup_->insertAction(first, tree);
    treePopup_->insertSeparator(first);
}

void EditActions::BuildListPopup(QWidget* window) {
    listPopup_ = new QMenu(window);
    listPopup_->setObjectName(QStringLiteral("ISOViewPopupMenu"));
    listPopup_->addAction(QStringLiteral("Add Files ..."), &edits_, &EditCommands::AddFiles);
    listPopup_->addAction(QStringLiteral("Add directory ..."), &edits_,
                          &EditCommands::AddDirectory);
    listPopup_->addSeparator();
    listPopup_->addAction(QStringLiteral("View"), &opener_, &ItemOpener::OpenEntry);
    listPopup_->addAction(QStringLiteral("View with Notepad.exe"), &opener_,
                          &ItemOpener::ViewWithTextEditor);
    listPopup_->addSeparator();
    listPopup_->addAction(QStringLiteral("Rename"), &edits_, &EditCommands::RenameInList);
    listPopup_->addAction(QStringLiteral("Delete"), &edits_, &EditCommands::DeleteListSelection);
    listPopup_->addSeparator();
    listPopup_->addAction(QStringLiteral("Select All"), &edits_, &EditCommands::SelectAll);
    listPopup_->addAction(QStringLiteral("New Folder"), &edits_, &EditCommands::NewFolder);
    // With a custom policy the view only reports the click point, in viewport coordinates, and the
    // popup is opened at that point mapped to the screen.
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { listPopup_->popup(list_.viewport()->mapToGlobal(at)); });
}

void EditActions::BuildTreePopup(QWidget* window) {
    treePopup_ = new QMenu(window);
    treePopup_->setObjectName(QStringLiteral("ISOTreePopupMenu"));
    treePopup_->addAction(QStringLiteral("Rename"), &edits_, &EditCommands::RenameInTree);
    treePopup_->addAction(QStringLiteral("Delete"), &edits_, &EditCommands::DeleteTreeSelection);
    tree_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&tree_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { treePopup_->popup(tree_.viewport()->mapToGlobal(at)); });
}

template <class Slot>
void EditActions::BindKeys(QWidget& view, const QList<QKeySequence>& keys, const Slot& slot) {
    auto* action = new QAction(&view);
    action->setShortcuts(keys);
    // WidgetShortcut makes keys act only while that view has the focus, so Delete and F2 in the
    // tree and in the list reach different commands.
    action->setShortcutContext(Qt::WidgetShortcut);
    view.addAction(action);
    connect(action, &QAction::triggered, this, slot);
}

void EditActions::BindListKeys() {
    BindKeys(list_, {QKeySequence::Delete}, [this] { edits_.DeleteListSelection(); });
    BindKeys(list_, {Qt::Key_F2}, [this] { edits_.RenameInList(); });
    BindKeys(list_, {QKeySequence::SelectAll}, [this] { edits_.SelectAll(); });
    // Backspace and Alt+Up both go up one folder.
    BindKeys(list_, {Qt::Key_Backspace, QKeyCombination(Qt::AltModifier, Qt::Key_Up)},
             [this] { browser_.UpOneLevel(); });
}

// Enter opens the entry. The list view takes Enter for itself before any shortcut hears it, so
// the key is taken here first. The Enter that confirms a label passes by here too, on its way
// up from the editor, which has the focus: that one is the editor's.
bool EditActions::eventFilter(QObject* watched, QEvent* event) {
    // While a label editor has the focus the list does not, and its Enter passes through
    // untouched.
    if (watched == &list_ && event->type() == QEvent::KeyPress && list_.hasFocus()) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // Only a bare Enter opens; with any modifier the key goes on to the view.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            opener_.OpenEntry();
            // Returning true takes the key, so the view never sees it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void EditActions::BindTreeKeys() {
    BindKeys(tree_, {QKeySequence::Delete}, [this] { edits_.DeleteTreeSelection(); });
    BindKeys(tree_, {Qt::Key_F2}, [this] { edits_.RenameInTree(); });
    BindKeys(tree_, {Qt::Key_Backspace, QKeyCombination(Qt::AltModifier, Qt::Key_Up)},
             [this] { browser_.UpOneLevel(); });
}

}  // namespace nerit::ui
