// Workspace folders: their names, how a taken name is passed over, and removing a folder
// tree without ever following a link out of it.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "tests/writer/folder_snapshot.h"
#include "writer/workspace_folder.h"

namespace nerit::test {
namespace {

namespace fs = std::filesystem;

// The name is NeritISO_ followed by the time as exactly 16 upper-case hex digits; 0 shows the zero
// padding and the all-ones value the full width.
TEST(WorkspaceFolder, IsNamedAfterTheTimeInUpperCaseHex) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "NeritISO_0000000000000000"},
        {0x01DC0A1B2C3D4E5F, "NeritISO_01DC0A1B2C3D4E5F"},
        {0xFFFFFFFFFFFFFFFF, "NeritISO_FFFFFFFFFFFFFFFF"},
        {0x00000001000000AB, "NeritISO_00000001000000AB"},
    };
    for (const auto& [time, name] : cases) {
        EXPECT_EQ(WorkspaceFolderName(time), name);
    }
}

TEST(WorkspaceFolder, TimeCountsHundredNanosecondsSince1601) {
    // 11644473600 seconds between 1601 and 1970, times 10000000 ticks of 100 ns per second.
    constexpr std::uint64_t kUnixEpoch = 116444736000000000;
    const auto seconds = static_cast<std::uint64_t>(std::time(nullptr));
    const std::uint64_t now = FileTimeNow();
    // A window from one second before to two after the std::time reading allows for its truncation
    // to whole seconds and for the time between the two calls.
    EXPECT_GE(now, kUnixEpoch + (seconds - 1) * 10000000);
    EXPECT_LE(now, kUnixEpoch + (seconds + 2) * 10000000);
}

// Kinds of entry that can occupy a candidate name.
enum class Squatter { kFolder, kFile, kLink };

void Squat(Squatter kind, const std::string& path) {
    switch (kind) {
        case Squatter::kFolder:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            return;
        case Squatter::kFile:
            std::ofstream(path) << "taken";
            return;
        case Squatter::kLink:
            // A dangling link still takes the name; the maker must see the link itself, since
            // following it would find nothing there.
            ASSERT_EQ(::symlink("/nonexistent-target", path.c_str()), 0);
            return;
    }
}

