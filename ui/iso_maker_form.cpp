/*
 * Builds the image maker's main window: the document, the actions with their menus and toolbars,
 * the image tree and list views, the explorer pane and the status bar. Each action is routed to a
 * command helper. The constructor creates all of this and starts a new document, but Start must
 * run afterwards. Start makes the workspace folder, fills the tree, loads the recent files and
 * handles the command line. Any change to the document's state reaches the window through the
 * browser's stateChanged notice, which refreshes the capacity gauge and the title. SetDocument
 * swaps in another document and hands the old tree to the disposal service. The destructor saves
 * the recent list, clears the browser and removes the workspace folder.
 */
#include "ui/iso_maker_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "core/disposal_service.h"
#include "core/el_torito_catalog.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "ui/about_form.h"
#include "ui/desktop_opener.h"
#include "ui/document_signals.h"
#include "ui/edit_actions.h"
#include "ui/edit_commands.h"
#include "ui/explorer_file_commands.h"
#include "ui/explorer_pane.h"
#include "ui/file_filters.h"
#include "ui/icon_theme.h"
#include "ui/image_drag_source.h"
#include "ui/image_drop_target.h"
#include "ui/iso_browser.h"
#include "ui/item_opener.h"
#include "ui/product_links.h"
#include "ui/program_icon.h"
#include "ui/result_error_text.h"
#include "ui/user_prompts.h"
#include "writer/workspace_folder.h"

