// The tree commands that the command line and the window share: what each does to the tree,
// what it says when it refuses, and that a refused or failed one leaves the tree and the
// sector total as they were (and a refused one the modified state too).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/image_path.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/tree_commands.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::TempDir;

// Every entry's path from the root, folders with a '/' after them, sorted.
std::vector<std::string> TreePaths(const NeritISONodeTree& folder) {
    // Each level sorts its own list, and the caller sorts again after inserting, so the final
    // order does not depend on the order of the children.
    std::vector<std::string> paths;
    for (const auto& child : folder.Children()) {
        paths.push_back(child->PathFromRoot() + (child->IsDirectory() ? "/" : ""));
        if (child->IsDirectory()) {
            const std::vector<std::string> below =
                TreePaths(static_cast<const NeritISONodeTree&>(*child));
            paths.insert(paths.end(), below.begin(), below.end());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The paths a case names are the fixture's own; one that is missing is the test's mistake.
NeritISONodeObject& At(NeritISONodeTree& root, std::string_view path) {
    // Throwing lets gtest report the case as failed with the missing path, instead of
    // dereferencing null.
    NeritISONodeObject* node = ResolveImagePath(root, path);
    if (node == nullptr) {
        throw std::logic_error("no entry " + std::string(path));
    }
    return *node;
}

NeritISONodeTree& FolderOf(NeritISONodeTree& root, std::string_view path) {
    // dynamic_cast on a reference throws std::bad_cast when the entry is not a folder.
    return dynamic_cast<NeritISONodeTree&>(At(root, path));
}

// The image every case starts from: /d/e/deep.txt, /d/f.txt, /F.TXT, /g (empty), /top.txt,
// all added from the host folder.
class TreeCommands : public ::testing::Test {
  protected:
    // "other", "piped" and "extra.txt" stay on the host only; the cases add them, and
    // "other/TOP.txt" clashes with "/top.txt" when case is ignored.
    void SetUp() override {
        std::filesystem::create_directories(host_.File("d/e"));
        std::filesystem::create_directories(host_.File("g"));
        std::filesystem::create_directories(host_.File("other"));
        std::filesystem::create_directories(host_.File("piped"));
        for (const char* name : {"d/e/deep.txt", "d/f.txt", "F.TXT", "top.txt", "extra.txt",
                                 "other/TOP.txt", "piped/kept.txt"}) {
            // Each file holds its own relative path as content, so no file is empty.
            std::ofstream(host_.File(name)) << name;
        }
        // A named pipe is a host entry that an add must leave out.
        ASSERT_EQ(::mkfifo(host_.File("piped/pipe").c_str(), 0600), 0);
    }

    // Each case gets a fresh document. The modified mark is cleared after the fixture's adds, so a
    // case can check what its own command did to the mark.
    std::unique_ptr<NeritISOControl> MakeDocument() const {
        auto document = std::make_unique<NeritISOControl>();
        EXPECT_EQ(document->New(), ResultCode::kSuccess);
        for (const char* name : {"d", "F.TXT", "g", "top.txt"}) {
            // EXPECT rather than ASSERT, because this function returns a value.
            EXPECT_EQ(document->Root()->AddFromDisk(host_.File(name)).result, ResultCode::kSuccess);
        }
        document->SetModified(false);
        return document;
    }

    TempDir host_;
};

TEST_F(TreeCommands, PathsNameEntriesFromTheRoot) {
    const std::unique_ptr<NeritISOControl> document = MakeDocument();
    NeritISONodeTree& root = *document->Root();
    struct Case {
        std::string path;
        const char* entry;   // its path from the root; none when nothing is there
        const char* folder;  // what FolderAt finds
    };
    // An empty path, "/" and "//" all name the root. Repeated and trailing slashes are skipped,
    // even after a file, and FolderAt gives null for a file.
    const Case cases[] = {
        {"", "", ""},
        {"/", "", ""},
        {"//", "", ""},
        {"/d", "/d", "/d"},
        {"//d//e/", "/d/e", "/d/e"},
        {"d/e/deep.txt", "/d/e/deep.txt", nullptr},
        {"/top.txt/", "/top.txt", nullptr},
        // Names are taken as the image holds them, letter case too.
        {"/D", nullptr, nullptr},
        {"/top.txt/x", nullptr, nullptr},
        {"/missing", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const NeritISONodeObject* entry = ResolveImagePath(root, c.path);
        const NeritISONodeTree* folder = FolderAt(root, c.path);
        ASSERT_EQ(entry != nullptr, c.entry != nullptr);
        ASSERT_EQ(folder != nullptr, c.folder != nullptr);
        if (entry != nullptr) {
            EXPECT_EQ(entry->PathFromRoot(), c.entry);
            // The const overload must find the same node.
            EXPECT_EQ(ResolveImagePath(std::as_const(root), c.path), entry);
        }
        if (folder != nullptr) {
            EXPECT_EQ(folder->PathFromRoot(), c.folder);
        }
    }
}

TEST_F(TreeCommands, EditOrRefuseAndChangeNothing) {
    // A default Outcome is the success every passing case expects.
    const Outcome ok;
    const auto clash = [](const std::string& name) {
        // WithOwnMessage sets causeReplacesMessage, so a clash's text is checked as a whole
        // message rather than as a cause.
        return WithOwnMessage(ResultCode::kAlreadyExists, name + " has already been existed!");
    };
    const auto failed = [](const std::string& cause) {
        return Outcome(ResultCode::kFailed, cause);
    };
    const std::string missing = host_.File("missing");
    const std::string pipe = host_.File("piped/pipe");
    struct Case {
        const char* name;
        std::function<Outcome(NeritISONodeTree& root)> command;
        Outcome expected;
        std::vector<std::string> gone = {};
        std::vector<std::string> added = {};
        std::int64_t room = -1;  // sectors left free before the command; -1 for no limit
    };
    // `gone` and `added` list the paths the command should remove from and add to the starting
    // tree; cases listing neither expect the tree, the sector total and, with no room limit, the
    // modified mark to be unchanged.
    const Case cases[] = {
        {"make a folder",
         [](auto& root) { return MakeFolder(FolderOf(root, "/d"), "new"); },
         ok,
         {},
         {"/d/new/"}},
        {"make a folder whose name is taken in another case",
         [](auto& root) { return MakeFolder(root, "D"); }, clash("D")},
        {"make a folder without a name", [](auto& root) { return MakeFolder(root, ""); },
         failed("a folder needs a name")},
        {"new folders take the first free name",
         [](auto& root) {
             // The first new folder is "New Folder". Since "NEW FOLDER 1" is taken when case is
             // ignored, the next free name is "New Folder 2".
             NewFolderIn(root);
             MakeFolder(root, "NEW FOLDER 1");
             return NewFolderIn(root);
         },
         ok,
         {},
         {"/New Folder/", "/NEW FOLDER 1/", "/New Folder 2/"}},
        {"rename",
         [](auto& root) { return RenameEntry(At(root, "/top.txt"), "renamed.txt"); },
         ok,
         {"/top.txt"},
         {"/renamed.txt"}},
        {"rename onto a sibling's name in another case",
         [](auto& root) { return RenameEntry(At(root, "/top.txt"), "f.txt"); }, clash("f.txt")},
        {"rename into another letter case",
         [](auto& root) { return RenameEntry(At(root, "/top.txt"), "TOP.TXT"); }, clash("TOP.TXT")},
        {"remove a file",
         [](auto& root) { return RemoveEntry(At(root, "/d/f.txt")); },
         ok,
         {"/d/f.txt"}},
        {"remove a folder",
         [](auto& root) { return RemoveEntry(At(root, "/d")); },
         ok,
         {"/d/", "/d/e/", "/d/e/deep.txt", "/d/f.txt"}},
        {"remove the root", [](auto& root) { return RemoveEntry(root); },
         failed("the root cannot be removed")},
        {"copy a file",
         [](auto& root) { return CopyEntry(At(root, "/top.txt"), FolderOf(root, "/d/e")); },
         ok,
         {},
         {"/d/e/top.txt"}},
        {"copy a folder",
         [](auto& root) { return CopyEntry(At(root, "/d/e"), root); },
         ok,
         {},
         {"/e/", "/e/deep.txt"}},
        {"copy into itself",
         [](auto& root) { return CopyEntry(At(root, "/d"), FolderOf(root, "/d")); },
         failed("/d cannot go into itself")},
        {"copy into a folder inside it",
         [](auto& root) { return CopyEntry(At(root, "/d"), FolderOf(root, "/d/e")); },
         failed("/d cannot go into /d/e, a folder inside it")},
        {"copy the root", [](auto& root) { return CopyEntry(root, FolderOf(root, "/g")); },
         failed("/ cannot go into /g, a folder inside it")},
        {"copy beside itself", [](auto& root) { return CopyEntry(At(root, "/top.txt"), root); },
         clash("top.txt")},
        {"move a file",
         [](auto& root) { return MoveEntry(At(root, "/top.txt"), FolderOf(root, "/d")); },
         ok,
         {"/top.txt"},
         {"/d/top.txt"}},
        {"move a folder up",
         [](auto& root) { return MoveEntry(At(root, "/d/e"), root); },
         ok,
         {"/d/e/", "/d/e/deep.txt"},
         {"/e/", "/e/deep.txt"}},
        {"move into itself",
         [](auto& root) { return MoveEntry(At(root, "/d/e"), FolderOf(root, "/d/e")); },
         failed("/d/e cannot go into itself")},
        {"move into a folder inside it",
         [](auto& root) { return MoveEntry(At(root, "/d"), FolderOf(root, "/d/e")); },
         failed("/d cannot go into /d/e, a folder inside it")},
        {"move into the folder it is in",
         [](auto& root) { return MoveEntry(At(root, "/d/f.txt"), FolderOf(root, "/d")); },
         failed("/d/f.txt is in /d already")},
        {"move onto a name taken in another case",
         [](auto& root) { return MoveEntry(At(root, "/d/f.txt"), root); }, clash("f.txt")},
        {"move without room",
         [](auto& root) { return MoveEntry(At(root, "/d"), FolderOf(root, "/g")); },
         Outcome(ResultCode::kNoSpace),
         {},
         {},
         0},
        // The folder's copy gets a sector, and one entry inside it another; the rest get none.
        {"move without room for all inside",
         [](auto& root) { return MoveEntry(At(root, "/d"), FolderOf(root, "/g")); },
         Outcome(ResultCode::kNoSpace, "/d could not be copied whole"),
         {},
         {},
         2},
        {"copy without room for all inside",
         [](auto& root) { return CopyEntry(At(root, "/d"), FolderOf(root, "/g")); },
         Outcome(ResultCode::kNoSpace, "/d could not be copied whole"),
         {},
         {},
         2},
        {"add from disk",
         [this](auto& root) {
             // extra.txt exists on the host but not yet in the image, so this add expects success.
             return AddEntryFromDisk(FolderOf(root, "/g"), host_.File("extra.txt"));
         },
         ok,
         {},
         {"/g/extra.txt"}},
        {"add a name taken in another case",
         [this](auto& root) { return AddEntryFromDisk(root, host_.File("other/TOP.txt")); },
         clash("TOP.txt")},
        {"add what is not there",
         [&missing](auto& root) { return AddEntryFromDisk(root, missing); },
         Outcome(ResultCode::kCannotLoadFile,
                 "left out " + missing + ": No such file or directory")},
        // What the add could take stays; the image holds less than was asked for, so it fails.
        {"add a folder holding a named pipe",
         [this](auto& root) { return AddEntryFromDisk(root, host_.File("piped")); },
         Outcome(
             ResultCode::kCannotLoadFile,
             "left out " + pipe +
                 ": it is a named pipe; only files, folders and symbolic links go into an image"),
         {},
         {"/piped/", "/piped/kept.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<NeritISOControl> document = MakeDocument();
        NeritISONodeTree& root = *document->Root();
        // Adds sectors until exactly c.room remain below iso::kMaxImageSectors. With 30 used and a
        // room of 2, it adds kMaxImageSectors − 32.
        if (c.room >= 0) {
            ASSERT_EQ(document->AddSectors(std::int64_t{iso::kMaxImageSectors} -
                                           document->UsedSectors() - c.room),
                      ResultCode::kSuccess);
        }
        // The expected listing starts from the tree before the command and is then edited by
        // `gone` and `added`.
        std::vector<std::string> expected = TreePaths(root);
        const std::uint32_t sectors = document->UsedSectors();
        const Outcome outcome = c.command(root);
        // Waits for the document's disposals before any check, so the sector total below is read
        // after they are done.
        document->WaitForDisposals();
        EXPECT_EQ(outcome.code, c.expected.code);
        EXPECT_EQ(outcome.cause, c.expected.cause);
        EXPECT_EQ(outcome.causeReplacesMessage, c.expected.causeReplacesMessage);
        // Each `gone` path must be in the starting tree, so a misspelled case fails here instead
        // of passing.
        for (const std::string& path : c.gone) {
            const auto found = std::find(expected.begin(), expected.end(), path);
            ASSERT_NE(found, expected.end()) << path;
            expected.erase(found);
        }
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(TreePaths(root), expected);
        // The sector total is compared only for cases that change nothing; cases that change the
        // tree are not checked for what they cost.
        const bool changed = !c.gone.empty() || !c.added.empty();
        if (!changed) {
            EXPECT_EQ(document->UsedSectors(), sectors);
        }
        // A copy that ran out of room had begun; it leaves the modified mark as it may.
        if (c.room < 0) {
            EXPECT_EQ(document->Modified(), changed);
        }
    }
}

// Entries dragged out of one folder onto another: the folder they come from, each of them and
// every folder inside one of them is refused, with the reason; any other folder takes them.
TEST_F(TreeCommands, AFolderTargetOfDraggedEntriesIsCheckedAgainstEach) {
    const std::unique_ptr<NeritISOControl> document = MakeDocument();
    NeritISONodeTree& root = *document->Root();
    struct Case {
        const char* target;
        const char* source;
        std::vector<const char*> entries;
        Outcome expected;
    };
    // Entries are checked in the order given, and the first one refused gives the message:
    // "/top.txt" passes into "/d" before "/d" is refused. A target that is the source folder is
    // refused before any entry is looked at.
    const Case cases[] = {
        {"/", "/", {"/d", "/top.txt"}, Outcome(ResultCode::kFailed, "/ holds the entries already")},
        {"/d", "/", {"/top.txt", "/d"}, Outcome(ResultCode::kFailed, "/d cannot go into itself")},
        {"/d/e",
         "/",
         {"/g", "/d"},
         Outcome(ResultCode::kFailed, "/d cannot go into /d/e, a folder inside it")},
        {"/g", "/", {"/d", "/top.txt"}, Outcome()},
        {"/d/e", "/d", {"/d/f.txt"}, Outcome()},
        {"/", "/d", {"/d/e"}, Outcome()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " from " + c.source);
        std::vector<const NeritISONodeObject*> entries;
        for (const char* path : c.entries) {
            entries.push_back(&At(root, path));
        }
        const Outcome outcome =
            CheckFolderTarget(FolderOf(root, c.target), FolderOf(root, c.source), entries);
        EXPECT_EQ(outcome, c.expected);
    }
}

TEST_F(TreeCommands, RenamingTheRootNamesTheVolume) {
    const std::unique_ptr<NeritISOControl> document = MakeDocument();
    const std::vector<std::string> paths = TreePaths(*document->Root());
    // Only the volume name changes; the paths below the root must be as before.
    EXPECT_TRUE(RenameEntry(*document->Root(), "ARCHIVE_2024").Ok());
    EXPECT_EQ(document->VolumeName(), "ARCHIVE_2024");
    EXPECT_EQ(TreePaths(*document->Root()), paths);
}

// The job of an add hears of every entry as it is taken, a folder before what it holds, and
// after the add nobody is told of later ones.
TEST_F(TreeCommands, AnAddTellsItsJobOfEachEntry) {
    const std::unique_ptr<NeritISOControl> document = MakeDocument();
    NeritISONodeTree& root = *document->Root();
    std::vector<std::string> told;
    // The job is told only of entries; any other kind of progress, or a null entry, fails the
    // test.
    const Job job([&told](const JobProgress& progress) {
        ASSERT_EQ(progress.kind, JobProgress::Kind::kEntry);
        ASSERT_NE(progress.entry, nullptr);
        told.push_back(progress.entry->Name());
    });
    // Adding the host folder "d" into "/g" reports d, e, deep.txt and f.txt, four entries in all.
    ASSERT_TRUE(AddEntryFromDisk(FolderOf(root, "/g"), host_.File("d"), job).Ok());
    // The disk lists a folder in its own order.
    ASSERT_EQ(told.size(), 4U);
    EXPECT_EQ(told.front(), "d");
    EXPECT_LT(std::find(told.begin(), told.end(), "e"),
              std::find(told.begin(), told.end(), "deep.txt"));
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"d", "deep.txt", "e", "f.txt"}));
    // Once the add is done, the document holds no job, so the later add without a job must not
    // reach `told`.
    EXPECT_EQ(document->AddJob(), nullptr);
    told.clear();
    ASSERT_EQ(root.AddFromDisk(host_.File("extra.txt")).result, ResultCode::kSuccess);
    EXPECT_TRUE(told.empty());
}

// A cancel, whenever it comes, adds nothing: the tree and, once what was taken is given back,
// the sector total are as before, and nothing is named as left out.
TEST_F(TreeCommands, ACancelledAddAddsNothing) {
    // "many" holds "inner", which holds 50 files: 52 entries, so kFiles + 2 cancels at the very
    // last entry.
    constexpr int kFiles = 50;
    std::filesystem::create_directories(host_.File("many/inner"));
    for (int i = 0; i < kFiles; ++i) {
        std::ofstream(host_.File("many/inner/" + std::to_string(i))) << i;
    }
    for (const int cancelAt : {1, 2, 10, kFiles + 2}) {
        SCOPED_TRACE(cancelAt);
        const std::unique_ptr<NeritISOControl> document = MakeDocument();
        NeritISONodeTree& root = *document->Root();
        const std::vector<std::string> paths = TreePaths(root);
        const std::uint32_t sectors = document->UsedSectors();
        CancelToken cancel;
        int entries = 0;
        // The job cancels from inside its own callback, when the cancelAt-th entry is reported.
        const Job job(cancel, [&](const JobProgress&) {
            if (++entries == cancelAt) {
                cancel.Cancel();
            }
        });
        const Outcome outcome = AddEntryFromDisk(root, host_.File("many"), job);
        document->WaitForDisposals();
        EXPECT_EQ(outcome, Outcome(ResultCode::kCancelled));
        // No entry is reported after the one that cancelled.
        EXPECT_EQ(entries, std::min(cancelAt, kFiles + 2));
        EXPECT_EQ(TreePaths(root), paths);
        EXPECT_EQ(document->UsedSectors(), sectors);
        std::uint32_t leftOut = 0;
        // TakeLeftOut must give an empty list and a zero count, since a cancel is not an entry
        // left out.
        EXPECT_TRUE(document->TakeLeftOut(leftOut).empty());
        EXPECT_EQ(leftOut, 0U);
    }
}

}  // namespace
}  // namespace nerit
