// Entries added from disk carry what lstat says of them, and symbolic links come in as links:
// never followed, whether given alone or met inside a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using test::TempDir;

// 2001-02-03 04:05:06 UTC.
constexpr std::int64_t kOddFileTime = 981173106;

const NeritISONodeObject* ChildNamed(const NeritISONodeTree& folder, std::string_view name) {
    for (const auto& child : folder.Children()) {
        if (child->Name() == name) {
            return child.get();
        }
    }
    return nullptr;
}

std::string LinkText(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    target.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return target;
}

struct stat LstatOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Taken before the add: listing a folder may move its access time.
void ExpectAttributes(const NeritISONodeObject& node, const struct stat& status) {
    const PosixAttributes& posix = node.Posix();
    EXPECT_EQ(posix.mode, status.st_mode);
    EXPECT_EQ(posix.uid, status.st_uid);
    EXPECT_EQ(posix.gid, status.st_gid);
    EXPECT_EQ(posix.links, status.st_nlink);
    EXPECT_EQ(posix.modifyTime, status.st_mtim.tv_sec);
    EXPECT_EQ(posix.accessTime, status.st_atim.tv_sec);
    EXPECT_EQ(posix.changeTime, status.st_ctim.tv_sec);
}

class DiskAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(document_.New(), ResultCode::kSuccess);
        namespace fs = std::filesystem;
        // Linked to, never read through: a link to it adds nothing.
        std::ofstream(dir_.File("big.bin")).close();
        fs::resize_file(dir_.File("big.bin"), 64U << 20U);
        fs::create_directories(Folder("sub"));
        std::ofstream(Folder("sub/inner.txt")) << "inner";
        std::ofstream(Folder("plain.txt")) << std::string(3000, 'p');
        std::ofstream(Folder("run.sh")) << "#!/bin/sh\n";
        std::ofstream(Folder("setuid")) << "s";
        ASSERT_EQ(::chmod(Folder("plain.txt").c_str(), 0640), 0);
        ASSERT_EQ(::chmod(Folder("run.sh").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(Folder("setuid").c_str(), 04755), 0);
        ASSERT_TRUE(test::RunCommand("touch -d @" + std::to_string(kOddFileTime) + " " +
                                     test::ShellQuote(Folder("plain.txt"))));
        fs::create_symlink("../big.bin", Folder("to-file"));
        fs::create_symlink("nowhere", Folder("dangling"));
        fs::create_directory_symlink("sub", Folder("to-folder"));
        fs::create_directory_symlink("..", Folder("sub/back"));
        fs::create_symlink("b", Folder("a"));
        fs::create_symlink("a", Folder("b"));
    }
    NeritISONodeTree& Root() { return *document_.Root(); }
    // Inside the folder added; "" for the folder itself.
    std::string Folder(std::string_view name) const {
        return dir_.File("top/") + std::string(name);
    }

    TempDir dir_;
    NeritISOControl document_;
};

TEST_F(DiskAttributes, EntriesKeepWhatLstatSaysAndLinksStayLinks) {
    struct Case {
        const char* name;
        std::uint32_t mode;
        std::uint64_t size;
        const char* target;  // empty for anything but a link
    };
    const Case cases[] = {
        {"plain.txt", S_IFREG | 0640, 3000, ""},
        {"run.sh", S_IFREG | 0755, 10, ""},
        {"setuid", S_IFREG | 04755, 1, ""},
        {"to-file", S_IFLNK | 0777, 0, "../big.bin"},
        {"dangling", S_IFLNK | 0777, 0, "nowhere"},
        {"to-folder", S_IFLNK | 0777, 0, "sub"},
        {"a", S_IFLNK | 0777, 0, "b"},
        {"b", S_IFLNK | 0777, 0, "a"},
    };
    std::map<std::string, struct stat> before;
    for (const char* name : {"", "sub"}) {
        before[name] = LstatOf(Folder(name));
    }
    for (const Case& c : cases) {
        before[c.name] = LstatOf(Folder(c.name));
    }
    const std::uint32_t used = document_.UsedSectors();
    const AddedNode top = Root().AddFromDisk(dir_.File("top"));
    ASSERT_EQ(top.result, ResultCode::kSuccess);
    // The two folders (two each) and the four files' data; links add no sectors.
    EXPECT_EQ(document_.UsedSectors() - used, 2U + 2U + 2U + 1U + 1U + 1U);
    const auto& folder = dynamic_cast<const NeritISONodeTree&>(*top.node);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Folder(c.name);
        ASSERT_EQ(LinkText(path), c.target) << "the fixture's link";
        const NeritISONodeObject* inside = ChildNamed(folder, c.name);
        // Reading a link moves its access time, so each add is judged by lstat just before it.
        const struct stat beforeAlone = LstatOf(path);
        const AddedNode alone = Root().AddFromDisk(path);
        ASSERT_EQ(alone.result, ResultCode::kSuccess);
        ASSERT_NE(inside, nullptr);
        const std::pair<const NeritISONodeObject*, const struct stat*> nodes[] = {
            {inside, &before[c.name]}, {alone.node, &beforeAlone}};
        for (const auto& [node, status] : nodes) {
            EXPECT_FALSE(node->IsDirectory());
            EXPECT_TRUE(node->FromDisk());
            EXPECT_EQ(node->Posix().mode, c.mode);
            EXPECT_EQ(node->DataSize(), c.size);
            EXPECT_EQ(node->IsSymbolicLink(), *c.target != '\0');
            EXPECT_EQ(node->LinkTarget(), c.target);
            EXPECT_EQ(node->SourcePath(), path);
            ExpectAttributes(*node, *status);
        }
    }
    EXPECT_EQ(ChildNamed(folder, "plain.txt")->Posix().modifyTime, kOddFileTime);
    // The folders keep theirs too; a link back to the folder holding it is one more link.
    ExpectAttributes(folder, before[""]);
    const auto* sub = dynamic_cast<const NeritISONodeTree*>(ChildNamed(folder, "sub"));
    ASSERT_NE(sub, nullptr);
    ExpectAttributes(*sub, before["sub"]);
    ASSERT_EQ(sub->Children().size(), 2U);
    EXPECT_EQ(ChildNamed(*sub, "back")->LinkTarget(), "..");
    std::uint32_t leftOut = 0;
    document_.TakeLeftOut(leftOut);
    EXPECT_EQ(leftOut, 0U);
}

// A copy within the document is a link as much as what it copies.
TEST_F(DiskAttributes, CopiesOfLinksAreLinks) {
    const struct stat status = LstatOf(Folder("to-file"));
    const AddedNode link = Root().AddFromDisk(Folder("to-file"));
    ASSERT_EQ(link.result, ResultCode::kSuccess);
    auto* folder = static_cast<NeritISONodeTree*>(Root().NewFolder().node);
    const AddedNode copy = folder->CopyChild(link.node);
    ASSERT_EQ(copy.result, ResultCode::kSuccess);
    EXPECT_TRUE(copy.node->IsSymbolicLink());
    EXPECT_EQ(copy.node->LinkTarget(), "../big.bin");
    EXPECT_EQ(copy.node->DataSize(), 0U);
    ExpectAttributes(*copy.node, status);
}

}  // namespace
}  // namespace nerit
