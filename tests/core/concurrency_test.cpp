// A removed folder is disposed of on a background thread while the window goes on editing:
// the sector map and the sector total must come out exact. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

constexpr int kNodesInFolder = 100000;
constexpr int kEditsMeanwhile = 3000;

TEST(Concurrency, DisposingALargeFolderWhileEditingKeepsTheTotalsExact) {
    const test::TempDir dir;
    const std::string diskFile = dir.File("disk.bin");
    std::ofstream(diskFile) << std::string(5000, 'd');
    NeritISOControl document;
    ASSERT_EQ(document.Open(dir.Write(
                  "shared.iso", test::PlainImage({test::FileRecord("DATA;1", 30, 10000)}).Image())),
              ResultCode::kSuccess);
    NeritISONodeTree& root = *document.Root();
    const NeritISONodeObject* shared = root.Children()[0].get();
    const std::uint32_t total = document.UsedSectors();
    const std::uint32_t mapped = document.SectorMap().UsedSectors();
    const std::uint32_t rootSectors = iso::SectorsForBytes(root.Size());

    // Half copies sharing one extent of the image, half files from disk, some folders.
    auto* folder = dynamic_cast<NeritISONodeTree*>(root.NewFolder().node);
    ASSERT_NE(folder, nullptr);
    for (int i = 0; i < kNodesInFolder; ++i) {
        const ResultCode added = i % 100 == 0 ? folder->NewFolder().result
                                 : i % 2 == 0 ? folder->CopyChild(shared).result
                                              : folder->AddFromDisk(diskFile).result;
        ASSERT_EQ(added, ResultCode::kSuccess);
    }
    ASSERT_EQ(root.RemoveChild(folder), ResultCode::kSuccess);

    // Meanwhile the window adds and removes entries of every kind.
    std::vector<const NeritISONodeObject*> kept;
    for (int i = 0; i < kEditsMeanwhile; ++i) {
        const AddedNode added = i % 3 == 0   ? root.NewFolder()
                                : i % 3 == 1 ? root.CopyChild(shared)
                                             : root.AddFromDisk(diskFile);
        ASSERT_EQ(added.result, ResultCode::kSuccess);
        if (i % 2 == 0) {
            ASSERT_EQ(root.RemoveChild(added.node), ResultCode::kSuccess);
        } else {
            kept.push_back(added.node);
        }
    }
    for (const NeritISONodeObject* node : kept) {
        ASSERT_EQ(root.RemoveChild(node), ResultCode::kSuccess);
    }
    document.WaitForDisposals();
    // Removals take records off the root's sizes without undoing their sector rounding, so
    // the root may keep a larger extent than before; all else comes back exactly.
    EXPECT_EQ(document.UsedSectors(), total - rootSectors + iso::SectorsForBytes(root.Size()));
    EXPECT_EQ(document.SectorMap().UsedSectors(), mapped);
    EXPECT_EQ(shared->Extent()->refCount, 1U);
}

}  // namespace
}  // namespace nerit
