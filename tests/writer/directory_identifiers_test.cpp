// The identifiers a save gives a directory's children: no two alike within one hierarchy, and
// the Joliet ones free of the characters Joliet forbids and short enough for every reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "core/record_text.h"
#include "tests/support/temp_dir.h"
#include "writer/directory_identifiers.h"
#include "writer/directory_record_builder.h"

namespace nerit {
namespace {

using test::TempDir;

// A name of 150 characters that differs from its siblings only in its end, the extension aside.
std::string LongName(const char* end) {
    return std::string(143, 'n') + end + ".txt";
}

struct Case {
    const char* what;
    std::vector<std::string> names;  // the children, in their order
    std::vector<std::string> primary;
    std::vector<std::string> joliet;  // as text
};

const std::string kSmile = "\xF0\x9F\x98\x80";  // two UTF-16 units

const Case kCases[] = {
    // Joliet's readers (Windows, the Linux kernel) look names up without regard to case.
    {"letter case meets in both hierarchies",
     {"README", "readme", "ReadMe.txt", "README.TXT"},
     {"README", "README~1", "README.TXT", "README~1.TXT"},
     {"README", "readme~1", "ReadMe.txt", "README~1.TXT"}},
    {"cut Joliet names keep their extension and are numbered apart",
     {LongName("001"), LongName("002"), LongName("003")},
     {"NNNNNN~0.TXT", "NNNNNN~1.TXT", "NNNNNN~2.TXT"},
     {std::string(99, 'n') + ".txt", std::string(97, 'n') + "~1.txt",
      std::string(97, 'n') + "~2.txt"}},
    {"a cut keeps no long extension and never half a surrogate pair",
     {std::string(120, 'x'), std::string(100, 'y') + ".averyverylongextension",
      std::string(98, 'c') + kSmile + std::string(10, 'c') + ".txt"},
     {"XXXXXX~0", "YYYYYY~0.AVE", "CCCCCC~0.TXT"},
     {std::string(103, 'x'), std::string(100, 'y') + ".av", std::string(98, 'c') + ".txt"}},
    {"characters Joliet forbids become '_', and a name that needs none keeps its own",
     {"a:b", "a_b", "star*", "q?", "semi;colon", "back\\slash", "ctl\x01", "x/y"},
     {"A_B", "A_B~1", "STAR_", "Q_", "SEMI_C~0", "BACK_S~0", "CTL_", "X_Y"},
     {"a_b~1", "a_b", "star_", "q_", "semi_colon", "back_slash", "ctl_", "x_y"}},
    {"one name twice, and numbers a sibling holds already",
     {"same", "same", "same~1", "b~1", "B", "b"},
     {"SAME", "SAME~2", "SAME~1", "B~1", "B", "B~2"},
     {"same", "same~2", "same~1", "b~1", "B", "b~2"}},
    {"the base gives up characters as the number grows",
     {"abcdefgh", "Abcdefgh", "aBcdefgh", "abCdefgh", "abcDefgh", "abcdEfgh", "abcdeFgh",
      "abcdefGh", "abcdefgH", "ABcdefgh", "aBCdefgh"},
     {"ABCDEFGH", "ABCDEF~1", "ABCDEF~2", "ABCDEF~3", "ABCDEF~4", "ABCDEF~5", "ABCDEF~6",
      "ABCDEF~7", "ABCDEF~8", "ABCDEF~9", "ABCDE~10"},
     {"abcdefgh", "Abcdefgh~1", "aBcdefgh~2", "abCdefgh~3", "abcDefgh~4", "abcdEfgh~5",
      "abcdeFgh~6", "abcdefGh~7", "abcdefgH~8", "ABcdefgh~9", "aBCdefgh~10"}},
};

class DirectoryIdentifiersTest : public ::testing::Test {
  protected:
    // A new document whose root holds files of these names, in this order. Each comes from a
    // folder of its own, so a name may come twice; one with a '/' gets it by a rename.
    const NeritISONodeTree& Root(const std::vector<std::string>& names) {
        EXPECT_EQ(document_.New(), ResultCode::kSuccess);
        for (std::size_t at = 0; at < names.size(); ++at) {
            const std::string& name = names[at];
            const bool renamed = name.find('/') != std::string::npos;
            const std::string folder = dir_.File(std::to_string(serial_++));
            std::filesystem::create_directory(folder);
            const std::string path = folder + "/" + (renamed ? "entry" : name);
            std::ofstream(path) << at;
            const AddedNode added = document_.Root()->AddFromDisk(path);
            EXPECT_EQ(added.result, ResultCode::kSuccess) << name;
            if (renamed && added.node != nullptr) {
                EXPECT_EQ(added.node->Rename(name), ResultCode::kSuccess);
            }
        }
        return *document_.Root();
    }

