// The document tells its observers of each change to its tree before and after it happens, in
// order; of the sector total and the modified state, also from the thread that disposes of a
// removed folder; and of one reset for Open, New or Close, never of each node an image loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/document_observer.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

// One kind per DocumentObserver callback: tree edits come as about-to/done pairs, kSectors and
// kModified carry a value, and the reset pair brackets Open, New and Close.
enum class Heard {
    kAboutToInsert,
    kInserted,
    kAboutToRemove,
    kRemoved,
    kAboutToRename,
    kRenamed,
    kAboutToReorder,
    kReordered,
    kSectors,
    kModified,
    kAboutToReset,
    kReset,
};

// A notice as a test expects it: what, about which folder or node, which rows.
struct Notice {
    Heard what;
    // Compared by address, so a notice names the exact folder or node object.
    const void* subject = nullptr;
    // Rows are inclusive, so first equal to last is one row; rename and reorder notices leave both
    // at zero.
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    // The defaulted comparison covers all four fields, so expected notices must give rows exactly.
    bool operator==(const Notice&) const = default;
};

// A notice as it came, with what the tree looked like then and the thread it came on.
struct Seen {
    Notice notice;
    std::size_t children = 0;  // the folder's, for notices about a folder's children
    std::string name = {};     // the renamed node's, or the child at the first removed row
    std::uint32_t value = 0;   // the sector total, or the modified state
    // The permutation from ChildrenReordered, copied out of the span so the record does not depend
    // on the caller's storage after the callback returns.
    std::vector<std::uint32_t> order = {};
    // Set in Note; tests compare it with their own thread to pick out notices sent from the
    // disposal thread.
    std::thread::id thread = {};
};

// Anything but a sector total or modified flag counts, resets included; these are the notices that
// come in before/after pairs.
bool IsTreeNotice(const Seen& seen) {
    return seen.notice.what != Heard::kSectors && seen.notice.what != Heard::kModified;
}

// Logs every callback as a Seen under a mutex, because sector totals can arrive from the disposal
// thread while the test thread calls Take.
class Recorder final : public DocumentObserver {
  public:
    // Hands back everything logged since the last Take and empties the log, so each step judges
    // only the notices it caused.
    std::vector<Seen> Take() {
        const std::lock_guard guard(lock_);
        return std::exchange(seen_, {});
    }

    void ChildrenAboutToBeInserted(const NeritISONodeTree& folder, std::uint32_t first,
                                   std::uint32_t last) override {
        NoteRows(Heard::kAboutToInsert, folder, first, last);
    }
    void ChildrenInserted(const NeritISONodeTree& folder, std::uint32_t first,
                          std::uint32_t last) override {
        NoteRows(Heard::kInserted, folder, first, last);
    }
    void ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                                  std::uint32_t last) override {
        // The child at the first removed row is named while it is still in the folder; the
        // large-folder test relies on this to see "Big" leave.
        Seen seen = Rows(Heard::kAboutToRemove, folder, first, last);
        seen.name = folder.Children().at(first)->Name();
        Note(std::move(seen));
    }
    void ChildrenRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                         std::uint32_t last) override {
        NoteRows(Heard::kRemoved, folder, first, last);
    }
    void NodeAboutToBeRenamed(const NeritISONodeObject& node) override {
        // The name is taken in both notices, so ExpectChangeBetweenPairs can check that the rename
        // changed it.
        Note({{Heard::kAboutToRename, &node}, 0, node.Name()});
    }
    void NodeRenamed(const NeritISONodeObject& node) override {
        Note({{Heard::kRenamed, &node}, 0, node.Name()});
    }
    void ChildrenAboutToBeReordered(const NeritISONodeTree& folder) override {
        // Records the first child's name before the reorder; it assumes the folder has at least
        // one child.
        Note({{Heard::kAboutToReorder, &folder},
              folder.Children().size(),
              folder.Children().front()->Name()});
    }
    void ChildrenReordered(const NeritISONodeTree& folder,
                           std::span<const std::uint32_t> order) override {
        Seen seen{{Heard::kReordered, &folder},
                  folder.Children().size(),
                  folder.Children().front()->Name()};
        seen.order.assign(order.begin(), order.end());
        Note(std::move(seen));
    }
    void UsedSectorsChanged(std::uint32_t sectors) override {
        // The bool and the sector count both land in value, the bool as 0 or 1.
        Note({{Heard::kSectors}, 0, {}, sectors});
    }
    void ModifiedChanged(bool modified) override { Note({{Heard::kModified}, 0, {}, modified}); }
    void AboutToReset() override { Note({{Heard::kAboutToReset}}); }
    void WasReset() override { Note({{Heard::kReset}}); }

  private:
    static Seen Rows(Heard what, const NeritISONodeTree& folder, std::uint32_t first,
                     std::uint32_t last) {
        // Stores the child count as it is when the notice comes, which lets the pair check see the
        // folder grow or shrink.
        return {{what, &folder, first, last}, folder.Children().size()};
    }
    void NoteRows(Heard what, const NeritISONodeTree& folder, std::uint32_t first,
                  std::uint32_t last) {
        Note(Rows(what, folder, first, last));
    }
    void Note(Seen seen) {
        // The thread id is read before locking; only the push needs the mutex.
        seen.thread = std::this_thread::get_id();
        const std::lock_guard guard(lock_);
        seen_.push_back(std::move(seen));
    }

    // Guards seen_ between Note on any thread and Take on the test thread.
    std::mutex lock_;
    std::vector<Seen> seen_;
};

