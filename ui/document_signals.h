// The window's side of the document's notices (core/document_observer.h): Qt signals on the
// window's thread that its models and summaries follow, for whichever document it shows.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <span>

#include "core/document_observer.h"
#include "core/nerit_iso_node_tree.h"

namespace nerit {
class NeritISOControl;
}

namespace nerit::ui {

// Tree notices pass straight on, as a model must change in step with the tree. The sector total
// and the modified state may change on a disposal thread: they are posted to the window's thread,
// once for any number of changes until it takes them, as stateChanged.
class DocumentSignals : public QObject, private DocumentObserver {
    Q_OBJECT

  public:
    explicit DocumentSignals(QObject* parent = nullptr);
    // The document watched, if any, must still be there.
    ~DocumentSignals() override;

    // Follows document (none: nothing) from now on; for whoever listens, a reset.
    void Watch(NeritISOControl* document);
    NeritISOControl* Document() const { return document_; }
    // A document notice is being passed on: whoever reacts must not change the tree now.
    bool Passing() const { return passing_ != 0; }
    // Whether taking rows first to last out of folder takes node, or a folder holding it, along.
    static bool Takes(const NeritISONodeTree& folder, int first, int last,
                      const NeritISONodeObject& node);

  signals:
    void childrenAboutToBeInserted(const nerit::NeritISONodeTree& folder, int first, int last);
    void childrenInserted(const nerit::NeritISONodeTree& folder, int first, int last);
    void childrenAboutToBeRemoved(const nerit::NeritISONodeTree& folder, int first, int last);
    void childrenRemoved(const nerit::NeritISONodeTree& folder, int first, int last);
    void nodeRenamed(const nerit::NeritISONodeObject& node);
    void childrenAboutToBeReordered(const nerit::NeritISONodeTree& folder);
    // order[i] is the row that the child now at row i had before.
    void childrenReordered(const nerit::NeritISONodeTree& folder,
                           std::span<const std::uint32_t> order);
    void aboutToReset();
    void wasReset();
    // The sector total or the modified state may have changed (a reset included).
    void stateChanged();
    // Crosses from whichever thread changed the state to the window's; stateChanged follows.
    void statePosted();

  private:
    class PassingOn;

    void ChildrenAboutToBeInserted(const NeritISONodeTree& folder, std::uint32_t first,
                                   std::uint32_t last) override;
    void ChildrenInserted(const NeritISONodeTree& folder, std::uint32_t first,
                          std::uint32_t last) override;
    void ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                                  std::uint32_t last) override;
    void ChildrenRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                         std::uint32_t last) override;
    void NodeAboutToBeRenamed(const NeritISONodeObject& node) override;
    void NodeRenamed(const NeritISONodeObject& node) override;
    void ChildrenAboutToBeReordered(const NeritISONodeTree& folder) override;
    void ChildrenReordered(const NeritISONodeTree& folder,
                           std::span<const std::uint32_t> order) override;
    void UsedSectorsChanged(std::uint32_t sectors) override;
    void ModifiedChanged(bool modified) override;
    void AboutToReset() override;
    void WasReset() override;

    void PostState();
    void TakeState();

    NeritISOControl* document_ = nullptr;
    int passing_ = 0;
    std::atomic<bool> statePending_ = false;
};

}  // namespace nerit::ui