namespace nerit::ui {

namespace {

constexpr int kGaugeMaximum = 360000;  // sectors: a 700 MB CD
const QString kUntitledTitle = QStringLiteral("Nerit ISO Maker - New image file");
const QString kRockRidgeKey = QStringLiteral("Save/RockRidge");

QIcon StandardIcon(QStyle::StandardPixmap pixmap) {
    return QApplication::style()->standardIcon(pixmap);
}

}  // namespace

// Members are initialised in declaration order, not in the order of this list. The browser, the
// edit and open helpers and the drag and drop helpers take references to views and helpers built
// before them, so those members must stay declared earlier.
TISOMakerForm::TISOMakerForm(UserPrompts& prompts, QSettings& settings, QWidget* parent)
    : QMainWindow(parent),
      prompts_(prompts),
      settings_(settings),
      document_(std::make_unique<NeritISOControl>()),
      commands_(*this),
      conversions_(*this),
      cdImages_(*this),
      burning_(*this),
      treeView_(new QTreeView(this)),
      listView_(new QTableView(this)),
      browser_(new ISOBrowser(*treeView_, *listView_, this)),
      explorer_(new ExplorerPane(this)),
      edits_(new EditCommands(*this, *browser_, *treeView_, *listView_, this)),
      opener_(new ItemOpener(*browser_, *listView_, workspaceDir_, prompts_, this)),
      editActions_(new EditActions(*edits_, *opener_, *browser_, *treeView_, *listView_, this)),
      extraction_(*this, *browser_, *treeView_, *listView_),
      dragSource_(
          new ImageDragSource(extraction_, *browser_, *treeView_, *listView_, cleanupDirs_, this)),
      dropTarget_(
          new ImageDropTarget({*this, *browser_, *edits_, extraction_, *dragSource_, cleanupDirs_},
                              *treeView_, *listView_, this)) {
    setObjectName(QStringLiteral("TISOMakerForm"));
    setWindowTitle(QStringLiteral("Nerit ISO Maker"));
    setWindowIcon(ProgramIcon());
    UseIconThemeFallback();
    document_->New();
    BuildActions();
    // The Rock Ridge choice is read from settings when BuildActions checks the action, so it can
    // only be applied to the document after that call.
    document_->SetWritesRockRidge(rockRidgeAction_->isChecked());
    BuildToolActions();
    BuildMenus();
    BuildMainToolbar();
    verticalSplitter_ = new QSplitter(Qt::Vertical, this);
    verticalSplitter_->setHandleWidth(3);
    verticalSplitter_->addWidget(BuildImageViews());
    verticalSplitter_->addWidget(explorer_);
    editActions_->AddToExplorer(*explorer_);
    new ExplorerFileCommands(*explorer_, *this);
    // The explorer refuses tree edits for as long as a drag out of the image views is active.
    explorer_->RefuseTreeEditsWhile([this] { return dragSource_->ActiveDrag() != nullptr; });
    editActions_->AddExtract(*extractAction_,
                             [this] { extraction_.Extract(SelectionView::kTree); });
    // The image views get the upper pane and the explorer the lower one.
    verticalSplitter_->setSizes({250, 267});
    setCentralWidget(verticalSplitter_);
    BuildStatusBar();
    connect(explorer_, &ExplorerPane::openImageRequested, this,
            [this](const QString& path) { commands_.OpenFile(path); });
    connect(&browser_->Notices(), &DocumentSignals::stateChanged, this, [this] {
        // The size and title are refreshed on every state change of the document, whatever caused
        // it.
        UpdateCapacity();
        ShowTitle();
    });
    resize(697, 557);
    // Centres the window on the primary screen's available area; with no primary screen the window
    // stays where it was placed.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TISOMakerForm::~TISOMakerForm() {
    // Saving the recent list here lets it persist across runs.
    commands_.Recent().Save(settings_);
    browser_->Clear();
    // Empty when Start never ran, in which case no folder was made and none is removed.
    if (!workspaceDir_.isEmpty()) {
        RemoveFolderTree(workspaceDir_.toStdString());
        workspaceDir_.clear();
    }
}

QAction* TISOMakerForm::NewAction(const QString& caption, const QString& hint,
                                  void (TISOMakerForm::*slot)()) {
    // With an empty hint the tooltip falls back on the caption; for example, Toolbar shows
    // "Toolbar".
    auto* action = new QAction(caption, this);
    action->setStatusTip(hint);
    action->setToolTip(hint.isEmpty() ? caption : hint);
    connect(action, &QAction::triggered, this, slot);
    return action;
}

void TISOMakerForm::BuildActions() {
    newAction_ = new QAction(StandardIcon(QStyle::SP_FileIcon), QStringLiteral("New"), this);
    openAction_ =
        new QAction(StandardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("Open ..."), this);
    saveAction_ =
        new QAction(StandardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save"), this);
    saveAsAction_ = new QAction(QIcon::fromTheme(QStringLiteral("document-save-as"),
                                                 StandardIcon(QStyle::SP_DialogSaveButton)),
                                QStringLiteral("Save As ..."), this);
    const std::pair<QAction*, const char*> documentHints[] = {
        {newAction_, "Create new image file"},
        {openAction_, "Open image file."},
        {saveAction_, "Save the current image file."},
        {saveAsAction_, "Save as"}};
    // The hints replace both the status tip and the tooltip of the four document actions.
    for (const auto& [action, hint] : documentHints) {
        action->setStatusTip(QString::fromLatin1(hint));
        action->setToolTip(QString::fromLatin1(hint));
    }
    newAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    openAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    saveAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    saveAsAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    connect(newAction_, &QAction::triggered, this, [this] { commands_.New(); });
    connect(openAction_, &QAction::triggered, this, [this] { commands_.Open(); });
    connect(saveAction_, &QAction::triggered, this, [this] { commands_.Save(); });
    connect(saveAsAction_, &QAction::triggered, this, [this] { commands_.SaveAs(); });
    exitAction_ = new QAction(QStringLiteral("Exit"), this);
    exitAction_->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    // Exit goes through close, so closeEvent's save prompt still applies.
    connect(exitAction_, &QAction::triggered, this, &QWidget::close);

    loadBootAction_ =
        NewAction(QStringLiteral("Load Boot Image ..."), QStringLiteral("Load boot image ..."),
                  &TISOMakerForm::LoadBootImage);
    loadBootAction_->setIcon(StandardIcon(QStyle::SP_DialogOpenButton));
    saveBootAction_ =
        NewAction(QStringLiteral("Save Boot Image ..."), QStringLiteral("Save Boot Information"),
                  &TISOMakerForm::SaveBootImage);
    saveBootAction_->setIcon(StandardIcon(QStyle::SP_DialogSaveButton));
    // Stays off until SetBootState sees a boot image.
    saveBootAction_->setEnabled(false);
    clearBootAction_ =
        NewAction(QStringLiteral("Clear Boot Image"), QStringLiteral("Clear boot information"),
                  &TISOMakerForm::ClearBootImage);
    clearBootAction_->setIcon(StandardIcon(QStyle::SP_DialogResetButton));

    rockRidgeAction_ = NewAction(
        QStringLiteral("Save with Rock Ridge"),
        QStringLiteral("Save names, modes, owners, times and links as Linux and macOS read them"),
        &TISOMakerForm::ToggleRockRidge);
    rockRidgeAction_->setCheckable(true);
    // Rock Ridge is on when the settings hold no value yet.
    rockRidgeAction_->setChecked(settings_.value(kRockRidgeKey, true).toBool());
    toolbarAction_ = NewAction(QStringLiteral("Toolbar"), QString(), &TISOMakerForm::ToggleToolbar);
    toolbarAction_->setCheckable(true);
    toolbarAction_->setChecked(true);
    explorerAction_ =
        NewAction(QStringLiteral("Windows Explorer"),
                  QStringLiteral("Show or hide Windows Explorer"), &TISOMakerForm::ToggleExplorer);
    explorerAction_->setIcon(StandardIcon(QStyle::SP_DirHomeIcon));
    explorerAction_->setCheckable(true);
    explorerAction_->setChecked(true);
    upAction_ = new QAction(StandardIcon(QStyle::SP_FileDialogToParent),
                            QStringLiteral("Up one level"), this);
    upAction_->setStatusTip(upAction_->text());
    connect(upAction_, &QAction::triggered, browser_, &ISOBrowser::UpOneLevel);
}

void TISOMakerForm::BuildToolActions() {
    // As with NewAction, an empty hint makes the caption the tooltip.
    const auto tool = [this](const char* caption, const char* hint, auto command) {
        auto* action = new QAction(QString::fromLatin1(caption), this);
        action->setStatusTip(QString::fromLatin1(hint));
        action->setToolTip(QString::fromLatin1(*hint != 0 ? hint : caption));
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    cdImageAction_ = tool("Make ISO from CDROM", "Make CD image file from CDROM.",
                          [this] { cdImages_.MakeISOfromCDROM1Click(); });
    cdImageAction_->setObjectName(QStringLiteral("MakeISOfromCDROM1"));
    cdImageAction_->setIcon(StandardIcon(QStyle::SP_DriveCDIcon));
    burnAction_ = tool("Burn CD with ISO ...", "", [this] { burning_.BurnCDfromISOClick(); });
    burnAction_->setObjectName(QStringLiteral("BurnCDfromISO"));
    // Our disc with a recording mark, told apart from the CD reader's drive: a theme lookup of a
    // burner icon falls back on the plain disc, the same as the reader's.
    burnAction_->setIcon(BurnIcon());
    isoToBinAction_ = tool("ISO to BIN ...", "Convert ISO file format to BIN",
                           [this] { conversions_.IsoToBin(); });
    binToIsoAction_ = tool("BIN to ISO ...", "Convert BIN file format to ISO.",
                           [this] { conversions_.BinToIso(); });
    anyFormatAction_ =
        tool("Any format convert ...", "", [this] { conversions_.AnyFormatToIso(); });
    floppyAction_ =
        tool("Make boot image from floppy disk ...", "Make boot image file from floppy disk..",
             [this] { conversions_.MakeBootImageFromFloppy(); });
    floppyAction_->setIcon(StandardIcon(QStyle::SP_DriveFDIcon));
    extractAction_ = tool("Extract ...", "Extract ...", [this] { extraction_.Extract(); });
    extractAction_->setIcon(StandardIcon(QStyle::SP_ArrowDown));
    helpAction_ = tool("Help", "", [this] { OpenHelp(); });
    helpAction_->setShortcut(QKeySequence(QStringLiteral("F1")));
}

void TISOMakerForm::BuildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({newAction_, openAction_, saveAction_, saveAsAction_});
    file->addSeparator();
    // Left empty here; BuildReopenMenu fills it once Start has loaded the recent list.
    reopenMenu_ = file->addMenu(QStringLiteral("Reopen"));
    file->addSeparator();
    file->addAction(exitAction_);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addActions({cdImageAction_, burnAction_});
    tools->addSeparator();
    tools->addActions({isoToBinAction_, binToIsoAction_, anyFormatAction_});
    tools->addSeparator();
    tools->addActions({loadBootAction_, saveBootAction_, clearBootAction_});
    tools->addSeparator();
    tools->addAction(floppyAction_);
    tools->addSeparator();
    tools->addAction(rockRidgeAction_);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addActions({toolbarAction_, explorerAction_});

    QMenu* about = menuBar()->addMenu(QStringLiteral("&About"));
    about->addAction(helpAction_);
    about->addSeparator();
    about->addAction(QStringLiteral("Product Support"), this, &TISOMakerForm::OpenSupport);
    about->addAction(QStringLiteral("NeritISO Home Page"), this, &TISOMakerForm::OpenHomePage);
    about->addSeparator();
    about->addAction(QStringLiteral("About"), this, &TISOMakerForm::ShowAbout);
}

void TISOMakerForm::BuildMainToolbar() {
    mainToolbar_ = addToolBar(QStringLiteral("Main"));
    mainToolbar_->setObjectName(QStringLiteral("MainToolBar"));
    mainToolbar_->setMovable(false);
    mainToolbar_->setIconSize(QSize(20, 20));
    mainToolbar_->addActions({newAction_, openAction_, saveAction_, saveAsAction_});
    mainToolbar_->addSeparator();
    mainToolbar_->addActions({burnAction_, cdImageAction_, floppyAction_});
    mainToolbar_->addSeparator();
    mainToolbar_->addAction(explorerAction_);
    capacityLabel_ = new QLabel(QStringLiteral("Total Size: "), mainToolbar_);
    capacityLabel_->setObjectName(QStringLiteral("CapacityLabel"));
    // Room for the largest image's figure, so the text never loses its end.
    capacityLabel_->setMinimumWidth(std::max(
        89, capacityLabel_->fontMetrics().horizontalAdvance(QStringLiteral("Total Size: 99999M"))));
    capacityGauge_ = new QProgressBar(mainToolbar_);
    capacityGauge_->setObjectName(QStringLiteral("CapacityGauge"));
    // The gauge counts sectors, the same unit UpdateCapacity feeds it.
    capacityGauge_->setRange(0, kGaugeMaximum);
    capacityGauge_->setTextVisible(false);
    // The gauge takes what the buttons and labels leave of the toolbar's width, whatever the
    // fonts make of those.
    capacityGauge_->setMinimumWidth(0);
    capacityGauge_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* limit = new QLabel(QStringLiteral("Max. 700M (10G for DVD)"), mainToolbar_);
    limit->setMinimumWidth(124);
    mainToolbar_->addWidget(capacityLabel_);
    mainToolbar_->addWidget(capacityGauge_);
    mainToolbar_->addWidget(limit);
}

QWidget* TISOMakerForm::BuildImageViews() {
    // The tree side carries the boot image buttons and the boot indicator above the tree.
    auto* treeToolbar = new QToolBar(this);
    treeToolbar->setIconSize(QSize(16, 16));
    treeToolbar->addActions({loadBootAction_, clearBootAction_});
    treeToolbar->addSeparator();
    treeToolbar->addAction(saveBootAction_);
    bootIndicator_ = new QLabel(treeToolbar);
    bootIndicator_->setObjectName(QStringLiteral("BootIndicator"));
    bootIndicator_->setFixedSize(94, 22);
    treeToolbar->addWidget(bootIndicator_);
    treeView_->setObjectName(QStringLiteral("ISOTreeView"));
    treeView_->setHeaderHidden(true);
    treeView_->setIndentation(19);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(treeToolbar);
    leftLayout->addWidget(treeView_);

    auto* listToolbar = new QToolBar(this);
    listToolbar->setIconSize(QSize(16, 16));
    listToolbar->addAction(upAction_);
    listToolbar->addActions(editActions_->ListToolbar());
    listToolbar->addAction(extractAction_);
    listView_->setObjectName(QStringLiteral("ISOListView"));
    listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView_->setShowGrid(false);
    listView_->verticalHeader()->hide();
    listView_->verticalHeader()->setDefaultSectionSize(20);
    listView_->setWordWrap(false);
    listView_->horizontalHeader()->setHighlightSections(false);
    // Size, Type and Time as wide as their texts, so all four fit the window's first size;
    // Name takes the rest.
    const QFontMetrics metrics = listView_->fontMetrics();
    // Padding is three average characters. For example, at 7 pixels per character the padding is
    // 21, and the Type column gets "Directory" plus 63.
    const int padding = 3 * metrics.averageCharWidth();
    listView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Stops a user from squeezing any column below 60 pixels.
    listView_->horizontalHeader()->setMinimumSectionSize(60);
    listView_->setColumnWidth(1,
                              metrics.horizontalAdvance(QStringLiteral("4,294,967,295")) + padding);
    listView_->setColumnWidth(2,
                              metrics.horizontalAdvance(QStringLiteral("Directory")) + 3 * padding);
    listView_->setColumnWidth(
        3, metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + padding);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(listToolbar);
    rightLayout->addWidget(listView_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(3);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // 225 plus 472 is 697, the width the constructor gives the window. The stretch factor gives
    // any later width to the list side.
    splitter->setSizes({225, 472});
    splitter->setStretchFactor(1, 1);
    return splitter;
}

void TISOMakerForm::BuildStatusBar() {
    selectionPanel_ = new QLabel(this);
    selectionPanel_->setObjectName(QStringLiteral("SelectionPanel"));
    selectionPanel_->setMinimumWidth(150);
    directoryPanel_ = new QLabel(this);
    directoryPanel_->setObjectName(QStringLiteral("DirectoryPanel"));
    directoryPanel_->setMinimumWidth(50);
    statusBar()->addPermanentWidget(selectionPanel_);
    statusBar()->addPermanentWidget(directoryPanel_);
    // The browser's summaries are passed straight into the two permanent status panels.
    connect(browser_, &ISOBrowser::selectionSummaryChanged, selectionPanel_, &QLabel::setText);
    connect(browser_, &ISOBrowser::directorySummaryChanged, directoryPanel_, &QLabel::setText);
}

void TISOMakerForm::Start(const QStringList& arguments) {
    // The workspace folder is made here rather than in the constructor; the destructor removes it.
    workspaceDir_ = QString::fromStdString(MakeWorkspaceFolder().path);
    browser_->FillTree(*document_);
    SetBootState(document_->HasBoot());
    commands_.Recent().Load(settings_);
    BuildReopenMenu();
    // With the burner argument the main window is never shown: only the burn dialog runs, and then
    // the application quits.
    if (BurnerAlone(arguments)) {
        hide();
        burning_.BurnCDfromISOClick();
        // Queued: the application's loop, which the quit ends, may not run yet.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    } else if (!arguments.isEmpty()) {
        // Otherwise the first argument is opened as an image; any further arguments are ignored.
        commands_.OpenFile(arguments.constFirst());
    }
}

bool TISOMakerForm::BurnerAlone(const QStringList& arguments) {
    // The compare ignores case, so "/CDBurner" matches too.
    return !arguments.isEmpty() &&
           arguments.constFirst().compare(QStringLiteral("/cdburner"), Qt::CaseInsensitive) == 0;
}

void TISOMakerForm::SetDocument(std::unique_ptr<NeritISOControl> document) {
    // The views let go of the old tree before it leaves document_.
    browser_->Clear();
    std::shared_ptr<NeritISOControl> old(std::move(document_));
    document_ = std::move(document);
    // The old tree may hold hundreds of thousands of nodes: it goes on the background thread.
    DisposalService::Shared().Dispose([old]() mutable { old.reset(); });
    // The new document takes the boot indicator's state and the current Rock Ridge choice before
    // the tree is filled.
    SetBootState(document_->HasBoot());
    document_->SetWritesRockRidge(rockRidgeAction_->isChecked());
    // Shows its size and title at once.
    browser_->FillTree(*document_);
}

void TISOMakerForm::ShowTitle() {
    const std::string& name = document_->FileName();
    // For example, a modified image named disk.iso shows "Nerit ISO Maker - disk.iso*".
    const QString title =
        name.empty() ? kUntitledTitle
                     : QStringLiteral("Nerit ISO Maker - %1").arg(QString::fromStdString(name));
    setWindowTitle(document_->Modified() ? title + '*' : title);
}

void TISOMakerForm::UpdateCapacity() {
    const std::uint64_t used = document_->UsedSectors();
    // The integer division rounds down, so an image under one MiB shows "0M".
    capacityLabel_->setText(
        QStringLiteral("Total Size: %1M").arg(used * iso::kSectorSize / (1024 * 1024)));
    // Clamped so an image past the gauge's maximum shows a full bar and the int cast stays in
    // range.
    capacityGauge_->setValue(static_cast<int>(std::min<std::uint64_t>(used, kGaugeMaximum)));
}

// hasBoot speaks of a floppy boot image, the only kind Save Boot writes out; the indicator
// also shows an image bootable through any other entry of its catalog, listed in its tooltip.
void TISOMakerForm::SetBootState(bool hasBoot) {
    const bool bootable = hasBoot || document_->HasCatalogEntries();
    QStringList entries;
    // The tooltip lists each catalog entry on its own line; with no catalog it is empty.
    if (const auto& catalog = document_->Boot().catalog) {
        for (const BootCatalogEntry& entry : catalog->entries) {
            entries << QString::fromStdString(BootEntryText(entry));
        }
    }
    bootIndicator_->setPixmap(BootIndicatorPicture(bootable));
    bootIndicator_->setProperty("bootable", bootable);
    bootIndicator_->setToolTip(entries.join(QLatin1Char('\n')));
    // Only a floppy boot image can be saved, so the indicator and this action can disagree.
    saveBootAction_->setEnabled(hasBoot);
}

// The code's message, and under it the cause where one is known; a cause that says more than
// the message (a name clash names the entry) stands alone.
void TISOMakerForm::ShowResultError(const Outcome& outcome) {
    prompts_.ShowError(this, ResultErrorText(outcome));
}

void TISOMakerForm::ReopenListChanged() {
    BuildReopenMenu();
}

void TISOMakerForm::BuildReopenMenu() {
    reopenMenu_->clear();
    const QStringList& entries = commands_.Recent().Entries();
    // Walks the list backwards, so the list's last entry is the menu's first item.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const QString name = *it;
        QAction* entry = reopenMenu_->addAction(name);
        entry->setStatusTip(name);
        // The name is captured by value, so each item reopens its own path even after the menu is
        // rebuilt.
        connect(entry, &QAction::triggered, this, [this, name] { commands_.Reopen(name); });
    }
}

void TISOMakerForm::LoadBootImage() {
    const std::optional<QString> chosen = prompts_.ChooseFileToOpen(
        this, {QStringLiteral("Load Boot Image"), QString(), AllFilesFilter()});
    if (!chosen) {
        return;
    }
    if (const ResultCode loaded = document_->LoadBootImage(chosen->toStdString());
        !Succeeded(loaded)) {
        ShowResultError(loaded);
    }
    // Refreshed whether or not the load succeeded.
    SetBootState(document_->HasBoot());
}

void TISOMakerForm::SaveBootImage() {
    // Returns without prompting when there is no boot image, the same state in which the action is
    // disabled.
    if (!document_->HasBoot()) {
        return;
    }
    const std::optional<QString> chosen =
        prompts_.ChooseFileToSave(this,
                                  {QStringLiteral("Save Boot Image"), QString(),
                                   FilterList({BootImageFilter(), AllFilesFilter()})},
                                  true);
    if (!chosen) {
        return;
    }
    if (const ResultCode saved = document_->SaveBootImage(chosen->toStdString());
        !Succeeded(saved)) {
        ShowResultError(saved);
    }
}

void TISOMakerForm::ClearBootImage() {
    // Clearing can leave catalog entries behind, so the indicator is recomputed rather than simply
    // turned off.
    document_->ClearBootImage();
    SetBootState(document_->HasBoot());
}

void TISOMakerForm::ToggleToolbar() {
    // The check mark is set from the toolbar's real visibility rather than trusted to the action's
    // own toggle.
    mainToolbar_->setVisible(!mainToolbar_->isVisible());
    toolbarAction_->setChecked(mainToolbar_->isVisible());
}

void TISOMakerForm::ToggleRockRidge() {
    // A checkable action has already flipped its state when triggered fires, so isChecked is the
    // new choice. It is stored for the next run and applied to the document.
    settings_.setValue(kRockRidgeKey, rockRidgeAction_->isChecked());
    document_->SetWritesRockRidge(rockRidgeAction_->isChecked());
}

void TISOMakerForm::ToggleExplorer() {
    statusBar()->hide();
    // Explorer visibility is read from the pane itself and copied to the check mark.
    const bool show = explorer_->isHidden();
    explorer_->setVisible(show);
    explorerAction_->setChecked(show);
    statusBar()->show();
}

void TISOMakerForm::OpenHelp() {
    // Opens the user guide path as a local file URL on the desktop.
    OpenOnDesktop(QUrl::fromLocalFile(UserGuidePath()));
}

void TISOMakerForm::OpenHomePage() {
    OpenOnDesktop(HomePageUrl());
}

void TISOMakerForm::OpenSupport() {
    OpenOnDesktop(SupportMailUrl());
}

void TISOMakerForm::OpenOnDesktop(const QUrl& url) {
    ui::OpenOnDesktop(prompts_, this, url);
}

void TISOMakerForm::ShowAbout() {
    TAboutForm about(this);
    about.exec();
}

void TISOMakerForm::closeEvent(QCloseEvent* event) {
    // Cancel keeps the window open; any other answer lets it close.
    if (commands_.QuerySave() == Answer::kCancel) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace nerit::ui
