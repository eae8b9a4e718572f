// The explorer pane below the image views: the local file system as a folder tree, a folder
// list with four view styles and a path box, all over one file-system model and kept in step,
// with Up one level, Refresh and Arrange Icons. Double-clicking an .iso file asks the window to
// open it; other items get the desktop's default action.
#pragma once

#include <QActionGroup>
#include <QFileIconProvider>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QCompleter;
class QFileSystemModel;
class QListView;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;
class QStackedWidget;
class QToolBar;
class QTreeView;

namespace nerit::ui {

class FreshFileSizes;

enum class ExplorerViewStyle { kLargeIcons = 0, kSmallIcons = 1, kList = 2, kDetails = 3 };

class ExplorerPane : public QWidget {
    Q_OBJECT

  public:
    explicit ExplorerPane(QWidget* parent = nullptr);
    ~ExplorerPane() override;

    // Shows a folder in the list, selects it in the tree and names it in the path box.
    void GoTo(const QString& folder);
    QString CurrentFolder() const;
    // The full paths of the list's selected items, in the list's order.
    QStringList SelectedPaths() const;
    void UpOneLevel();
    void Refresh();
    void SetViewStyle(ExplorerViewStyle style);
    ExplorerViewStyle ViewStyle() const { return style_; }
    // By the list's column: 0 name, 1 size, 2 type, 3 date.
    void Arrange(int column);
    // What a double-click on that path does.
    void Activate(const QString& path);

    QToolBar& Toolbar() const { return *toolbar_; }
    // The file commands' buttons, before View.
    void AddFileButtons(const QList<QAction*>& buttons);
    // Shows the item at path in the list and starts editing its name.
    void EditName(const QString& path);
    // The folder tree opens no name editor while refused answers true.
    void RefuseTreeEditsWhile(std::function<bool()> refused);

  signals:
    void openImageRequested(const QString& path);
    // The list's popup menu, its browsing entries in, before it shows.
    void listMenuBuilt(QMenu* menu);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AttachModel();
    void BuildToolbar();
    QMenu* BuildViewMenu(QWidget* parent);
    void ShowListMenu(const QPoint& position);
    void StartEditing(const QString& path);
    void TreeFolderChosen(const QModelIndex& index);
    void ListActivated(const QModelIndex& index);

    // The style's file and folder icons where the icon theme has none; before the models,
    // which use it.
    QFileIconProvider icons_;
    QFileSystemModel* model_ = nullptr;
    QSortFilterProxyModel* folders_;
    // What the list views show: the model, with the sizes of files read afresh.
    FreshFileSizes* listed_;
    QCompleter* pathCompleter_;
    QToolBar* toolbar_;
    QComboBox* pathBox_;
    QTreeView* folderTree_;
    QStackedWidget* listStack_;
    QListView* iconList_;
    QTreeView* detailList_;
    QActionGroup* styleActions_;
    QAction* viewButton_ = nullptr;
    ExplorerViewStyle style_ = ExplorerViewStyle::kDetails;
    QString current_;
};

}  // namespace nerit::ui
