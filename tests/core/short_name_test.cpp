/*
 * Checks how short 8.3 names are chosen for the children of a folder. A name that fits 8.3 is kept
 * as given. A longer one is cut to a stem, a '~', a counter and one final digit, plus up to three
 * extension characters. Children whose mangled names share a stem (ignoring case) share one
 * ShortNameGroup, whose `digits` bitmask records which final digits are taken, and
 * ReleaseShortNameDigit clears a digit again. Each fixture test starts from an empty image made in
 * SetUp. The last test replays random adds, removals and renames against a reference search
 * written as a plain walk of the children.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_file.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

// Adds files with the given names to a new image's root and returns their short names.
class ShortNames : public ::testing::Test {
  protected:
    // ASSERT_EQ inside SetUp stops the test before its body runs when the empty image cannot be
    // made.
    void SetUp() override { ASSERT_EQ(document_.New(), ResultCode::kSuccess); }
    // Returns the node object the root now owns, not the local unique_ptr, so the reference stays
    // valid until that child is removed; it relies on AddChild putting the new child last.
    const NeritISONodeObject& Add(const std::string& name) {
        std::unique_ptr<NeritISONodeObject> node =
            std::make_unique<NeritISONodeFile>(document_, document_.Root(), name);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(document_.Root()->AddChild(node), ResultCode::kSuccess);
        return *document_.Root()->Children().back();
    }
    // The view points into the node's own storage, so it is copied into a std::string before
    // returning.
    std::string ShortOf(const std::string& name) {
        return std::string(Add(name).ShortNameText().View());
    }

    NeritISOControl document_;
};

TEST_F(ShortNames, MangleOnlyWhatDoesNotFit83) {
    // Traced cases: "abc.defg" has a short base but a four-letter extension, so it is mangled;
    // ".profile" has an empty base, so only "~0" is left before the extension; in "a.b.c.d.e"
    // everything after the first dot, "b.c.d.e", counts as the extension and is cut to "b.c";
    // "name." fits because its extension is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"SHORT.TXT", "SHORT.TXT"},
        {"verylongname.html", "verylo~0.htm"},
        {"abc.defg", "abc~0.def"},
        {"tencharsxx", "tencha~0"},
        {"exactly8", "exactly8"},
        {"eight888.txt", "eight888.txt"},
        {"eight888.html", "eight8~0.htm"},
        {"name.", "name."},
        {".profile", "~0.pro"},
        {"a.b.c.d.e", "a~0.b.c"},
    };
    for (const auto& [name, shortName] : cases) {
        EXPECT_EQ(ShortOf(name), shortName) << name;
    }
}

TEST_F(ShortNames, StemsGiveUpCharactersAsTheCounterGrows) {
    std::vector<std::string> got;
    // One stem, "LongFi", shared by all 112 names, so each name takes the next free digit of the
    // stem's growing run of groups.
    for (int i = 1; i <= 112; ++i) {
        got.push_back(ShortOf("LongFileName" + std::to_string(i) + ".txt"));
    }
    // The first ten fill digits 0 to 9 after "LongFi~". The 11th needs counter 1: 6 + 2 + 1 is
    // more than 8, so the stem drops to "LongF" and digit 0 follows the counter, giving "~10".
    // Counter 10 then drops it again to "Long".
    EXPECT_EQ(got[0], "LongFi~0.txt");
    EXPECT_EQ(got[9], "LongFi~9.txt");
    EXPECT_EQ(got[10], "LongF~10.txt");
    EXPECT_EQ(got[11], "LongF~11.txt");
    EXPECT_EQ(got[99], "LongF~99.txt");
    // Past 99 names of one stem the base still keeps to eight characters.
    EXPECT_EQ(got[100], "Long~100.txt");
    EXPECT_EQ(got[111], "Long~111.txt");
}

// The second name folds to the same "VERYLO~" prefix and extension, so it takes digit 1 of the
// first name's group while keeping its own letter case.
TEST_F(ShortNames, NamesOfOneStemShareADigitGroup) {
    const NeritISONodeObject& first = Add("verylongname1.html");
    const NeritISONodeObject& second = Add("VERYLONGNAME2.HTML");
    EXPECT_EQ(second.ShortNameText().View(), "VERYLO~1.HTM");
    ASSERT_NE(first.Group(), nullptr);
    EXPECT_EQ(first.Group(), second.Group());
    // Bit n stands for final digit n, so 0b11 means digits 0 and 1 are taken.
    EXPECT_EQ(first.Group()->digits, 0b11);
    // Clearing digit 0 leaves only the second name's bit; both children still point at the same
    // group, so the change shows through either of them.
    ReleaseShortNameDigit(first.ShortNameText(), first.Group());
    EXPECT_EQ(second.Group()->digits, 0b10);
    EXPECT_EQ(Add("short.htm").Group(), nullptr) << "an 8.3 name joins no group";
}

// An image is loaded whose root holds these names, and its short names must match what the
// fixture's empty image gives when the same names are added in the same order.
TEST_F(ShortNames, LoadedChildrenGetTheNamesAddingThemWouldGive) {
    std::vector<std::string> names = {"verylongname1.html", "short.txt", "VERYLONGNAME2.HTML"};
    for (int i = 1; i <= 24; ++i) {
        names.push_back("LongFileName" + std::to_string(i) + ".txt");
    }
    // Each record is an empty file whose Joliet identifier is the name widened to UTF-16; the
    // names are ASCII, so widening byte by byte is exact.
    std::vector<test::DirRecord> records;
    for (const std::string& name : names) {
        test::DirRecord record = test::FileRecord("", 0, 0);
        record.identifier = test::JolietId(std::u16string(name.begin(), name.end()));
        records.push_back(record);
    }
    const test::TempDir dir;
    NeritISOControl loaded;
    ASSERT_EQ(loaded.Open(dir.Write("names.iso", test::JolietImage(records, 40).Image())),
              ResultCode::kSuccess);
    const auto& children = loaded.Root()->Children();
    ASSERT_EQ(children.size(), names.size());
    // ShortOf adds names[i] to the fixture's image at step i, so each name meets the same earlier
    // siblings that it met in the loaded image.
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(children[i]->ShortNameText().View(), ShortOf(names[i])) << names[i];
    }
    // The 25th name of the stem is expected as "LongF~24", which only follows if the loaded
    // children's groups already hold "~0" to "~23".
    std::unique_ptr<NeritISONodeObject> more =
        std::make_unique<NeritISONodeFile>(loaded, loaded.Root(), "LongFileName25.txt");
    ASSERT_EQ(loaded.Root()->AddChild(more), ResultCode::kSuccess);
    EXPECT_EQ(children.back()->ShortNameText().View(), ShortOf("LongFileName25.txt"));
}

// 0x3FF sets all ten digit bits, so each case shows which single bit, if any, is cleared. A name
// without a dot gives up its last character, and names with no "~digit" before the dot change
// nothing.
TEST(ReleaseShortNameDigitTest, ClearsTheDigitInFrontOfTheDot) {
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"verylo~3.htm", 0x3FF & ~(1U << 3)},
        {"abcdef~7", 0x3FF & ~(1U << 7)},
        {"SHORT.TXT", 0x3FF},
        {".abc", 0x3FF},
    };
    for (const auto& [name, digits] : cases) {
        ShortNameGroup group{0x3FF};
        ReleaseShortNameDigit(ShortName(name), &group);
        EXPECT_EQ(group.digits, digits) << name;
    }
    // A null group must be accepted without effect, as it is for a name that fits 8.3.
    ReleaseShortNameDigit(ShortName("a~1"), nullptr);
}

// HasChildNamed compares names without regard to case, while FindChild needs an exact match and
// returns the first such child. Both children were added, so two names that differ only in case
// can sit side by side.
TEST_F(ShortNames, LookupsIgnoreCaseAndFindTheFirstExactName) {
    const NeritISONodeObject& readme = Add("README.TXT");
    Add("readme.txt");
    EXPECT_TRUE(document_.Root()->HasChildNamed("ReadMe.Txt"));
    EXPECT_FALSE(document_.Root()->HasChildNamed("README"));
    EXPECT_FALSE(document_.Root()->HasChildNamed(""));
    EXPECT_EQ(document_.Root()->FindChild("README.TXT"), &readme);
    EXPECT_EQ(document_.Root()->FindChild("readme.txt"), document_.Root()->Children()[1].get());
    EXPECT_EQ(document_.Root()->FindChild("Readme.txt"), nullptr);
}

// The group search as a walk of the children, for comparison with the indexed one.
struct ReferenceChild {
    // The name as the reference chose it; `group` is null when the name was kept because it fits
    // 8.3.
    std::string shortName;
    std::shared_ptr<ShortNameGroup> group;
};

// Folds each character with the same FoldCase the real code uses, so the reference and the indexed
// search agree on what counts as the same letter.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = FoldCase(c);
    }
    return text;
}

// stop ends at the first dot, at 8 characters, or at the end of the name. The name fits when it
// ends there, or when a dot stands there with at most three characters after it. "eight888.txt"
// gives stop 8, a dot at 8 and 3 characters after it, so it fits; "verylongname.html" gives stop 8
// at 'n', so it does not.
std::string ReferenceShortName(const std::vector<ReferenceChild>& children, const std::string& name,
                               std::shared_ptr<ShortNameGroup>& group) {
    std::size_t stop = 0;
    while (stop < name.size() && stop < 8 && name[stop] != '.') {
        ++stop;
    }
    const bool fits = stop == name.size() || (name[stop] == '.' && name.size() - stop - 1 < 4);
    if (fits) {
        return name;
    }
    // The stem keeps at most six characters of the part before stop, leaving room for "~" and one
    // digit.
    std::string stem = name.substr(0, std::min<std::size_t>(stop, 6));
    // The extension comes from the first dot at or after stop and is cut to three characters; with
    // no dot it is empty.
    const std::size_t dot = name.find('.', stop);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1, 3);
    // Counter 0 puts only the final digit after '~'; counter n puts n before that digit. The loop
    // ends on the first counter whose prefix matches no grouped child, or whose first matching
    // group still has a free digit.
    for (int counter = 0;; ++counter) {
        const std::string number = counter == 0 ? "" : std::to_string(counter);
        // Keeps stem + "~" + number + digit within eight characters. For example, number "10"
        // leaves a stem of at most four.
        while (!stem.empty() && stem.size() + 2 + number.size() > 8) {
            stem.pop_back();
        }
        const std::string prefix = Upper(stem + "~" + number);
        const ReferenceChild* found = nullptr;
        for (const ReferenceChild& child : children) {
            const std::string upper = Upper(child.shortName);
            // A child matches when it has a group and its folded name starts with the prefix. With
            // an extension, the characters after the prefix, the digit and the dot must also match
            // the extension; with no extension, any extension is accepted.
            if (child.group && upper.rfind(prefix, 0) == 0 &&
                (extension.empty() ||
                 (upper.size() >= prefix.size() + 2 &&
                  upper.compare(prefix.size() + 2, extension.size(), Upper(extension)) == 0))) {
                found = &child;
                // Only the first matching child's group is tried; if it is full, the next counter
                // is tried.
                break;
            }
        }
        const std::string suffix = extension.empty() ? "" : "." + extension;
        if (found == nullptr) {
            // A new group starts with bit 0 set, because the name takes digit 0.
            group = std::make_shared<ShortNameGroup>(ShortNameGroup{1});
            return stem + "~" + number + "0" + suffix;
        }
        // FirstFree gives a negative value when all ten digits are taken.
        if (const int digit = found->group->FirstFree(); digit >= 0) {
            group = found->group;
            group->Mark(digit);
            return stem + "~" + number + static_cast<char>('0' + digit) + suffix;
        }
    }
}

// A small alphabet with both cases and a digit makes shared stems and case-folded clashes
// frequent. Stems of 1 to 12 characters, no dot one time in three, and extensions of 0 to 5
// letters give names that fit, names that are mangled and names that end in a bare dot.
std::string RandomName(std::mt19937& random) {
    static const std::string stemLetters = "abAB1";
    static const std::string extensionLetters = "xyX";
    std::string name;
    const int stemLength = 1 + static_cast<int>(random() % 12);
    for (int j = 0; j < stemLength; ++j) {
        name += stemLetters[random() % stemLetters.size()];
    }
    if (random() % 3 != 0) {
        name += '.';
        const int extensionLength = static_cast<int>(random() % 6);
        for (int j = 0; j < extensionLength; ++j) {
            name += extensionLetters[random() % extensionLetters.size()];
        }
    }
    return name;
}

// Adds, removals and renames in random order, against a walk of the children that keeps
// the digit groups itself: every child's short name and group must agree after each step.
TEST_F(ShortNames, IndexedSearchChoosesAsAWalkOfTheChildrenWould) {
    // A fixed seed makes every run replay the same steps, so a failing step number can be
    // reproduced.
    std::mt19937 random(20261213);
    std::vector<ReferenceChild> reference;
    NeritISONodeTree& root = *document_.Root();
    for (int step = 0; step < 4000; ++step) {
        const std::string name = RandomName(random);
        // Values 0 to 5 add, 6 and 7 remove, and 8 and 9 rename; an empty list can only be added
        // to.
        const auto action = reference.empty() ? 0 : random() % 10;
        if (action < 6) {
            std::shared_ptr<ShortNameGroup> group;
            // The reference name is chosen before the real Add, so neither search sees the new
            // child among its siblings.
            reference.push_back({ReferenceShortName(reference, name, group), group});
            Add(name);
        } else if (action < 8) {
            const std::size_t at = random() % reference.size();
            // Reference and real children are kept in the same order, so index `at` names the same
            // entry in both.
            ReleaseShortNameDigit(ShortName(reference[at].shortName), reference[at].group.get());
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(at));
            ASSERT_EQ(root.RemoveChild(root.Children()[at].get()), ResultCode::kSuccess);
        } else {
            const std::size_t at = random() % reference.size();
            // `group` starts as the entry's current group and is replaced only when the new name
            // is mangled.
            std::shared_ptr<ShortNameGroup> group = reference[at].group;
            // The new name is chosen while the old one still holds its digit, and only then is
            // that digit released, so a rename cannot take back the digit it is leaving.
            const std::string renamed = ReferenceShortName(reference, name, group);
            ReleaseShortNameDigit(ShortName(reference[at].shortName), reference[at].group.get());
            reference[at] = {renamed, group};
            ASSERT_EQ(root.Children()[at]->Rename(name), ResultCode::kSuccess);
        }
        ASSERT_EQ(root.Children().size(), reference.size());
        // Maps each reference group to the real group first seen with it; reference children
        // sharing a group must then share one real group too.
        std::map<const ShortNameGroup*, const ShortNameGroup*> sameGroup;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const NeritISONodeObject& child = *root.Children()[i];
            ASSERT_EQ(child.ShortNameText().View(), reference[i].shortName)
                << "step " << step << ", child " << i << ": " << child.Name();
            if (reference[i].group) {
                // emplace keeps the first pairing, so any later child of the same reference group
                // is compared against it.
                const auto [it, added] = sameGroup.emplace(reference[i].group.get(), child.Group());
                ASSERT_EQ(it->second, child.Group()) << "step " << step;
                ASSERT_EQ(child.Group()->digits, reference[i].group->digits) << "step " << step;
            }
        }
    }
}

}  // namespace
}  // namespace nerit