// Traces: time ...10 with 1 name taken gives attempt 2 and ...11; 0x00000001FFFFFFFF + 1 carries
// to 0x0000000200000000; 15 taken gives attempt 16 and ...1F; with all 16 taken, attempt is 0 and
// the path empty.
TEST(WorkspaceFolder, PassesOverTakenNamesUpTo16) {
    struct Case {
        const char* label;
        std::uint64_t time;
        int taken;  // names from time on that exist already
        Squatter squatter;
        int attempt;  // 0: none made
        const char* name;
    };
    const Case cases[] = {
        {"free", 0x01DC000000000010, 0, Squatter::kFolder, 1, "NeritISO_01DC000000000010"},
        {"one folder taken", 0x01DC000000000010, 1, Squatter::kFolder, 2,
         "NeritISO_01DC000000000011"},
        {"a file is taken too", 0x01DC000000000010, 1, Squatter::kFile, 2,
         "NeritISO_01DC000000000011"},
        {"a link is never followed", 0x01DC000000000010, 3, Squatter::kLink, 4,
         "NeritISO_01DC000000000013"},
        {"carry into the high half", 0x00000001FFFFFFFF, 1, Squatter::kFolder, 2,
         "NeritISO_0000000200000000"},
        {"the last name", 0x01DC000000000010, 15, Squatter::kFolder, 16,
         "NeritISO_01DC00000000001F"},
        {"all 16 taken", 0x01DC000000000010, 16, Squatter::kFolder, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir dir;
        for (int i = 0; i < c.taken; ++i) {
            // Takes the names time, time+1, ..., time+taken-1, the first ones the maker will try.
            Squat(c.squatter, dir.File(WorkspaceFolderName(c.time + static_cast<unsigned>(i))));
        }
        const FolderSnapshot before = SnapshotFolder(dir.Path());
        // Passed with a trailing slash here and without one in the next test; both must yield
        // dir.File(name).
        const WorkspaceFolder made = MakeWorkspaceFolderAt(dir.Path() + "/", c.time);
        EXPECT_EQ(made.attempt, c.attempt);
        if (c.attempt == 0) {
            EXPECT_EQ(made.path, "");
            EXPECT_EQ(SnapshotFolder(dir.Path()), before);
            continue;
        }
        EXPECT_EQ(made.path, dir.File(c.name));
        struct stat status {};
        // lstat, so a link left at the name would not pass as a directory.
        ASSERT_EQ(::lstat(made.path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The folder must be private to its owner; the 07777 mask keeps the setuid, setgid and
        // sticky bits too, so they must be clear.
        EXPECT_EQ(status.st_mode & 07777U, 0700U);
        FolderSnapshot after = SnapshotFolder(dir.Path());
        // Apart from the new folder, nothing that was there before may change.
        after.erase(c.name);
        EXPECT_EQ(after, before);  // what was there is untouched
    }
}

TEST(WorkspaceFolder, TwoInTheSameTickAreTwoFolders) {
    const TempDir dir;
    const std::uint64_t tick = FileTimeNow();
    const WorkspaceFolder first = MakeWorkspaceFolderAt(dir.Path(), tick);
    const WorkspaceFolder second = MakeWorkspaceFolderAt(dir.Path(), tick);
    EXPECT_EQ(first.attempt, 1);
    EXPECT_EQ(second.attempt, 2);
    // The second call in the same tick finds tick's name taken and moves on to tick + 1.
    EXPECT_EQ(second.path, dir.File(WorkspaceFolderName(tick + 1)));
    // An empty folder path would put the workspace at the file-system root; it must be refused
    // with an empty path.
    EXPECT_EQ(MakeWorkspaceFolderAt("", tick).path, "");  // never in the file-system root
}

TEST(WorkspaceFolder, IsMadeInTheTemporaryFolder) {
    const TempDir dir;
    // TMPDIR is restored before any check runs, so the rest of the process sees its original
    // value.
    const char* const saved = std::getenv("TMPDIR");
    const std::string savedValue = saved == nullptr ? "" : saved;
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    const WorkspaceFolder first = MakeWorkspaceFolder();
    const WorkspaceFolder second = MakeWorkspaceFolder();
    ::setenv("TMPDIR", dir.File("missing").c_str(), 1);
    // TMPDIR names a folder that does not exist, so no workspace can be made and the path is
    // empty.
    const WorkspaceFolder none = MakeWorkspaceFolder();
    if (saved == nullptr) {
        ::unsetenv("TMPDIR");
    } else {
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    }
    EXPECT_NE(first.path, second.path);
    for (const WorkspaceFolder& made : {first, second}) {
        EXPECT_EQ(fs::path(made.path).parent_path(), fs::path(dir.Path()));
        EXPECT_TRUE(fs::is_directory(made.path)) << made.path;
    }
    EXPECT_EQ(none.path, "");
}

// Root passes every permission check; without these capabilities it is held to the modes
// like any owner, so read-only entries really are read-only.
void DropPermissionOverrides() {
    // Version 3 headers use two data words, since the capability bits span 64; both DAC
    // capabilities are below 32, so only data[0] is changed.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    // Neither a failed capget nor a failed capset is reported here; the child checks instead that
    // the drop took effect.
    data[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header, data);
}

// Nested folders and files, read-only ones among them, a pipe, and links to a file and a
// folder outside.
void MakeTreeToRemove(const TempDir& dir, const std::string& top) {
    // c sits inside b, which becomes read-only, and inner becomes mode 0, so removal must adjust
    // modes to reach and empty them.
    fs::create_directories(top + "/a/b/c");
    fs::create_directories(top + "/locked/inner");
    std::ofstream(top + "/file") << "x";
    std::ofstream(top + "/a/b/c/deep") << "x";
    std::ofstream(top + "/a/readonly") << "x";
    std::ofstream(top + "/locked/inner/f") << "x";
    ASSERT_EQ(::chmod((top + "/a/readonly").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((top + "/a/b").c_str(), 0555), 0);
    ASSERT_EQ(::chmod((top + "/locked/inner").c_str(), 0), 0);
    ASSERT_EQ(::chmod((top + "/locked").c_str(), 0555), 0);
    ASSERT_EQ(::mkfifo((top + "/pipe").c_str(), 0644), 0);
    fs::create_directories(dir.File("outside_dir/kept"));
    std::ofstream(dir.File("outside.txt")) << "outside";
    ASSERT_EQ(::symlink(dir.File("outside.txt").c_str(), (top + "/to_file").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("outside_dir").c_str(), (top + "/a/to_folder").c_str()), 0);
    // The top folder is made read-only last, because every entry above had to be created in it
    // first.
    ASSERT_EQ(::chmod(top.c_str(), 0555), 0);
}

TEST(RemoveFolderTree, RemovesEverythingInsideAndNothingALinkPointsTo) {
    const TempDir dir;
    const std::string top = dir.File("work");
    MakeTreeToRemove(dir, top);
    // In a child process, so the capabilities stay dropped only there.
    EXPECT_EXIT(
        {
            DropPermissionOverrides();
            // The drop took: a read-only folder refuses a new entry.
            if (::mkdir((top + "/a/b/new").c_str(), 0755) == 0 || errno != EACCES) {
                // Exit code 2 marks a drop that did not take; otherwise the code is
                // RemoveFolderTree's result, and ExitedWithCode(0) needs kSuccess to map to 0.
                std::_Exit(2);
            }
            std::_Exit(static_cast<int>(CodeNumber(RemoveFolderTree(top))));
        },
        testing::ExitedWithCode(0), "");
    // symlink_status, so a leftover link named work would still count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
    // Nothing reached through a/to_folder was removed: outside_dir still holds only its kept
    // folder.
    const FolderSnapshot outside = {{"kept", "d"}};
    EXPECT_EQ(SnapshotFolder(dir.File("outside_dir")), outside);
    EXPECT_EQ(FileText(dir.File("outside.txt")), "outside");
}

TEST(RemoveFolderTree, LeavesAloneWhatIsNotAFolderItMayRemove) {
    struct Case {
        const char* label;
        std::string path;  // relative to the test folder
        ResultCode expected;
    };
    // Only a plain folder path succeeds; a link is refused even with a trailing slash that would
    // resolve it, and paths through '.' or '..' are refused although they name a real folder.
    const Case cases[] = {
        {"missing", "missing", ResultCode::kFailed},
        {"a file", "file", ResultCode::kFailed},
        {"a link to a folder", "link", ResultCode::kFailed},
        {"a link to a folder, trailing slash", "link/", ResultCode::kFailed},
        {"a folder named through '.'", "folder/.", ResultCode::kFailed},
        {"a folder named through '..'", "folder/inner/..", ResultCode::kFailed},
        {"a folder, trailing slashes", "folder//", ResultCode::kSuccess},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir dir;
        fs::create_directories(dir.File("folder/inner"));
        std::ofstream(dir.File("folder/inner/f")) << "x";
        std::ofstream(dir.File("file")) << "x";
        ASSERT_EQ(::symlink(dir.File("folder").c_str(), dir.File("link").c_str()), 0);
        FolderSnapshot expected = SnapshotFolder(dir.Path());
        EXPECT_EQ(RemoveFolderTree(dir.File(c.path)), c.expected);
        if (Succeeded(c.expected)) {
            // On success every entry whose name starts with "folder" goes, while "link" stays, now
            // pointing at nothing.
            std::erase_if(expected,
                          [](const auto& entry) { return entry.first.starts_with("folder"); });
        }
        // On failure the snapshot must equal the one taken before, so a refused call changes
        // nothing.
        EXPECT_EQ(SnapshotFolder(dir.Path()), expected);
    }
}

}  // namespace
}  // namespace nerit::test
