/*
 * Opens fuzz bytes as an image held in a memory file, through the container that the kind's
 * extension selects, then checks the loaded document. Walk reads every shown field and every name
 * lookup recursively. CheckReleased gives back every entry and the boot data, then checks that the
 * sector accounting returns to its base. A failed open must leave no image and only the system
 * area counted. Require aborts on any broken rule, which the fuzzer reports as a crash.
 */
#include "tests/fuzz/open_harness.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "core/image_containers.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/plain_file.h"

namespace nerit::fuzz {

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "inconsistent document: %s\n", what);
        std::abort();
    }
}

// Touches every field a view would show and every name lookup, so the sanitizers see them.
std::size_t Walk(const NeritISONodeTree& folder) {
    std::size_t seen = folder.Name().size() + folder.DateText().size();
    for (const auto& child : folder.Children()) {
        seen += child->Size() + child->TypeText().size() + child->ShortNameText().View().size();
        // Children with empty names are exempt from both lookups.
        Require(folder.HasChildNamed(child->Name()) || child->Name().empty(),
                "child not found by name");
        Require(folder.FindChild(child->Name()) != nullptr || child->Name().empty(),
                "child not found by exact name");
        if (child->IsDirectory()) {
            seen += Walk(static_cast<const NeritISONodeTree&>(*child));
        }
    }
    return seen;
}

// With every entry and the boot data given back, only the system area, the descriptors and
// the root's own sectors are left taken and counted.
void CheckReleased(NeritISOControl& document) {
    document.ReleaseBootExtents();
    NeritISONodeTree& root = *document.Root();
    for (const auto& child : root.Children()) {
        child->Release();
    }
    const std::uint32_t terminator = document.Descriptors().terminatorIndex;
    // For example, with terminatorIndex 18 and a root one sector long, exactly 20 sectors must
    // remain in use.
    Require(document.UsedSectors() == terminator + 1 + iso::SectorsForBytes(root.Size()),
            "sector total after releasing everything");
    for (const SectorExtent& extent : document.SectorMap().Extents()) {
        // Any extent still in use must begin at sector 0, at the first descriptor sector or at the
        // root's extent.
        Require(!extent.inUse || extent.start == 0 || extent.start == iso::kFirstDescriptorSector ||
                    (root.Extent() != nullptr && extent.start == root.Extent()->start),
                "sectors still taken after releasing everything");
    }
}

}  // namespace

void ExerciseOpen(std::string_view kind, std::span<const std::uint8_t> bytes) {
    // A memory file gives the container a real file descriptor without writing to disk.
    UniqueFd memory(memfd_create("image", MFD_CLOEXEC));
    Require(memory.Valid() && WriteAt(memory.Get(), 0, bytes.data(), bytes.size()) == bytes.size(),
            "the image could not be held in memory");
    std::unique_ptr<SectorMappedFile> container = NewContainerForName("image." + std::string(kind));
    NeritISOControl document;
    if (!container->Open(std::make_unique<PlainFile>(std::move(memory))) ||
        !Succeeded(document.Open(std::move(container), {}))) {
        Require(!document.HasImage() && document.UsedSectors() == iso::kSystemAreaSectors,
                "a failed open left state behind");
        return;
    }
    Require(Walk(*document.Root()) > 0 || document.Root()->Name().empty(), "walk");
    CheckReleased(document);
}

}  // namespace nerit::fuzz