// Drops sector and modified notices and the extra Seen data, leaving what the step tables list.
std::vector<Notice> TreeNotices(const std::vector<Seen>& seen) {
    std::vector<Notice> notices;
    for (const Seen& one : seen) {
        if (IsTreeNotice(one)) {
            notices.push_back(one.notice);
        }
    }
    return notices;
}

// The pair expected when one child is inserted at row; Removed and Renamed below build the same
// shape for their edits.
std::vector<Notice> Inserted(const NeritISONodeTree& folder, std::uint32_t row) {
    return {{Heard::kAboutToInsert, &folder, row, row}, {Heard::kInserted, &folder, row, row}};
}

std::vector<Notice> Removed(const NeritISONodeTree& folder, std::uint32_t row) {
    return {{Heard::kAboutToRemove, &folder, row, row}, {Heard::kRemoved, &folder, row, row}};
}

std::vector<Notice> Renamed(const NeritISONodeObject& node) {
    return {{Heard::kAboutToRename, &node}, {Heard::kRenamed, &node}};
}

// The pair of each tree notice shows the change made, and only that.
void ExpectChangeBetweenPairs(const std::vector<Seen>& seen) {
    std::vector<const Seen*> tree;
    for (const Seen& one : seen) {
        if (IsTreeNotice(one)) {
            tree.push_back(&one);
        }
    }
    // An odd count means some about-to notice came without its done notice.
    ASSERT_EQ(tree.size() % 2, 0U);
    for (std::size_t i = 0; i < tree.size(); i += 2) {
        const Seen& before = *tree[i];
        const Seen& after = *tree[i + 1];
        // Inclusive rows: first 2 and last 2 give one row.
        const std::size_t rows = before.notice.last - before.notice.first + 1;
        switch (before.notice.what) {
            case Heard::kAboutToInsert:
                // An insert must be an append: a folder holding 3 children inserts at row 3 and
                // then holds 4.
                EXPECT_EQ(before.children, before.notice.first);
                EXPECT_EQ(after.children, before.children + rows);
                break;
            case Heard::kAboutToRemove:
                EXPECT_EQ(after.children + rows, before.children);
                break;
            case Heard::kAboutToRename:
            case Heard::kAboutToReorder:
                // For a rename this is the node's name; for a reorder it is the first child's
                // name, so a reorder that keeps the first child in place would fail here.
                EXPECT_NE(before.name, after.name);
                break;
            default:
                ADD_FAILURE() << "an after notice came first";
        }
    }
}

