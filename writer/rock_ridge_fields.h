// The Rock Ridge entries a save writes into the System Use area of a primary directory record:
// what a node says of itself (name, POSIX attributes, times, link target, device numbers), in
// the root's own record the SUSP marker and the ER that declares Rock Ridge, and the links of
// folders relocated out of a tree too deep for ISO 9660.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nerit {

class NeritISONodeObject;
struct RecordDate;

enum class RockRidgeRecord : std::uint8_t {
    kEntry,     // a child's record in its folder: its name too
    kSelf,      // a folder's record for itself
    kParent,    // a folder's record for its parent, with the parent's attributes
    kRootSelf,  // the root's record for itself: SP first, the ER last
};

// A folder deeper than ISO 9660 allows is written in a folder of relocated folders at the top,
// and a file record stands at its real place (RRIP 4.1.5).
enum class Relocation : std::uint8_t {
    kNone,
    kChildLink,   // the record at the real place: CL to the folder's extent
    kParentLink,  // the relocated folder's "..": PL to the real parent's extent
    kRelocated,   // the folder's record among the relocated ones: RE
};

struct RelocationLink {
    Relocation kind = Relocation::kNone;
    std::uint32_t location = 0;  // the extent a CL or PL points to
};

// The name of the folder of relocated folders, as mkisofs and xorriso call it.
inline constexpr std::string_view kRelocatedFolderName = "rr_moved";

// Appends the entries, each whole, to out. subfolders counts a folder's own subfolders, for its
// link count.
void AppendRockRidge(const NeritISONodeObject& node, RockRidgeRecord kind, std::uint32_t subfolders,
                     std::vector<std::uint8_t>& out, RelocationLink link = {});
// The same for the folder of relocated folders, which is no node: readable by everyone, owned by
// root, dated as the root. Its record in the root is marked relocated too, as xorriso marks its
// own, so that Rock Ridge readers (Linux among them) do not show it.
void AppendRelocatedFolderRockRidge(RockRidgeRecord kind, std::string_view name,
                                    std::uint32_t subfolders, const RecordDate& date,
                                    std::vector<std::uint8_t>& out);

}  // namespace nerit
