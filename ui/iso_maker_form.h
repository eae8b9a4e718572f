// The main window (TISOMakerForm): holds the one open document, shows it in the image tree
// and list views above the explorer pane, and carries the commands: the document commands,
// the boot image commands, showing and hiding parts, help and About. The capacity display and
// the title's modified mark follow the document's notices.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "core/result_code.h"
#include "ui/burn_commands.h"
#include "ui/cd_image_commands.h"
#include "ui/cleanup_folders.h"
#include "ui/conversion_commands.h"
#include "ui/document_commands.h"
#include "ui/document_host.h"
#include "ui/extract_commands.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSettings;
class QSplitter;
class QTableView;
class QToolBar;
class QTreeView;
class QUrl;

namespace nerit::ui {

class EditActions;
class EditCommands;
class ExplorerPane;
class ISOBrowser;
class ImageDragSource;
class ImageDropTarget;
class ItemOpener;

class TISOMakerForm : public QMainWindow, public DocumentHost {
    Q_OBJECT

  public:
    // settings keeps the Reopen list between runs.
    TISOMakerForm(UserPrompts& prompts, QSettings& settings, QWidget* parent = nullptr);
    ~TISOMakerForm() override;

    // The start-up steps after construction; arguments are the command line's, program
    // name excluded: a first one names an image to open, or is "/cdburner", which shows the
    // burn dialog alone and then asks the application to quit.
    void Start(const QStringList& arguments);
    // Whether arguments ask for the burn dialog alone, the main window never shown.
    static bool BurnerAlone(const QStringList& arguments);

    NeritISOControl& Document() const override { return *document_; }
    void SetDocument(std::unique_ptr<NeritISOControl> document) override;
    void UpdateCapacity();
    void ShowResultError(const Outcome& outcome) override;
    void ReopenListChanged() override;
    UserPrompts& Prompts() const override { return prompts_; }
    QWidget* Window() override { return this; }
    void SetBootState(bool hasBoot);

    DocumentCommands& Commands() { return commands_; }
    ConversionCommands& Conversions() { return conversions_; }
    CdImageCommands& CdImages() { return cdImages_; }
    BurnCommands& Burning() { return burning_; }
    ExtractCommands& Extraction() { return extraction_; }
    // "Extract ...", for the popup menus of the image views as well.
    QAction* ExtractAction() const { return extractAction_; }
    ISOBrowser& Browser() const { return *browser_; }
    ExplorerPane& Explorer() const { return *explorer_; }
    EditCommands& Edits() const { return *edits_; }
    ItemOpener& Opener() const { return *opener_; }
    EditActions& EditEntries() const { return *editActions_; }
    const QString& WorkspaceDir() const { return workspaceDir_; }
    ImageDragSource& DragSource() const { return *dragSource_; }
    ImageDropTarget& DropTarget() const { return *dropTarget_; }
    // The workspace folders of drags removed when the window goes.
    const CleanupFolders& CleanupDirs() const { return cleanupDirs_; }

    // Boot image commands.
    void LoadBootImage();
    void SaveBootImage();
    void ClearBootImage();
    void ToggleToolbar();
    // Whether saves write Rock Ridge, kept in the settings for every document.
    void ToggleRockRidge();
    void ToggleExplorer();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QAction* NewAction(const QString& caption, const QString& hint, void (TISOMakerForm::*slot)());
    void BuildActions();
    void BuildToolActions();
    void BuildMenus();
    void BuildMainToolbar();
    QWidget* BuildImageViews();
    void BuildStatusBar();
    void BuildReopenMenu();
    // The file's name, and the mark of unsaved changes.
    void ShowTitle();
    void OpenHelp();
    void OpenHomePage();
    void OpenSupport();
    void OpenOnDesktop(const QUrl& url);
    void ShowAbout();

    UserPrompts& prompts_;
    QSettings& settings_;
    std::unique_ptr<NeritISOControl> document_;
    DocumentCommands commands_;
    ConversionCommands conversions_;
    CdImageCommands cdImages_;
    BurnCommands burning_;
    QString workspaceDir_;

    QTreeView* treeView_;
    QTableView* listView_;
    ISOBrowser* browser_;
    ExplorerPane* explorer_;
    EditCommands* edits_;
    ItemOpener* opener_;
    EditActions* editActions_;
    ExtractCommands extraction_;
    CleanupFolders cleanupDirs_;
    ImageDragSource* dragSource_;
    ImageDropTarget* dropTarget_;
    QSplitter* verticalSplitter_ = nullptr;
    QToolBar* mainToolbar_ = nullptr;
    QLabel* capacityLabel_ = nullptr;
    QProgressBar* capacityGauge_ = nullptr;
    QLabel* bootIndicator_ = nullptr;
    QLabel* selectionPanel_ = nullptr;
    QLabel* directoryPanel_ = nullptr;
    QMenu* reopenMenu_ = nullptr;

    QAction* newAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* saveAsAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* loadBootAction_ = nullptr;
    QAction* saveBootAction_ = nullptr;
    QAction* clearBootAction_ = nullptr;
    QAction* toolbarAction_ = nullptr;
    QAction* explorerAction_ = nullptr;
    QAction* upAction_ = nullptr;
    QAction* isoToBinAction_ = nullptr;
    QAction* binToIsoAction_ = nullptr;
    QAction* anyFormatAction_ = nullptr;
    QAction* floppyAction_ = nullptr;
    QAction* rockRidgeAction_ = nullptr;
    QAction* cdImageAction_ = nullptr;
    QAction* burnAction_ = nullptr;
    QAction* extractAction_ = nullptr;
    QAction* helpAction_ = nullptr;
};

}  // namespace nerit::ui