void MakeFile(const std::string& path, std::uint64_t length) {
    // Creating the file empty and then truncating it sets its length without writing any data.
    std::ofstream(path, std::ios::binary).close();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
}

// Gives nullptr when the node is not a folder, which callers assert against.
NeritISONodeTree* AsFolder(NeritISONodeObject* node) {
    return dynamic_cast<NeritISONodeTree*>(node);
}

class DocumentNotices : public ::testing::Test {
  protected:
    void SetUp() override {
        // The recorder is added after New, so New's reset pair is never logged.
        ASSERT_EQ(document_.New(), ResultCode::kSuccess);
        document_.Observers().Add(recorder_);
    }
    NeritISONodeTree& Root() { return *document_.Root(); }

    test::TempDir dir_;
    // Outlives the document, which is told of nothing after its Close.
    Recorder recorder_;
    NeritISOControl document_;
};

TEST_F(DocumentNotices, EachEditIsToldBeforeAndAfterItHappensInOrder) {
    MakeFile(dir_.File("a.txt"), 5000);
    std::filesystem::create_directories(dir_.File("photos/raw"));
    for (const char* name : {"photos/1.jpg", "photos/2.jpg", "photos/raw/1.cr2"}) {
        MakeFile(dir_.File(name), 70000);
    }
    NeritISONodeTree& root = Root();
    NeritISONodeTree* folder = nullptr;
    NeritISONodeObject* file = nullptr;
    // Stores the added node in the caller's pointer and passes the result on, so each step can
    // return a ResultCode.
    const auto kept = [](AddedNode added, auto*& node) {
        node = added.node;
        return added.result;
    };
    // Reorder answers with a bool; this turns it into a ResultCode so it fits the step table.
    const auto reordered = [](bool done) {
        return done ? ResultCode::kSuccess : ResultCode::kFailed;
    };
    // root after the adds: folder, a.txt, photos, the copy of photos; reversed by the reorder.
    const std::vector<std::uint32_t> reversal = {3, 2, 1, 0};
    // Each step gives its expected notices as a function, since folder and file exist only after
    // earlier steps run. Rows traced: after the four root adds, the root holds folder, a.txt,
    // photos and the copy. The reversal makes that copy, photos, b.txt, folder, so the file is
    // removed at row 2. That leaves copy, photos, folder, and the folder is then also removed at
    // row 2.
    const struct {
        const char* edit;
        std::function<ResultCode()> run;
        std::function<std::vector<Notice>()> told;
    } steps[] = {
        {"new folder",
         [&] {
             NeritISONodeObject* made = nullptr;
             const ResultCode result = kept(root.NewFolder(), made);
             folder = AsFolder(made);
             return result;
         },
         [&] { return Inserted(root, 0); }},
        {"file from disk", [&] { return kept(root.AddFromDisk(dir_.File("a.txt")), file); },
         [&] { return Inserted(root, 1); }},
        {"folder from disk with all it holds, told once",
         [&] { return root.AddFromDisk(dir_.File("photos")).result; },
         [&] { return Inserted(root, 2); }},
        {"copy of a folder with all it holds, told once",
         [&] { return root.CopyChild(root.Children()[2].get()).result; },
         [&] { return Inserted(root, 3); }},
        {"new folder in a folder", [&] { return folder->NewFolder().result; },
         [&] { return Inserted(*folder, 0); }},
        {"rename", [&] { return file->Rename("b.txt"); }, [&] { return Renamed(*file); }},
        {"volume name, the root's", [&] { return document_.SetVolumeName("HOLIDAY"); },
         [&] { return Renamed(root); }},
        {"reorder", [&] { return reordered(root.Reorder(reversal)); },
         [&] {
             // The reorder is one pair for the whole folder, with no rows.
             return std::vector<Notice>{{Heard::kAboutToReorder, &root},
                                        {Heard::kReordered, &root}};
         }},
        {"remove a file", [&] { return root.RemoveChild(file); }, [&] { return Removed(root, 2); }},
        {"remove a folder", [&] { return root.RemoveChild(folder); },
         [&] { return Removed(root, 2); }},
    };
    // Only the first step should raise the modified flag; after that the document stays modified.
    bool first = true;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.edit);
        const std::uint32_t sectorsBefore = document_.UsedSectors();
        ASSERT_EQ(step.run(), ResultCode::kSuccess);
        // A removed folder gives back its sectors on the disposal thread, so the test waits for
        // that before taking the notices.
        document_.WaitForDisposals();
        const std::vector<Seen> seen = recorder_.Take();
        EXPECT_EQ(TreeNotices(seen), step.told());
        ExpectChangeBetweenPairs(seen);
        std::vector<const Seen*> totals;
        std::size_t marks = 0;
        for (const Seen& one : seen) {
            if (one.notice.what == Heard::kSectors) {
                totals.push_back(&one);
            }
            if (one.notice.what == Heard::kModified) {
                ++marks;
                EXPECT_EQ(one.value, 1U);
            }
            if (IsTreeNotice(one)) {
                // Tree notices must come on the thread that made the edit.
                EXPECT_EQ(one.thread, std::this_thread::get_id());
            }
        }
        // The document is marked modified once, by the first edit.
        EXPECT_EQ(marks, first ? 1U : 0U);
        first = false;
        // A step that changed the total must report it, and the last total it reports must equal
        // the document's current one.
        if (document_.UsedSectors() != sectorsBefore) {
            EXPECT_FALSE(totals.empty());
        }
        if (!totals.empty()) {
            EXPECT_EQ(totals.back()->value, document_.UsedSectors());
        }
    }
    // Nothing may arrive after the last step has been checked.
    const std::vector<Seen> none = recorder_.Take();
    EXPECT_TRUE(none.empty());
}

