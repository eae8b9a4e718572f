// The window's extraction: "Extract ..." from the list's toolbar and from the image views'
// popup menus (the folder chooser, then the copy in the progress dialog), and ExtractSelection,
// which copies the selected entries into a given folder for a drag out of the window.
#pragma once

#include <QStringList>
#include <vector>

#include "core/outcome.h"

class QTableView;
class QTreeView;

namespace nerit {
class NeritISONodeObject;
}

namespace nerit::ui {

class DocumentHost;
class ISOBrowser;

// Which view's selection a command takes.
enum class SelectionView { kList, kTree };

// What ExtractSelection did: its outcome and the names of the entries it was given, in order.
struct ExtractedSelection {
    Outcome outcome;
    QStringList names;
};

class ExtractCommands {
  public:
    ExtractCommands(DocumentHost& host, ISOBrowser& browser, QTreeView& tree, QTableView& list)
        : host_(host), browser_(browser), tree_(tree), list_(list) {}

    // "Extract ..." from the list's toolbar or popup menu ("Selected files": the list's
    // selected rows), or from the tree's popup menu (the folder selected there).
    void Extract(SelectionView from = SelectionView::kList);
    // The selection of the view into folder, replacing existing files, with the progress
    // dialog; a failure is shown in the error box. Nothing selected does nothing.
    ExtractedSelection ExtractSelection(const QString& folder, SelectionView from);
    // The entries a command on the view takes: the list's selected rows in list order, or the
    // folder selected in the tree.
    std::vector<const NeritISONodeObject*> Selection(SelectionView from) const;

  private:
    // The dialog's outcome; a failure is shown, a cancel is not.
    Outcome RunExtraction(const std::vector<const NeritISONodeObject*>& items,
                          const QString& folder, bool overwrite);

    DocumentHost& host_;
    ISOBrowser& browser_;
    QTreeView& tree_;
    QTableView& list_;
};

}  // namespace nerit::ui
