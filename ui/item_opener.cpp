/*
 * Finds the list's first selected entry; a folder is shown in the browser, while a file is
 * extracted into the workspace folder and its path is handed to the current launcher.
 */
#include "ui/item_opener.h"

#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

#include "core/nerit_iso_node_tree.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"
#include "ui/wait_cursor.h"
#include "writer/extract_target.h"
#include "writer/extraction.h"

namespace nerit::ui {

ItemOpener::ItemOpener(ISOBrowser& browser, QTableView& list, const QString& workspace,
                       UserPrompts& prompts, QWidget* window)
    : QObject(window),
      browser_(browser),
      list_(list),
      workspace_(workspace),
      desktop_(prompts, window),
      launcher_(&desktop_) {}

NeritISONodeObject* ItemOpener::FirstSelected() const {
    const QModelIndexList rows = list_.selectionModel()->selectedRows();
    if (rows.isEmpty() || browser_.CurrentDir() == nullptr) {
        return nullptr;
    }
    // Selection order need not follow display order, so the lowest row counts as first: with rows
    // 5 and 2 selected, row 2 is taken.
    const auto first = std::min_element(
        rows.begin(), rows.end(),
        [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    return browser_.Model().NodeAt(first->row());
}

// A copy another program holds open may fail to be written; then nothing is opened, and
// nothing said: the user sees the program that has it.
QString ItemOpener::CopyToWorkspace(const NeritISONodeObject& file) const {
    // With no workspace folder there is nowhere to copy to, so nothing is opened.
    if (workspace_.isEmpty()) {
        return {};
    }
    Outcome extracted;
    {
        // The braces end the wait cursor once extraction returns, before any path is built.
        const WaitCursor waiting;
        extracted = ExtractTo(file, workspace_.toStdString(), true);
    }
    if (!extracted.Ok()) {
        return {};
    }
    // The returned path joins the workspace with the entry's NeutralName.
    return QDir(workspace_).filePath(QString::fromStdString(NeutralName(file.Name())));
}

void ItemOpener::OpenEntry() {
    const NeritISONodeObject* entry = FirstSelected();
    if (entry == nullptr) {
        return;
    }
    if (entry->IsDirectory()) {
        // An entry that reports IsDirectory is treated as a NeritISONodeTree, which is what makes
        // this cast valid.
        browser_.ShowFolder(*static_cast<const NeritISONodeTree*>(entry));
        return;
    }
    if (const QString copy = CopyToWorkspace(*entry); !copy.isEmpty()) {
        launcher_->OpenWithDefault(copy);
    }
}

void ItemOpener::ViewWithTextEditor() {
    const NeritISONodeObject* entry = FirstSelected();
    // Folders are ignored here, since only files can go to a text editor.
    if (entry == nullptr || entry->IsDirectory()) {
        return;
    }
    if (const QString copy = CopyToWorkspace(*entry); !copy.isEmpty()) {
        launcher_->OpenInTextEditor(copy);
    }
}

}  // namespace nerit::ui