TEST_F(DocumentNotices, ReorderTellsWhereEachChildCameFrom) {
    // The files land at rows c 0, a 1, b 2.
    for (const char* name : {"c", "a", "b"}) {
        MakeFile(dir_.File(name), 10);
        ASSERT_EQ(Root().AddFromDisk(dir_.File(name)).result, ResultCode::kSuccess);
    }
    // Discards the add notices so that only the reorder's are examined.
    recorder_.Take();
    // For each new row, the old row its child comes from: a from 1, b from 2, c from 0. This gives
    // a, b, c.
    const std::vector<std::uint32_t> byName = {1, 2, 0};
    ASSERT_TRUE(Root().Reorder(byName));
    const std::vector<Seen> seen = recorder_.Take();
    // Only the pair: the document was already modified by the adds and a reorder changes no
    // sectors.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].name, "c");
    EXPECT_EQ(seen[1].name, "a");
    EXPECT_EQ(seen[1].order, byName);
}

TEST_F(DocumentNotices, EditsThatFailTellNothing) {
    MakeFile(dir_.File("a.txt"), 10);
    ASSERT_EQ(Root().AddFromDisk(dir_.File("a.txt")).result, ResultCode::kSuccess);
    ASSERT_EQ(Root().NewFolder().result, ResultCode::kSuccess);
    // A second document whose root the first document's root does not hold.
    NeritISOControl other;
    ASSERT_EQ(other.New(), ResultCode::kSuccess);
    // Clears the setup notices, so each case must add none, not even a sector total.
    recorder_.Take();
    const struct {
        const char* edit;
        std::function<bool()> fails;
    } cases[] = {
        {"remove what the folder does not hold",
         [&] { return Root().RemoveChild(other.Root()) == ResultCode::kFailed; }},
        {"reorder with too few rows",
         [&] { return !Root().Reorder(std::vector<std::uint32_t>{0}); }},
        {"reorder naming a row twice",
         [&] {
             // Two rows for the two children, but row 1 appears twice and row 0 never.
             return !Root().Reorder(std::vector<std::uint32_t>{1, 1});
         }},
        {"add what is not on disk",
         [&] { return !Succeeded(Root().AddFromDisk(dir_.File("missing")).result); }},
        {"copy nothing", [&] { return !Succeeded(Root().CopyChild(nullptr).result); }},
        {"load a boot image of no floppy's size",
         [&] { return !Succeeded(document_.LoadBootImage(dir_.File("a.txt"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        EXPECT_TRUE(c.fails());
        EXPECT_TRUE(recorder_.Take().empty());
    }
}

TEST_F(DocumentNotices, BootImageLoadAndClearTellTheTotal) {
    // 1474560 bytes is the 1.44 MB floppy size, which LoadBootImage accepts; the 10-byte a.txt in
    // the failure test is not.
    MakeFile(dir_.File("floppy.img"), 1474560);
    ASSERT_EQ(document_.LoadBootImage(dir_.File("floppy.img")), ResultCode::kSuccess);
    std::vector<Seen> seen = recorder_.Take();
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen[0].notice.what, Heard::kSectors);
    EXPECT_EQ(seen[0].value, document_.UsedSectors());
    EXPECT_EQ(seen[1].notice.what, Heard::kModified);
    document_.ClearBootImage();
    seen = recorder_.Take();
    // Clearing sends only the total: the document was already marked modified by the load.
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].notice.what, Heard::kSectors);
    EXPECT_EQ(seen[0].value, document_.UsedSectors());
}

// Built node by node, renamed, reordered whole, then removed: the removal is told at once,
// while its 100,000 nodes give their sectors back on the disposal thread, which tells the total
// once.
TEST_F(DocumentNotices, AFolderOf100000NodesThroughEachKindOfEdit) {
    constexpr std::uint32_t kNodes = 100000;
    MakeFile(dir_.File("small.bin"), 10);
    const std::uint32_t emptyTotal = document_.UsedSectors();
    // The empty total is taken before this folder exists, so removing the folder must bring the
    // total back to it exactly.
    NeritISONodeTree* big = AsFolder(Root().NewFolder().node);
    ASSERT_NE(big, nullptr);
    const NeritISONodeObject* source = big->AddFromDisk(dir_.File("small.bin")).node;
    ASSERT_NE(source, nullptr);
    // Rows 1 to 99999 make 999 new folders (every hundredth) and copies of the source, so with the
    // source the folder holds kNodes children.
    for (std::uint32_t i = 1; i < kNodes; ++i) {
        const ResultCode added =
            i % 100 == 0 ? big->NewFolder().result : big->CopyChild(source).result;
        ASSERT_EQ(added, ResultCode::kSuccess);
    }
    const std::vector<Seen> built = recorder_.Take();
    const auto count = [&built](Heard what) {
        return std::count_if(built.begin(), built.end(),
                             [what](const Seen& seen) { return seen.notice.what == what; });
    };
    // Root's folder first, then each node of it.
    EXPECT_EQ(count(Heard::kAboutToInsert), kNodes + 1);
    EXPECT_EQ(count(Heard::kInserted), kNodes + 1);
    // Each of the 100,001 inserts must be an append that grows its folder by one.
    ExpectChangeBetweenPairs(built);

    ASSERT_EQ(big->Rename("Big"), ResultCode::kSuccess);
    EXPECT_EQ(TreeNotices(recorder_.Take()), Renamed(*big));
    // Row r takes the child from row kNodes-1-r: with kNodes 100000, row 0 takes the child from
    // 99999.
    std::vector<std::uint32_t> reversal(kNodes);
    for (std::uint32_t row = 0; row < kNodes; ++row) {
        reversal[row] = kNodes - 1 - row;
    }
    ASSERT_TRUE(big->Reorder(reversal));
    const std::vector<Seen> reordered = recorder_.Take();
    EXPECT_EQ(TreeNotices(reordered),
              (std::vector<Notice>{{Heard::kAboutToReorder, big}, {Heard::kReordered, big}}));
    ASSERT_EQ(reordered.size(), 2U);
    // Before the reversal, the first child is the source file added first.
    EXPECT_EQ(reordered[0].name, "small.bin");
    EXPECT_EQ(reordered[1].order, reversal);

    const std::uint32_t fullTotal = document_.UsedSectors();
    ASSERT_EQ(Root().RemoveChild(big), ResultCode::kSuccess);
    document_.WaitForDisposals();
    const std::vector<Seen> seen = recorder_.Take();
    std::vector<Seen> here;
    std::vector<Seen> there;
    // Splits notices by thread: the edit's own go in here, those from the disposal thread in
    // there.
    for (const Seen& one : seen) {
        (one.thread == std::this_thread::get_id() ? here : there).push_back(one);
    }
    EXPECT_EQ(TreeNotices(here), Removed(Root(), 0));
    EXPECT_EQ(here[0].name, "Big");
    // The disposal thread sends exactly one notice, the final sector total, rather than one per
    // node.
    ASSERT_EQ(there.size(), 1U);
    EXPECT_EQ(there[0].notice.what, Heard::kSectors);
    EXPECT_EQ(there[0].value, document_.UsedSectors());
    // The removal gave back more than one sector per node.
    EXPECT_LT(document_.UsedSectors() + kNodes, fullTotal);
    EXPECT_EQ(document_.UsedSectors(), emptyTotal);
}

TEST_F(DocumentNotices, OpenNewAndCloseAreOneResetWhateverTheImageHolds) {
    ASSERT_TRUE(test::ToolsInstalled({"genisoimage"}));
    ASSERT_TRUE(test::RunCommand("cd " + test::ShellQuote(dir_.Path()) +
                                 " && mkdir -p src/a/b && for i in $(seq 1 200); do echo $i > "
                                 "src/a/file_$i.txt; done"
                                 " && head -c 1474560 /dev/zero > src/boot.img"
                                 " && genisoimage -quiet -J -b boot.img -c boot.cat -o "
                                 "image.iso src"));
    // A 100-byte file is too short to be an image, yet the failed Open still sends a reset pair.
    MakeFile(dir_.File("short.iso"), 100);
    const struct {
        const char* what;
        std::function<ResultCode()> run;
        ResultCode result;
    } cases[] = {
        {"open an image", [&] { return document_.Open(dir_.File("image.iso")); },
         ResultCode::kSuccess},
        {"open a file that is no image", [&] { return document_.Open(dir_.File("short.iso")); },
         ResultCode::kNotImageFile},
        {"new", [&] { return document_.New(); }, ResultCode::kSuccess},
        {"close", [&] { return document_.Close(); }, ResultCode::kSuccess},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.run(), c.result);
        const std::vector<Seen> seen = recorder_.Take();
        EXPECT_EQ(TreeNotices(seen),
                  (std::vector<Notice>{{Heard::kAboutToReset}, {Heard::kReset}}));
        // Exactly the pair: no sector totals or modified flags, however many nodes the image
        // loads.
        EXPECT_EQ(seen.size(), 2U);
    }
}

TEST_F(DocumentNotices, EachObserverIsToldUntilItIsRemoved) {
    Recorder second;
    document_.Observers().Add(second);
    ASSERT_EQ(Root().NewFolder().result, ResultCode::kSuccess);
    EXPECT_EQ(TreeNotices(recorder_.Take()), Inserted(Root(), 0));
    EXPECT_EQ(TreeNotices(second.Take()), Inserted(Root(), 0));
    // After removal the second recorder hears nothing, while the first still does.
    document_.Observers().Remove(second);
    ASSERT_EQ(Root().NewFolder().result, ResultCode::kSuccess);
    EXPECT_EQ(TreeNotices(recorder_.Take()), Inserted(Root(), 1));
    EXPECT_TRUE(second.Take().empty());
}

}  // namespace
}  // namespace nerit
