/*
 * Tests how editing a document's node tree changes the image: adding files and folders from disk,
 * copying, removing, renaming, reordering and making new folders. Each test starts either from the
 * empty document the fixture creates or from an image built with the sample-image helpers and
 * opened into a fresh NeritISOControl. Most tests compare the used-sector count before and after
 * an edit to check that reservations are made and later given back. Removals are followed by
 * WaitForDisposals before the final counts are read. Notes about entries left out of an add are
 * collected through TakeLeftOut, and taking them also empties them.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "core/folder_ancestry.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_file.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::TempDir;

// Creates the file empty and then extends it with truncate, so no bytes are written; that keeps
// the 5 GiB and 11 GiB files below quick to make.
void MakeFile(const std::string& path, std::uint64_t length) {
    std::ofstream(path, std::ios::binary).close();
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
}

// Sorted so that comparisons do not depend on the order in which a disk listing returned the
// children.
std::vector<std::string> Names(const NeritISONodeTree& folder) {
    std::vector<std::string> names;
    for (const auto& child : folder.Children()) {
        names.push_back(child->Name());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A reference dynamic_cast throws std::bad_cast when the node is not a folder, so a wrong node
// fails the test instead of being misread.
const NeritISONodeTree& AsFolder(const NeritISONodeObject* node) {
    return dynamic_cast<const NeritISONodeTree&>(*node);
}

class TreeEditing : public ::testing::Test {
  protected:
    // Every test starts from a new, empty document; an ASSERT here keeps the test body from
    // running after a failed New.
    void SetUp() override { ASSERT_EQ(document_.New(), ResultCode::kSuccess); }
    NeritISONodeTree& Root() { return *document_.Root(); }

    // Declared before document_, so it is destroyed after it: the files the document took from
    // disk outlive the document.
    TempDir dir_;
    NeritISOControl document_;
};

TEST_F(TreeEditing, AddingFromDiskCountsWhatItAdds) {
    MakeFile(dir_.File("report.doc"), 5000);
    std::filesystem::create_directories(dir_.File("data/empty"));
    MakeFile(dir_.File("data/five.bin"), 5000);
    std::filesystem::create_directories(dir_.File("huge"));
    MakeFile(dir_.File("huge/five-gigabytes.bin"), 5ULL << 30U);
    MakeFile(dir_.File("huge/small.txt"), 10);
    struct Case {
        std::string path;
        std::uint32_t sectors;
        std::vector<std::string> inside;
    };
    // With 2048-byte sectors, report.doc's 5000 bytes need 3, and huge needs 2 for itself, 1 for
    // small.txt and 5 GiB / 2048 = 2621440 for the large file, giving 3 + 2621440.
    const Case cases[] = {
        {dir_.File("report.doc"), 3, {}},
        // Two for each folder (its construction and its 2048 bytes) and three for the file.
        {dir_.File("data"), 7, {"empty", "five.bin"}},
        // A file of 4 GiB or more too: it is saved in several extents.
        {dir_.File("huge") + "/", 3 + 2621440, {"five-gigabytes.bin", "small.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Measured per case, because each case removes what it added before the next one runs.
        const std::uint32_t before = document_.UsedSectors();
        const AddedNode added = Root().AddFromDisk(c.path);
        ASSERT_EQ(added.result, ResultCode::kSuccess);
        EXPECT_EQ(document_.UsedSectors() - before, c.sectors);
        EXPECT_TRUE(added.node->FromDisk());
        // SourcePath keeps the path as passed, including huge's trailing slash.
        EXPECT_EQ(added.node->SourcePath(), c.path);
        if (added.node->IsDirectory()) {
            EXPECT_EQ(Names(AsFolder(added.node)), c.inside);
        }
        EXPECT_TRUE(document_.Modified());
        ASSERT_EQ(Root().RemoveChild(added.node), ResultCode::kSuccess);
        // Removal can finish releasing sectors in the background, so the count is compared only
        // after waiting.
        document_.WaitForDisposals();
        EXPECT_EQ(document_.UsedSectors(), before) << "removing gives everything back";
    }
    // Adding report.doc again gets its plain name back, because the removed node no longer holds
    // it.
    EXPECT_EQ(Root().AddFromDisk(dir_.File("report.doc")).node->Name(), "report.doc");
}

TEST_F(TreeEditing, FailedAddsChangeNothing) {
    // Larger than any image.
    MakeFile(dir_.File("big.bin"), 11ULL << 30U);
    MakeFile(dir_.File("small.bin"), 4096);
    std::filesystem::create_directories(dir_.File("folder/sub"));
    MakeFile(dir_.File("folder/sub/inner.bin"), 10000);
    const std::uint32_t before = document_.UsedSectors();
    // A path that does not exist reports kCannotLoadFile, while an empty path is refused with the
    // generic kFailed.
    EXPECT_EQ(Root().AddFromDisk(dir_.File("missing")).result, ResultCode::kCannotLoadFile);
    EXPECT_EQ(Root().AddFromDisk(dir_.File("big.bin")).result, ResultCode::kFileTooLarge);
    EXPECT_EQ(Root().AddFromDisk("").result, ResultCode::kFailed);
    // Leave room for less than the folder needs: it fails part way and gives all back.
    ASSERT_EQ(document_.AddSectors(iso::kMaxImageSectors - before - 5), ResultCode::kSuccess);
    // The count with only 5 sectors left free.
    const std::uint32_t full = document_.UsedSectors();
    EXPECT_EQ(Root().AddFromDisk(dir_.File("folder")).result, ResultCode::kSuccess);
    // small.bin's 4096 bytes need 2 sectors, which no longer fit once the folder add has run.
    EXPECT_EQ(Root().AddFromDisk(dir_.File("small.bin")).result, ResultCode::kNoSpace);
    // Removes the folder the add left in the root; after the disposal the count is back to full
    // and the root is empty.
    Root().RemoveChild(Root().Children().back().get());
    document_.WaitForDisposals();
    EXPECT_EQ(document_.UsedSectors(), full);
    EXPECT_EQ(Root().Children().size(), 0U);
}

// Links are not followed, so only depth can bring a folder back: nesting stops at the limit,
// with the folder left out noted.
TEST_F(TreeEditing, NestingStopsAtTheDepthLimit) {
    // Adds kMaxDepth levels of d below top, which is one folder more than the limit keeps.
    std::string deepest = dir_.File("top");
    for (std::size_t depth = 1; depth <= FolderAncestry::kMaxDepth; ++depth) {
        deepest += "/d";
    }
    std::filesystem::create_directories(deepest);
    const AddedNode added = Root().AddFromDisk(dir_.File("top"));
    ASSERT_EQ(added.result, ResultCode::kSuccess);
    std::size_t depth = 0;
    // Follows the first child down from top, counting each folder kept, until it reaches a folder
    // with no children.
    for (const NeritISONodeObject* folder = added.node; folder != nullptr; ++depth) {
        const auto& children = AsFolder(folder).Children();
        folder = children.empty() ? nullptr : children.front().get();
    }
    // top and kMaxDepth - 1 levels of d are kept, so only the deepest d is left out.
    EXPECT_EQ(depth, FolderAncestry::kMaxDepth);
    std::uint32_t count = 0;
    EXPECT_EQ(document_.TakeLeftOut(count),
              std::vector<std::string>{deepest +
                                       ": a folder that holds it, mounted again inside, or nested "
                                       "too deep"});
}

TEST_F(TreeEditing, CopiesShareImageDataAndCountTheirFolders) {
    NeritISOControl opened;
    // A.DAT holds 9000 bytes at sector 30, which is five sectors; SUB's records are at sector 40
    // and hold B.DAT, 4096 bytes at sector 35.
    test::ImageBuilder image =
        test::PlainImage({test::FileRecord("A.DAT;1", 30, 9000), test::DirectoryRecord("SUB", 40)});
    image.Directory(40, {test::SelfRecord(40), test::ParentRecord(test::kRootSector),
                         test::FileRecord("B.DAT;1", 35, 4096)});
    ASSERT_EQ(opened.Open(dir_.Write("copy.iso", image.Image())), ResultCode::kSuccess);
    NeritISONodeTree& root = *opened.Root();
    const NeritISONodeObject* file = root.Children()[0].get();
    const NeritISONodeObject* folder = root.Children()[1].get();

    const std::uint32_t before = opened.UsedSectors();
    // Copying a file shares the original's extent instead of reserving new data sectors.
    const AddedNode fileCopy = root.CopyChild(file);
    ASSERT_EQ(fileCopy.result, ResultCode::kSuccess);
    EXPECT_EQ(opened.UsedSectors(), before) << "shared data is not counted again";
    const AddedNode folderCopy = root.CopyChild(folder);
    ASSERT_EQ(folderCopy.result, ResultCode::kSuccess);
    // A folder copy reserves 2 sectors for its own directory, while the B.DAT inside it shares its
    // extent, whose refCount reaches 2.
    EXPECT_EQ(opened.UsedSectors(), before + 2);
    EXPECT_EQ(AsFolder(folderCopy.node).Children()[0]->Extent()->refCount, 2U);

    // Removing one owner of shared data keeps its sectors; removing the last frees them.
    ASSERT_EQ(root.RemoveChild(file), ResultCode::kSuccess);
    EXPECT_EQ(opened.UsedSectors(), before + 2);
    ASSERT_EQ(root.RemoveChild(fileCopy.node), ResultCode::kSuccess);
    // Once both owners of A.DAT's extent are gone, its 5 sectors are freed at once, without a
    // wait.
    EXPECT_EQ(opened.UsedSectors(), before + 2 - 5);
    ASSERT_EQ(root.RemoveChild(folderCopy.node), ResultCode::kSuccess);
    // After the wait, the folder copy's 2 sectors are back, leaving the count at before minus
    // A.DAT's 5.
    opened.WaitForDisposals();
    EXPECT_EQ(opened.UsedSectors(), before - 5);
    EXPECT_EQ(root.RemoveChild(folderCopy.node), ResultCode::kFailed) << "no longer a child";
    EXPECT_EQ(root.CopyChild(nullptr).result, ResultCode::kFailed);
}

// Every edit leaves the document modified at once, whatever still runs in the background: a
// save that asks before it writes must never take an edited image for an unchanged one.
TEST_F(TreeEditing, EveryEditLeavesTheDocumentModified) {
    MakeFile(dir_.File("disk.txt"), 10);
    std::filesystem::create_directories(dir_.File("disk-folder"));
    test::ImageBuilder image =
        test::PlainImage({test::FileRecord("A.DAT;1", 30, 9000), test::DirectoryRecord("SUB", 40)});
    image.Directory(40, {test::SelfRecord(40), test::ParentRecord(test::kRootSector),
                         test::FileRecord("B.DAT;1", 35, 4096)});
    const std::string path = dir_.Write("edit.iso", image.Image());
    using Edit = std::function<ResultCode(NeritISONodeTree&)>;
    // Each edit reaches children by position: index 0 is A.DAT and index 1 is SUB, in the image's
    // record order.
    const std::pair<const char*, Edit> edits[] = {
        {"remove a folder",
         [](NeritISONodeTree& r) { return r.RemoveChild(r.Children()[1].get()); }},
        {"remove a file", [](NeritISONodeTree& r) { return r.RemoveChild(r.Children()[0].get()); }},
        {"copy a file",
         [](NeritISONodeTree& r) { return r.CopyChild(r.Children()[0].get()).result; }},
        {"copy a folder",
         [](NeritISONodeTree& r) { return r.CopyChild(r.Children()[1].get()).result; }},
        {"new folder", [](NeritISONodeTree& r) { return r.NewFolder().result; }},
        {"rename", [](NeritISONodeTree& r) { return r.Children()[0]->Rename("renamed.dat"); }},
        {"add a file",
         [&](NeritISONodeTree& r) { return r.AddFromDisk(dir_.File("disk.txt")).result; }},
        {"add a folder",
         [&](NeritISONodeTree& r) { return r.AddFromDisk(dir_.File("disk-folder")).result; }},
    };
    for (const auto& [label, edit] : edits) {
        SCOPED_TRACE(label);
        // Each edit gets a fresh document, so each one starts unmodified and no edit can hide
        // another.
        NeritISOControl opened;
        ASSERT_EQ(opened.Open(path), ResultCode::kSuccess);
        ASSERT_FALSE(opened.Modified());
        ASSERT_EQ(edit(*opened.Root()), ResultCode::kSuccess);
        // Checked straight after the edit returns, with no WaitForDisposals, because the flag must
        // be set before any background work ends.
        EXPECT_TRUE(opened.Modified());
    }
}

// What cannot go into an image is left out of a folder's add and noted with why; alone, it
// fails the add. A named pipe is never opened: that would wait for a writer.
TEST_F(TreeEditing, AddsLeaveOutWhatCannotBeReadAndSayWhy) {
    std::filesystem::create_directories(dir_.File("top/locked"));
    MakeFile(dir_.File("top/locked/inside.txt"), 10);
    MakeFile(dir_.File("top/plain.txt"), 10);
    ASSERT_EQ(::mkfifo(dir_.File("top/pipe").c_str(), 0600), 0);
    // locked gets no permissions, so listing it fails; top and the temporary directory are opened
    // to everyone so that the ordinary user can still reach them.
    ASSERT_EQ(::chmod(dir_.File("top/locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.File("top").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    {
        // The adds in this block run while this object lives; the notes checked below expect
        // locked to be refused with Permission denied in both of them.
        const test::OrdinaryUser nobody;
        // The folder add keeps plain.txt, leaves out locked and the pipe, and still reports
        // success.
        const AddedNode added = Root().AddFromDisk(dir_.File("top"));
        ASSERT_EQ(added.result, ResultCode::kSuccess);
        EXPECT_EQ(Names(AsFolder(added.node)), std::vector<std::string>{"plain.txt"});
        // Added on its own, the unreadable folder fails the add instead of being left out.
        EXPECT_EQ(Root().AddFromDisk(dir_.File("top/locked")).result, ResultCode::kCannotLoadFile);
    }
    // Outside the block, the pipe on its own and a missing path each fail with kCannotLoadFile and
    // each add a note.
    EXPECT_EQ(Root().AddFromDisk(dir_.File("top/pipe")).result, ResultCode::kCannotLoadFile);
    EXPECT_EQ(Root().AddFromDisk(dir_.File("missing")).result, ResultCode::kCannotLoadFile);
    std::uint32_t count = 0;
    std::vector<std::string> leftOut = document_.TakeLeftOut(count);
    std::sort(leftOut.begin(), leftOut.begin() + 2);  // the listing's order is the disk's
    const std::string pipeNote =
        dir_.File("top/pipe") +
        ": it is a named pipe; only files, folders and symbolic links go into an image";
    EXPECT_EQ(leftOut, (std::vector<std::string>{
                           dir_.File("top/locked") + ": Permission denied",
                           pipeNote,
                           dir_.File("top/locked") + ": Permission denied",
                           pipeNote,
                           dir_.File("missing") + ": No such file or directory",
                       }));
    // Five entries were left out: two from the folder add and one from each of the three single
    // adds.
    EXPECT_EQ(count, 5U);
    // Taking the notes empties them, so a second take reports none.
    document_.TakeLeftOut(count);
    EXPECT_EQ(count, 0U);
    ::chmod(dir_.File("top/locked").c_str(), 0755);
}

TEST_F(TreeEditing, NewFolderNamesKeepCounting) {
    std::vector<std::string> made;
    // Makes a folder in the root, records its name and returns the node.
    const auto make = [&]() {
        const AddedNode added = Root().NewFolder();
        EXPECT_EQ(added.result, ResultCode::kSuccess);
        made.push_back(added.node->Name());
        return added.node;
    };
    const std::uint32_t before = document_.UsedSectors();
    NeritISONodeObject* first = make();
    NeritISONodeObject* second = make();
    make();
    // Each new folder reserves 2 sectors.
    EXPECT_EQ(document_.UsedSectors(), before + 3 * 2);
    EXPECT_EQ(second->Rename("Renamed"), ResultCode::kSuccess);
    // After the rename and this removal, neither "New Folder" nor "New Folder 1" is in use, yet
    // the next name continues at 3: numbers are not reused.
    Root().RemoveChild(first);
    make();
    EXPECT_EQ(made, (std::vector<std::string>{"New Folder", "New Folder 1", "New Folder 2",
                                              "New Folder 3"}));
    EXPECT_EQ(Root().Children().back()->FileFlags(), iso::kFileFlagDirectory);

    // A folder with the root as its parent that is never added to the root's children, so its
    // names are counted on their own.
    NeritISONodeTree other(document_, &Root(), "other");
    std::unique_ptr<NeritISONodeObject> taken =
        std::make_unique<NeritISONodeFile>(document_, &other, "new folder");
    // A file named "new folder" in lower case makes NewFolder skip the bare name, so the match
    // ignores case, and this folder's count starts at 1 instead of following the root's.
    ASSERT_EQ(other.AddChild(taken), ResultCode::kSuccess);
    EXPECT_EQ(other.NewFolder().node->Name(), "New Folder 1");
}

TEST_F(TreeEditing, RenamesKeepShortNamesAndSizesInStep) {
    NeritISONodeObject* first = Root().NewFolder().node;
    ASSERT_EQ(first->Rename("verylongname1.html"), ResultCode::kSuccess);
    NeritISONodeObject* second = Root().NewFolder().node;
    ASSERT_EQ(second->Rename("verylongname2.html"), ResultCode::kSuccess);
    // Both long names shorten to the same stem and extension, so they form one group that hands
    // out digits 0 and 1 in order.
    EXPECT_EQ(first->ShortNameText().View(), "verylo~0.htm");
    EXPECT_EQ(second->ShortNameText().View(), "verylo~1.htm");
    // Removing the first gives its digit back to the group.
    Root().RemoveChild(first);
    document_.WaitForDisposals();
    NeritISONodeObject* third = Root().NewFolder().node;
    ASSERT_EQ(third->Rename("verylongname3.html"), ResultCode::kSuccess);
    EXPECT_EQ(third->ShortNameText().View(), "verylo~0.htm");

    // A 300-character name is cut to 254 characters, and everything from a ';' onward is dropped.
    const std::pair<std::string, std::string> cases[] = {
        {std::string(300, 'x'), std::string(254, 'x')}, {"A;B", "A"}, {"short.txt", "short.txt"}};
    for (const auto& [text, name] : cases) {
        ASSERT_EQ(third->Rename(text), ResultCode::kSuccess);
        EXPECT_EQ(third->Name(), name);
        // The parent's lookup follows every rename, so the node is found under each new name.
        EXPECT_TRUE(Root().HasChildNamed(name));
    }
    // A name that already fits needs no digit, so its short name is the name itself.
    EXPECT_EQ(third->ShortNameText().View(), "short.txt");
    EXPECT_EQ(Root().FindChild("short.txt"), third);
}

TEST_F(TreeEditing, ReorderKeepsShortNamesAndLookupsInStep) {
    std::vector<NeritISONodeObject*> made;
    for (const char* name : {"verylongname1.html", "verylongname2.html", "verylongname3.html"}) {
        made.push_back(Root().NewFolder().node);
        ASSERT_EQ(made.back()->Rename(name), ResultCode::kSuccess);
    }
    // The refused orders have a repeated index, one index too few, and an index past the last
    // child; each leaves the first child where it was.
    for (const std::vector<std::uint32_t>& refused :
         {std::vector<std::uint32_t>{0, 0, 1}, {0, 1}, {0, 1, 3}}) {
        EXPECT_FALSE(Root().Reorder(refused));
        EXPECT_EQ(Root().Children()[0].get(), made[0]);
    }
    // Reversing moves the nodes, but each keeps its short name, and FindChild still maps each long
    // name to the same node.
    ASSERT_TRUE(Root().Reorder(std::vector<std::uint32_t>{2, 1, 0}));
    EXPECT_EQ(Root().Children()[0].get(), made[2]);
    EXPECT_EQ(made[0]->ShortNameText().View(), "verylo~0.htm");
    EXPECT_EQ(made[2]->ShortNameText().View(), "verylo~2.htm");
    EXPECT_EQ(Root().FindChild("verylongname1.html"), made[0]);
    // The digit a removed entry gives back goes to the next name of its group.
    Root().RemoveChild(made[1]);
    document_.WaitForDisposals();
    // made[1] gave back digit 1, so the next name in the group takes 1; the one after it takes 3,
    // past the highest digit in use.
    NeritISONodeObject* added = Root().NewFolder().node;
    ASSERT_EQ(added->Rename("verylongname4.html"), ResultCode::kSuccess);
    EXPECT_EQ(added->ShortNameText().View(), "verylo~1.htm");
    NeritISONodeObject* another = Root().NewFolder().node;
    ASSERT_EQ(another->Rename("verylongname5.html"), ResultCode::kSuccess);
    EXPECT_EQ(another->ShortNameText().View(), "verylo~3.htm");
}

TEST_F(TreeEditing, RenamePastTheCapacityChangesNothing) {
    NeritISONodeObject* child = Root().NewFolder().node;
    ASSERT_EQ(child->Rename("verylongname.html"), ResultCode::kSuccess);
    // Fill the root's first sector of Joliet records, then leave no sector to spare.
    for (int i = 0; i < 3; ++i) {
        // Each 250-character name takes a long Joliet record.
        ASSERT_EQ(Root().NewFolder().node->Rename(std::string(250, static_cast<char>('a' + i))),
                  ResultCode::kSuccess);
    }
    // Reserves every remaining sector, so a directory that grows has nowhere to go.
    ASSERT_EQ(document_.AddSectors(iso::kMaxImageSectors - document_.UsedSectors()),
              ResultCode::kSuccess);
    // The sizes are read before the refused rename to show that it leaves each directory size as
    // it was.
    const std::uint64_t primary = Root().PrimaryDirSize();
    const std::uint64_t joliet = Root().JolietDirSize();
    // A fourth 250-character name needs another Joliet sector, and none is free.
    EXPECT_EQ(child->Rename(std::string(250, 'z')), ResultCode::kNoSpace);
    EXPECT_EQ(child->Name(), "verylongname.html");
    EXPECT_EQ(child->ShortNameText().View(), "verylo~0.htm");
    EXPECT_EQ(Root().PrimaryDirSize(), primary);
    EXPECT_EQ(Root().JolietDirSize(), joliet);
    EXPECT_EQ(child->Group()->digits, 1) << "the refused name's digit is given back";
}

}  // namespace
}  // namespace nerit
