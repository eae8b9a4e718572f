// Rock Ridge decoding of the records genisoimage and xorriso write, walked straight from the
// image's bytes, against what xorriso lists for the same image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>

#include "core/byte_reader.h"
#include "core/directory_record.h"
#include "core/iso9660.h"
#include "core/rock_ridge.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

// 2001-02-03 04:05:06 UTC, the time the tree's odd file is given.
constexpr std::int64_t kOddFileTime = 981173106;

// The mode as ls shows it.
std::string ModeText(std::uint32_t mode) {
    // Starts with a '?' type and full rwx, turns absent bits to '-', then lays set-user-ID,
    // set-group-ID and sticky over the execute places, lower case where execute was set. Mode 6751
    // on a regular file gives -rwxr-x--x, then -rwsr-s--x.
    std::string text = "?rwxrwxrwx";
    switch (mode & S_IFMT) {
        case S_IFREG:
            text[0] = '-';
            break;
        case S_IFDIR:
            text[0] = 'd';
            break;
        case S_IFLNK:
            text[0] = 'l';
            break;
        case S_IFIFO:
            text[0] = 'p';
            break;
        case S_IFCHR:
            text[0] = 'c';
            break;
        case S_IFBLK:
            text[0] = 'b';
            break;
        default:
            break;
    }
    for (int bit = 0; bit < 9; ++bit) {
        // Bit 0 tests 0400, owner read; bit 8 tests 01, others' execute.
        if ((mode & (1U << (8 - bit))) == 0) {
            text[1 + bit] = '-';
        }
    }
    const auto special = [&](std::size_t at, std::uint32_t flag, char set, char setNoExec) {
        if ((mode & flag) != 0) {
            text[at] = text[at] == '-' ? setNoExec : set;
        }
    };
    special(3, S_ISUID, 's', 'S');
    special(6, S_ISGID, 's', 'S');
    special(9, S_ISVTX, 't', 'T');
    return text;
}

// Walks an image's primary tree as Rock Ridge shows it: relocated directories at their real
// place, each entry a line "MODE 'PATH'" (with " -> 'TARGET'" for a link), as xorriso lists.
class RockRidgeWalk {
  public:
    explicit RockRidgeWalk(std::vector<std::uint8_t> image) : image_(std::move(image)) {}

    // The root record comes from the primary descriptor; the first record of the root directory,
    // its own entry, holds the SP giving the skip, which must be known before any Decode uses
    // skip_. That same entry supplies "/" and the declared flag.
    std::set<std::string> Lines() {
        const auto root =
            Record(iso::kSectorSize * iso::kFirstDescriptorSector + iso::kVdRootRecord);
        const auto self = Record(std::uint64_t{root.extent} * iso::kSectorSize);
        const auto skip = SuspSkipFromRoot(SystemUseArea(self, Bytes(self)));
        EXPECT_TRUE(skip) << "no SP in the root";
        skip_ = skip.value_or(0);
        const RockRidgeEntry rootEntry = Decode(self);
        declared = rootEntry.declaresRockRidge;
        Add("/", rootEntry);
        Folder(root.extent, root.dataLength, "/");
        return lines_;
    }

    bool declared = false;
    std::map<std::string, RockRidgeEntry> entries;

  private:
    // Uses position_, so it is right only for the record the last Record call read.
    std::span<const std::uint8_t> Bytes(const DirectoryRecord& record) const {
        return std::span(image_).subspan(position_, record.length);
    }
    // Remembers the position for Bytes; a record that fails to decode fails the test and yields an
    // empty record.
    DirectoryRecord Record(std::uint64_t position) {
        position_ = position;
        const auto record = DecodeDirectoryRecord(std::span(image_).subspan(position));
        EXPECT_TRUE(record);
        return record.value_or(DirectoryRecord{});
    }
    // Continuation areas are read straight from the image; a range past its end yields nothing,
    // for the decoder to note.
    RockRidgeEntry Decode(const DirectoryRecord& record) {
        return DecodeRockRidge(
            SystemUseArea(record, Bytes(record)), skip_,
            [this](std::uint32_t lba, std::uint32_t offset,
                   std::uint32_t length) -> std::optional<std::vector<std::uint8_t>> {
                const std::uint64_t start = std::uint64_t{lba} * iso::kSectorSize + offset;
                if (start + length > image_.size()) {
                    return std::nullopt;
                }
                return std::vector<std::uint8_t>(
                    image_.begin() + static_cast<std::ptrdiff_t>(start),
                    image_.begin() + static_cast<std::ptrdiff_t>(start + length));
            });
    }
    // ASSERT returns only from Add, so an entry without PX fails the test and is left out of the
    // listing.
    void Add(const std::string& path, const RockRidgeEntry& entry) {
        ASSERT_TRUE(entry.posix) << path;
        std::string line = ModeText(entry.posix->mode) + " '" + path + "'";
        if (entry.linkTarget) {
            line += " -> '" + *entry.linkTarget + "'";
        }
        lines_.insert(line);
        entries[path] = entry;
    }
    // A zero length byte marks unused space to the sector's end: at 20 × 2048 + 1900 the walk
    // moves on to 21 × 2048. One-byte self and parent identifiers are passed over.
    void Folder(std::uint32_t extent, std::uint32_t length, const std::string& path) {
        const std::uint64_t start = std::uint64_t{extent} * iso::kSectorSize;
        for (std::uint64_t at = start; at < start + length;) {
            if (image_[at] == 0) {  // the rest of the sector is unused
                at = (at / iso::kSectorSize + 1) * iso::kSectorSize;
                continue;
            }
            const DirectoryRecord record = Record(at);
            at += record.length;
            const std::uint8_t first = record.identifier.empty() ? 0 : record.identifier[0];
            if (record.identifier.size() == 1 &&
                (first == iso::kSelfIdentifier || first == iso::kParentIdentifier)) {
                continue;
            }
            Entry(Decode(record), record, path);
        }
    }
    // A moved directory is skipped where it lies and listed from the CL entry in its real parent,
    // taking its mode from the moved directory's own record, whose extent is then walked.
    // position_ is restored so it names the CL entry's record again.
    void Entry(RockRidgeEntry entry, DirectoryRecord record, const std::string& folder) {
        if (entry.relocated) {
            return;  // listed where its CL points from
        }
        // An entry without a usable name shows as "?", which cannot match xorriso's listing.
        const std::string path = folder + entry.name.value_or("?");
        if (entry.childLink) {
            const std::uint64_t keep = position_;
            record = Record(std::uint64_t{*entry.childLink} * iso::kSectorSize);
            const RockRidgeEntry self = Decode(record);
            entry.posix = self.posix;
            position_ = keep;
        }
        Add(path, entry);
        if ((record.fileFlags & iso::kFileFlagDirectory) != 0) {
            Folder(record.extent, record.dataLength, path + "/");
        }
    }

