/*
 * Builds an image with genisoimage: Rock Ridge, Joliet, an El Torito boot image and forty long
 * names. The test then opens it, walks every node and closes it a thousand times. Afterwards the
 * shared block pool must hold the same bytes as before the loop, and the heap may be at most 64
 * KiB larger.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/block_pool.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

// Sums the lengths of each child's name, short name and date text, so each is built, and recurses
// into folders; a non-empty image gives a total above zero.
std::size_t Walk(const NeritISONodeTree& folder) {
    std::size_t seen = 0;
    for (const auto& child : folder.Children()) {
        seen +=
            child->Name().size() + child->ShortNameText().View().size() + child->DateText().size();
        if (child->IsDirectory()) {
            seen += Walk(static_cast<const NeritISONodeTree&>(*child));
        }
    }
    return seen;
}

// Under LeakSanitizer any block a cycle loses is reported at exit; without it, the heap and
// the block pool must come back to where they were.
TEST(DocumentLifecycle, OpeningWalkingAndClosingLeavesNothingBehind) {
    ASSERT_TRUE(test::ToolsInstalled({"genisoimage"}));
    const test::TempDir dir;
    const std::string image = dir.File("cycle.iso");
    ASSERT_TRUE(
        test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                         " && mkdir -p src/a/b && for i in $(seq 1 40); do echo $i > "
                         "src/a/long_file_name_$i.txt; done"
                         " && head -c 1474560 /dev/zero > src/boot.img"
                         " && genisoimage -quiet -J -R -b boot.img -c boot.cat -o cycle.iso src"));
    NeritISOControl document;
    ASSERT_EQ(document.Open(image), ResultCode::kSuccess);
    ASSERT_GT(Walk(*document.Root()), 0U);
    // One cycle runs before the baselines, so memory that only the first open allocates is not
    // counted as growth.
    document.Close();
    const std::size_t poolBefore = BlockPool::Shared().BytesInUse();
    const std::size_t heapBefore = mallinfo2().uordblks;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        ASSERT_EQ(document.Open(image), ResultCode::kSuccess);
        ASSERT_TRUE(document.HasBoot());
        Walk(*document.Root());
        document.Close();
    }
    EXPECT_EQ(BlockPool::Shared().BytesInUse(), poolBefore);
    // malloc's in-use count is allowed 64 KiB of slack, while the pool must match to the byte.
    EXPECT_LE(mallinfo2().uordblks, heapBefore + 64 * 1024);
}

}  // namespace
}  // namespace nerit
