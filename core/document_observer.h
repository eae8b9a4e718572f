// What the image document tells whoever shows it: the children of a folder about to change and
// changed, the sector total, the modified state, and a reset when a whole image replaces the tree.
#pragma once

#include <cstdint>
#include <span>

namespace nerit {

class NeritISONodeObject;
class NeritISONodeTree;

// Rows are positions in the folder's Children(). An "about to" notice comes while the tree is
// still as it was, its pair once the change is made, so a view can follow row by row. Only
// folders of the document's tree are announced: a folder built apart (added from disk or copied
// with all it holds) is announced once, when it joins. Tree notices come on the thread that edits
// the tree; the sector total and the modified state may also change on a disposal thread, whose
// notices come on that thread. An observer must not change the tree while it is told something:
// whoever follows the notices would lose step.
class DocumentObserver {
  public:
    virtual ~DocumentObserver() = default;

    virtual void ChildrenAboutToBeInserted(const NeritISONodeTree& folder, std::uint32_t first,
                                           std::uint32_t last) = 0;
    virtual void ChildrenInserted(const NeritISONodeTree& folder, std::uint32_t first,
                                  std::uint32_t last) = 0;
    // The removed children are still in the folder, and whole, during this notice.
    virtual void ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                                          std::uint32_t last) = 0;
    virtual void ChildrenRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                                 std::uint32_t last) = 0;
    virtual void NodeAboutToBeRenamed(const NeritISONodeObject& node) = 0;
    virtual void NodeRenamed(const NeritISONodeObject& node) = 0;
    virtual void ChildrenAboutToBeReordered(const NeritISONodeTree& folder) = 0;
    // order[i] is the row that the child now at row i had before.
    virtual void ChildrenReordered(const NeritISONodeTree& folder,
                                   std::span<const std::uint32_t> order) = 0;
    // The total as it is when the notice is given.
    virtual void UsedSectorsChanged(std::uint32_t sectors) = 0;
    virtual void ModifiedChanged(bool modified) = 0;
    // Open, New and Close: nothing is announced in between; afterwards everything is to be read
    // again.
    virtual void AboutToReset() = 0;
    virtual void WasReset() = 0;
};

}  // namespace nerit