    std::vector<std::uint8_t> image_;
    std::size_t skip_ = 0;
    std::uint64_t position_ = 0;
    std::set<std::string> lines_;
};

// "MODE 'PATH'[ -> 'TARGET']" of each line of xorriso's lsdl.
std::set<std::string> XorrisoLines(const std::string& image) {
    // Keeps each lsdl line's first ten characters, the mode, and everything from " '" on, the path
    // and any target, dropping counts, owners, sizes and dates; lines without a quoted path are
    // ignored.
    std::istringstream listing(test::CommandOutput("xorriso -indev " + test::ShellQuote(image) +
                                                   " -find / -exec lsdl 2>/dev/null"));
    std::set<std::string> lines;
    for (std::string line; std::getline(listing, line);) {
        const std::size_t path = line.find(" '");
        if (path != std::string::npos) {
            lines.insert(line.substr(0, 10) + line.substr(path));
        }
    }
    return lines;
}

class RockRidgeImages : public ::testing::TestWithParam<const char*> {};

// The tree holds a long mixed-case name, relative and absolute links, a FIFO, a set-ID file with a
// fixed time, and a folder ten levels deep, past ISO 9660's eight, so the writers relocate it.
TEST_P(RockRidgeImages, RecordsDecodeAsXorrisoListsThem) {
    ASSERT_TRUE(test::ToolsInstalled({"genisoimage", "xorriso", "mkfifo"}));
    const test::TempDir dir;
    const std::string src = dir.File("src");
    ASSERT_TRUE(test::RunCommand(
        "cd " + test::ShellQuote(dir.Path()) +
        " && mkdir -p src/a/b/c/d/e/f/g/h/i/j && echo hi > "
        "'src/A Long Mixed-Case Name, well past thirty-one characters.txt'"
        " && ln -s ../x/y.txt src/rel && ln -s /usr/share/doc src/abs && mkfifo src/fifo"
        " && echo z > src/odd && chmod 6751 src/odd && echo deep > src/a/b/c/d/e/f/g/h/i/j/deep"
        " && touch -d '2001-02-03 04:05:06 UTC' src/odd"));
    const std::string image = dir.File("rr.iso");
    ASSERT_TRUE(test::RunCommand(std::string(GetParam()) + " -quiet -R -o " +
                                 test::ShellQuote(image) + " " + test::ShellQuote(src) +
                                 " 2>/dev/null"));

    RockRidgeWalk walk(test::ReadAll(image));
    const std::set<std::string> ours = walk.Lines();
    EXPECT_EQ(ours, XorrisoLines(image));
    EXPECT_TRUE(walk.declared) << "the root's ER names Rock Ridge";
    EXPECT_TRUE(ours.count("-rwsr-s--x '/odd'"));
    EXPECT_TRUE(ours.count("lrwxrwxrwx '/abs' -> '/usr/share/doc'"));
    EXPECT_TRUE(ours.count("drwxr-xr-x '/a/b/c/d/e/f/g/h/i/j'")) << "deep folder at its place";
    // operator[] adds an empty entry for a missing path, whose empty time then fails the ASSERT.
    const auto& odd = walk.entries["/odd"].Time(RockRidgeTimeKind::kModify);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->utcSeconds, kOddFileTime);
}

// Names come from the index because the parameters hold spaces, which test names may not contain.
INSTANTIATE_TEST_SUITE_P(Writers, RockRidgeImages,
                         ::testing::Values("genisoimage", "xorriso -as mkisofs"),
                         [](const auto& param) {
                             return param.index == 0 ? std::string("genisoimage")
                                                     : std::string("xorriso");
                         });

}  // namespace
}  // namespace nerit
