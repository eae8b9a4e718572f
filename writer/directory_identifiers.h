// The identifiers a directory's children are saved under where their plain ones would repeat a
// sibling's within one hierarchy, so that readers, which would show one entry and lose the
// other, see them all. The primary hierarchy compares identifiers as it writes them (upper case,
// '_' for what it may not hold), so README and readme meet there; in the Joliet one, names meet
// where only letter case tells them apart, which Joliet's readers look past, and where a cut or
// a '_' makes two of them one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nerit {

class NeritISONodeObject;
class NeritISONodeTree;

// A child saved under another identifier than its plain one, by its position among the
// directory's children.
struct RenamedChild {
    std::size_t position = 0;
    std::vector<std::uint8_t> identifier;
};

class DirectoryIdentifiers {
  public:
    DirectoryIdentifiers() = default;
    // Gives the directory's children their short names, then sets apart with a "~N" each child
    // whose plain identifier repeats one that a child before it holds, in the primary hierarchy
    // and, when joliet, in the Joliet one. Most directories have none.
    DirectoryIdentifiers(const NeritISONodeTree& directory, bool joliet);
    // Primary identifiers for folders of several directories gathered in one (relocated ones,
    // which keep their places in the Joliet hierarchy). Their short names must be made.
    explicit DirectoryIdentifiers(std::span<const NeritISONodeObject* const> members);

    // The identifiers of the child at position among the directory's children, and their
    // lengths, for sizing the directory without making every identifier.
    std::vector<std::uint8_t> Primary(std::size_t position, const NeritISONodeObject& child) const;
    std::vector<std::uint8_t> Joliet(std::size_t position, const NeritISONodeObject& child) const;
    std::size_t PrimaryLength(std::size_t position, const NeritISONodeObject& child) const;
    std::size_t JolietLength(std::size_t position, const NeritISONodeObject& child) const;

  private:
    // In the order of the children.
    using RenamedList = std::vector<RenamedChild>;
    static const RenamedChild* Find(const RenamedList& renamed, std::size_t position);

    RenamedList primary_;
    RenamedList joliet_;
};

}  // namespace nerit
