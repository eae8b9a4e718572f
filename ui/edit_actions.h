// How the user reaches the editing and opening commands: the buttons of the list pane's and
// the explorer pane's toolbars, the popup menus of the image list and the image tree, and the
// keys of both views (Delete, F2, Ctrl+A, Enter, Backspace and Alt+Up).
#pragma once

#include <QList>
#include <QObject>
#include <QStyle>
#include <functional>

class QAction;
class QMenu;
class QTableView;
class QTreeView;
class QWidget;

namespace nerit::ui {

class EditCommands;
class ExplorerPane;
class ISOBrowser;
class ItemOpener;

class EditActions : public QObject {
    Q_OBJECT

  public:
    EditActions(EditCommands& edits, ItemOpener& opener, ISOBrowser& browser, QTreeView& tree,
                QTableView& list, QWidget* window);

    // The list pane's buttons after "Up one level".
    const QList<QAction*>& ListToolbar() const { return listToolbar_; }
    // "Add files to the current image file.", after the explorer pane's path box.
    void AddToExplorer(ExplorerPane& explorer);
    // "Extract ..." in both popups, where they list it: after the list's adds, and first in
    // the tree's, whose entry extracts the tree's selection.
    void AddExtract(QAction& extractList, const std::function<void()>& extractTree);
    QMenu& ListPopup() const { return *listPopup_; }
    QMenu& TreePopup() const { return *treePopup_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QAction* Button(const char* icon, QStyle::StandardPixmap fallback, const char* hint,
                    void (EditCommands::*command)());
    void BuildListPopup(QWidget* window);
    void BuildTreePopup(QWidget* window);
    void BindListKeys();
    void BindTreeKeys();
    // A key of one view, heard while the view itself has the focus (so not while a label is
    // being edited).
    template <class Slot>
    void BindKeys(QWidget& view, const QList<QKeySequence>& keys, const Slot& slot);

    EditCommands& edits_;
    ItemOpener& opener_;
    ISOBrowser& browser_;
    QTreeView& tree_;
    QTableView& list_;
    QList<QAction*> listToolbar_;
    QMenu* listPopup_ = nullptr;
    QMenu* treePopup_ = nullptr;
};

}  // namespace nerit::ui
