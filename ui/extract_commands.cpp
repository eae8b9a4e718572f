/*
 * Carries out extraction from the image browser. Selection turns the tree's current folder, or the
 * list's selected rows, into image nodes. Extract asks TISOExtractForm for the folder and the
 * options. Both Extract and ExtractSelection pass their nodes to RunExtraction, which runs the
 * progress dialog and reports failures through the host.
 */
#include "ui/extract_commands.h"

#include <QTableView>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "ui/desktop_opener.h"
#include "ui/document_host.h"
#include "ui/extract_form.h"
#include "ui/extract_notify_form.h"
#include "ui/folder_tree_model.h"
#include "ui/iso_browser.h"
#include "ui/iso_list_model.h"

namespace nerit::ui {

void ExtractCommands::Extract(SelectionView from) {
    const std::vector<const NeritISONodeObject*> selection = Selection(from);
    // The form learns whether anything is selected, so "Selected files" is disabled when nothing
    // is.
    TISOExtractForm form(!selection.empty(), host_.Window());
    if (form.exec() != QDialog::Accepted) {
        return;
    }
    const ExtractChoice choice = form.Choice();
    // All files: the root alone, whose entries go straight into the folder.
    const std::vector<const NeritISONodeObject*> items =
        choice.selectedOnly ? selection
                            : std::vector<const NeritISONodeObject*>{host_.Document().Root()};
    // An empty list never reaches the progress dialog.
    if (items.empty()) {
        return;
    }
    RunExtraction(items, choice.folder, choice.overwrite);
    if (choice.openFolder) {
        OpenOnDesktop(host_.Prompts(), host_.Window(), QUrl::fromLocalFile(choice.folder));
    }
}

ExtractedSelection ExtractCommands::ExtractSelection(const QString& folder, SelectionView from) {
    const std::vector<const NeritISONodeObject*> items = Selection(from);
    ExtractedSelection extracted;
    if (items.empty()) {
        return extracted;
    }
    for (const NeritISONodeObject* item : items) {
        extracted.names << QString::fromStdString(item->Name());
    }
    // A drag always replaces existing files.
    extracted.outcome = RunExtraction(items, folder, true);
    return extracted;
}

std::vector<const NeritISONodeObject*> ExtractCommands::Selection(SelectionView from) const {
    std::vector<const NeritISONodeObject*> nodes;
    if (from == SelectionView::kTree) {
        const auto* folders = qobject_cast<const FolderTreeModel*>(tree_.model());
        // The tree yields at most one node: the folder at its current index, and only while
        // something is selected there.
        if (folders != nullptr && tree_.selectionModel()->hasSelection()) {
            if (const NeritISONodeTree* folder = folders->FolderAt(tree_.currentIndex())) {
                nodes.push_back(folder);
            }
        }
        return nodes;
    }
    if (list_.selectionModel() == nullptr) {
        return nodes;
    }
    QModelIndexList rows = list_.selectionModel()->selectedRows();
    // QModelIndex ordering compares rows first, so the nodes come out in list order.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& row : rows) {
        // Rows whose number maps to no node are skipped.
        if (const NeritISONodeObject* node = browser_.Model().NodeAt(row.row())) {
            nodes.push_back(node);
        }
    }
    return nodes;
}

Outcome ExtractCommands::RunExtraction(const std::vector<const NeritISONodeObject*>& items,
                                       const QString& folder, bool overwrite) {
    TISOExtractNotifyForm progress(host_.Window());
    const Outcome outcome = progress.Extract(items, folder, overwrite);
    // A cancel returns quietly. Only a real failure reaches the error box.
    if (!outcome.Ok() && !outcome.Cancelled()) {
        host_.ShowResultError(outcome);
    }
    return outcome;
}

}  // namespace nerit::ui