    TempDir dir_;
    NeritISOControl document_;
    int serial_ = 0;
};

TEST_F(DirectoryIdentifiersTest, EveryChildGetsAnIdentifierNoSiblingHolds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const NeritISONodeTree& root = Root(c.names);
        const auto& children = root.Children();
        ASSERT_EQ(children.size(), c.names.size());
        const DirectoryIdentifiers identifiers(root, true);
        for (std::size_t at = 0; at < children.size(); ++at) {
            const NeritISONodeObject& child = *children[at];
            SCOPED_TRACE(c.names[at]);
            const std::vector<std::uint8_t> primary = identifiers.Primary(at, child);
            const std::vector<std::uint8_t> joliet = identifiers.Joliet(at, child);
            EXPECT_EQ(std::string(primary.begin(), primary.end()), c.primary[at]);
            EXPECT_EQ(FromJolietName(joliet), c.joliet[at]);
            EXPECT_EQ(joliet, ToJolietName(c.joliet[at])) << "UCS-2 big-endian";
            EXPECT_EQ(identifiers.PrimaryLength(at, child), primary.size());
            EXPECT_EQ(identifiers.JolietLength(at, child), joliet.size());
        }
    }
}

TEST_F(DirectoryIdentifiersTest, WithoutJolietOnlyThePrimaryOnesAreNumbered) {
    const NeritISONodeTree& root = Root({"same", "same"});
    const DirectoryIdentifiers identifiers(root, false);
    const auto& children = root.Children();
    EXPECT_EQ(identifiers.Primary(1, *children[1]),
              (std::vector<std::uint8_t>{'S', 'A', 'M', 'E', '~', '1'}));
    EXPECT_EQ(identifiers.Joliet(1, *children[1]), JolietIdentifier(*children[1]));
}

// Plain identifiers are made without a look at the siblings: only the numbered ones need it.
TEST_F(DirectoryIdentifiersTest, PlainIdentifiersTakeAMarkerInFrontOfTheirExtension) {
    const NeritISONodeTree& root =
        Root({"readme.txt", "noext", "a.b.c", LongName("004"), "x." + std::string(110, 'e')});
    const auto& children = root.Children();
    struct Expected {
        std::string primary;
        std::string joliet;
    };
    const Expected expected[] = {
        {"README~7.TXT", "readme~7.txt"},
        {"NOEXT~7", "noext~7"},
        {"A~7.C", "a.b~7.c"},
        {"NNNNNN~7.TXT", std::string(97, 'n') + "~7.txt"},
        {"X~0~7.EEE", "x." + std::string(99, 'e') + "~7"},  // a mangled name takes one more
    };
    for (std::size_t at = 0; at < children.size(); ++at) {
        const std::vector<std::uint8_t> primary = PrimaryIdentifier(*children[at], "~7");
        EXPECT_EQ(std::string(primary.begin(), primary.end()), expected[at].primary);
        EXPECT_EQ(FromJolietName(JolietIdentifier(*children[at], "~7")), expected[at].joliet);
    }
}

}  // namespace
}  // namespace nerit
