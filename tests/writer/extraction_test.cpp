// Extraction into a folder: where entries land, what happens to what is already there,
// names that are not safe path components, progress pieces, and stopping between files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/iso9660.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/writer/extraction_fixture.h"
#include "tests/writer/folder_snapshot.h"
#include "writer/extract_target.h"

namespace nerit::test {
namespace {

// Six bytes, the length given to A.TXT's record and the count its progress must reach after its
// zero.
const std::string kHello = "hello\n";

// Root: A.TXT ("hello\n" at 30) and folder B (at 20) holding C.DAT (3000 bytes at 31).
Bytes SmallTree() {
    // A.TXT points at sector 30 and B at sector 20. The last argument lies past every sector the
    // tree uses, since C.DAT's 3000 bytes fill sector 31 and 952 bytes of sector 32.
    ImageBuilder image = PlainImage({FileRecord("A.TXT;1", 30, 6), DirectoryRecord("B", 20)}, 40);
    // B's extent begins with its own record and a parent record naming the root sector, ahead of
    // C.DAT, so the reader finds a complete folder at 20.
    image.Directory(20,
                    {SelfRecord(20), ParentRecord(kRootSector), FileRecord("C.DAT;1", 31, 3000)});
    // Sector numbers become byte offsets at 2048 bytes a sector, so sector 30 starts at byte
    // 61440.
    image.Put(30 * 2048, Id(kHello));
    image.Put(31 * 2048, Pattern(3000, 1));
    return image.Image();
}

// Extracting the root puts its children straight into the destination. A folder item creates that
// folder first, and a file item creates only the file. Each case compares the whole destination
// afterwards, so any extra entry fails it.
TEST(Extraction, PutsEntriesUnderTheirNamesAndTheRootsStraightIntoTheFolder) {
    // Snapshots mark a regular file with "f:" before its bytes, so the expected value carries the
    // same prefix.
    const std::string cData = "f:" + AsText(Pattern(3000, 1));
    struct Case {
        const char* item;
        FolderSnapshot expected;
    };
    const Case cases[] = {
        {"/", {{"A.TXT", "f:" + kHello}, {"B", "d"}, {"B/C.DAT", cData}}},
        {"/B", {{"B", "d"}, {"B/C.DAT", cData}}},
        {"/B/C.DAT", {{"C.DAT", cData}}},
    };
    // Each case gets its own temporary folder and opened image, so nothing from an earlier case is
    // already in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const TempDir dir;
        OpenedImage image(dir, SmallTree());
        const std::string dest = MakeDestination(dir);
        EXPECT_EQ(ExtractTo(image.Node(c.item), dest, false), ResultCode::kSuccess);
        EXPECT_EQ(SnapshotFolder(dest), c.expected);
    }
}

// Every node, the root included under its own name, is reported once with 0 before any of its
// bytes. A file then reports its byte count after each piece; both files here fit in one piece, so
// each gets one more report. Folders report only their 0, and B comes before its child, so the
// walk is depth first in child order.
TEST(Extraction, ReportsEachNodeWithZeroThenItsBytes) {
    const TempDir dir;
    OpenedImage image(dir, SmallTree());
    ProgressLog log;
    ASSERT_EQ(ExtractTo(image.Node("/"), MakeDestination(dir), false, Job(log.Sink())),
              ResultCode::kSuccess);
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {image.Document().Root()->Name(), 0},
        {"A.TXT", 0},
        {"A.TXT", 6},
        {"B", 0},
        {"C.DAT", 0},
        {"C.DAT", 3000}};
    EXPECT_EQ(log.calls, expected);
}

// A path that does not exist, a path naming a regular file and an empty string are each refused
// with kFailed.
TEST(Extraction, FailsWithoutADestinationFolder) {
    const TempDir dir;
    OpenedImage image(dir, SmallTree());
    const std::string file = dir.Write("plain", Id("x"));
    for (const std::string& dest : {dir.File("missing"), file, std::string()}) {
        EXPECT_EQ(ExtractTo(image.Node("/"), dest, false), ResultCode::kFailed) << dest;
    }
}

// What a test plants in the destination under the name an entry will take.
enum class Planted {
    kNothing,
    kFile,             // holds "old"
    kFolder,           // holds keep ("k")
    kFolderWithCData,  // holds C.DAT ("old")
    // A symbolic link whose target is outside.txt in the test folder, outside the destination.
    kLinkToOutsideFile,
    // A symbolic link to outside_dir, which the test loop creates empty.
    kLinkToOutsideFolder,
    kDanglingLink,  // to a path outside that does not exist
    // A second name of outside.txt's file, so writing into this path in place would change
    // outside.txt.
    kHardLinkToOutsideFile,
    // A named pipe, which blocks an open for writing while no reader has it open.
    kPipe,
};

// The temporary stream creates or truncates the file, and it writes the text out when it is
// destroyed at the end of the statement.
void WriteText(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The ASSERTs end only this function when they fail, though gtest still records a fatal failure
// for the test.
void Plant(Planted planted, const std::string& path, const TempDir& dir) {
    // The hard-link case needs this file to exist, which is why the test loop writes outside.txt
    // before calling Plant.
    const std::string outsideFile = dir.File("outside.txt");
    switch (planted) {
        case Planted::kNothing:
            return;
        case Planted::kFile:
            WriteText(path, "old");
            return;
        case Planted::kFolder:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            WriteText(path + "/keep", "k");
            return;
        case Planted::kFolderWithCData:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            WriteText(path + "/C.DAT", "old");
            return;
        case Planted::kLinkToOutsideFile:
            ASSERT_EQ(::symlink(outsideFile.c_str(), path.c_str()), 0);
            return;
        case Planted::kLinkToOutsideFolder:
            ASSERT_EQ(::symlink(dir.File("outside_dir").c_str(), path.c_str()), 0);
            return;
        case Planted::kDanglingLink:
            ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), path.c_str()), 0);
            return;
        case Planted::kHardLinkToOutsideFile:
            ASSERT_EQ(::link(outsideFile.c_str(), path.c_str()), 0);
            return;
        case Planted::kPipe:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            return;
    }
}

// Without overwrite, an entry already at the target path is left as it is and counts as success.
// With overwrite, a file, link or pipe where a file goes is replaced by a new regular file. A
// folder already there merges with the folder being extracted. A folder where a file goes, or a
// non-folder where a folder goes, fails in the cases shown and leaves what was there.
TEST(Extraction, TreatsWhatIsAlreadyThereByKindAndOverwriteNeverFollowingLinks) {
    const std::string cData = "f:" + AsText(Pattern(3000, 1));
    struct Case {
        const char* label;
        const char* item;
        Planted planted;
        bool overwrite;
        ResultCode expected;
        FolderSnapshot after;  // "@" stands for the outside paths, whatever the folder
    };
    // The "@" prefix is swapped for the test folder's path below, because each case makes a new
    // temporary folder and the link targets are absolute.
    const std::string toFile = "l:@/outside.txt";
    const std::string toFolder = "l:@/outside_dir";
    const std::string toNowhere = "l:@/nowhere";
    const Case cases[] = {
        {"new file",
         "A.TXT",
         Planted::kNothing,
         false,
         ResultCode::kSuccess,
         {{"A.TXT", "f:" + kHello}}},
        {"file kept", "A.TXT", Planted::kFile, false, ResultCode::kSuccess, {{"A.TXT", "f:old"}}},
        {"file replaced",
         "A.TXT",
         Planted::kFile,
         true,
         ResultCode::kSuccess,
         {{"A.TXT", "f:" + kHello}}},
        {"folder where the file goes",
         "A.TXT",
         Planted::kFolder,
         false,
         ResultCode::kFailed,
         {{"A.TXT", "d"}, {"A.TXT/keep", "f:k"}}},
        {"folder where the file goes, overwrite",
         "A.TXT",
         Planted::kFolder,
         true,
         ResultCode::kFailed,
         {{"A.TXT", "d"}, {"A.TXT/keep", "f:k"}}},
        {"link to a file kept",
         "A.TXT",
         Planted::kLinkToOutsideFile,
         false,
         ResultCode::kSuccess,
         {{"A.TXT", toFile}}},
        {"link to a file replaced by the file",
         "A.TXT",
         Planted::kLinkToOutsideFile,
         true,
         ResultCode::kSuccess,
         {{"A.TXT", "f:" + kHello}}},
        {"dangling link kept",
         "A.TXT",
         Planted::kDanglingLink,
         false,
         ResultCode::kSuccess,
         {{"A.TXT", toNowhere}}},
        {"dangling link replaced",
         "A.TXT",
         Planted::kDanglingLink,
         true,
         ResultCode::kSuccess,
         {{"A.TXT", "f:" + kHello}}},
        {"hard link replaced, not written through",
         "A.TXT",
         Planted::kHardLinkToOutsideFile,
         true,
         ResultCode::kSuccess,
         {{"A.TXT", "f:" + kHello}}},
        {"pipe kept, never opened",
         "A.TXT",
         Planted::kPipe,
         false,
         ResultCode::kSuccess,
         {{"A.TXT", "?"}}},
        {"pipe replaced",
         "A.TXT",
         Planted::kPipe,
         true,
         ResultCode::kSuccess,
         {{"A.TXT", "f:" + kHello}}},
        {"folder merged",
         "B",
         Planted::kFolder,
         false,
         ResultCode::kSuccess,
         {{"B", "d"}, {"B/keep", "f:k"}, {"B/C.DAT", cData}}},
        {"file in a merged folder kept",
         "B",
         Planted::kFolderWithCData,
         false,
         ResultCode::kSuccess,
         {{"B", "d"}, {"B/C.DAT", "f:old"}}},
        {"file in a merged folder replaced",
         "B",
         Planted::kFolderWithCData,
         true,
         ResultCode::kSuccess,
         {{"B", "d"}, {"B/C.DAT", cData}}},
        {"file where the folder goes",
         "B",
         Planted::kFile,
         true,
         ResultCode::kFailed,
         {{"B", "f:old"}}},
        {"link to a folder where the folder goes",
         "B",
         Planted::kLinkToOutsideFolder,
         true,
         ResultCode::kFailed,
         {{"B", toFolder}}},
    };
    // Each case builds its own folder, image, destination and outside targets, so the planted
    // entry is the only thing already in the destination.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir dir;
        OpenedImage image(dir, SmallTree());
        const std::string dest = MakeDestination(dir);
        dir.Write("outside.txt", Id("outside"));
        // The outside targets exist in every case. An extraction that followed a link into them
        // would leave bytes or entries there, and the checks at the end would catch it.
        ASSERT_EQ(::mkdir(dir.File("outside_dir").c_str(), 0755), 0);
        Plant(c.planted, dest + "/" + c.item, dir);
        // With a reader on the pipe, a wrong open for writing would not hang but be seen.
        const int pipeReader =
            c.planted == Planted::kPipe
                ? ::open((dest + "/" + c.item).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                : -1;

        // The item is looked up by its absolute path in the image, such as "/A.TXT" or "/B".
        EXPECT_EQ(ExtractTo(image.Node(std::string("/") + c.item), dest, c.overwrite), c.expected);
        FolderSnapshot after;
        for (const auto& [path, value] : c.after) {
            std::string resolved = value;
            // Only values starting "l:@" are rewritten. "l:@/outside.txt" becomes "l:", then the
            // folder path, then "/outside.txt", dropping the three characters "l:@".
            if (resolved.starts_with("l:@")) {
                resolved = "l:" + dir.Path() + resolved.substr(3);
            }
            after[path] = resolved;
        }
        EXPECT_EQ(SnapshotFolder(dest), after);
        if (pipeReader >= 0) {
            char byte = 0;
            // On a non-blocking FIFO, read returns 0 when no writer has it open and it is empty,
            // or -1 when a writer holds it open with no data. A positive count means the
            // extraction put a byte into the pipe.
            EXPECT_LE(::read(pipeReader, &byte, 1), 0) << "written into the pipe";
            ::close(pipeReader);
        }
        // Nothing outside the destination was created or written.
        EXPECT_EQ(FileText(dir.File("outside.txt")), "outside");
        // A folder item extracted through the link would have placed C.DAT here.
        EXPECT_TRUE(SnapshotFolder(dir.File("outside_dir")).empty());
        // symlink_status looks at the path itself rather than through a link, so the dangling
        // link's target must still not exist in any form.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("nowhere"))));
    }
}

// Each name becomes one path component. A slash or a NUL byte becomes an underscore, and an empty
// name becomes "_". "." and ".." become one underscore per dot, while "..." and a dot followed by
// another byte stay as they are.
TEST(NeutralName, MakesEveryNameOneSafePathComponent) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "plain.txt"},
        {"", "_"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {"/", "_"},
        {"a/b", "a_b"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {std::string("a\0b", 3), "a_b"},
        {std::string(1, '\0'), "_"},
        {".\x01", ".\x01"},
    };
    // The failure message prints the input, so a failing case with a NUL or control byte can still
    // be told apart.
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(NeutralName(name), expected) << name;
    }
}

// The root lists one entry whose recorded identifier cannot serve as a path as it is. The entry
// must come out inside the destination under the name NeutralName gives it, and a folder's child
// must land inside that renamed folder.
TEST(Extraction, WritesUnsafeNamesFromTheImageUnderNeutralNamesInsideTheFolder) {
    struct Case {
        std::string identifier;  // as recorded
        bool folder;
        FolderSnapshot expected;
    };
    const Case cases[] = {
        {"a/b", false, {{"a_b", "f:hello\n"}}},
        {".", false, {{"_", "f:hello\n"}}},
        {"..", false, {{"__", "f:hello\n"}}},
        {"/", false, {{"_", "f:hello\n"}}},
        {";1", false, {{"_", "f:hello\n"}}},  // an empty name once the version is cut
        {"../../x", false, {{".._.._x", "f:hello\n"}}},
        {"..", true, {{"__", "d"}, {"__/IN", "f:hello\n"}}},
        {".", true, {{"_", "d"}, {"_/IN", "f:hello\n"}}},
        {"/..", true, {{"_..", "d"}, {"_../IN", "f:hello\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The record is built with an empty name and then given the raw identifier bytes, so the
        // image holds exactly c.identifier.
        DirRecord record = c.folder ? DirectoryRecord("", 20) : FileRecord("", 30, 6);
        record.identifier = Id(c.identifier);
        ImageBuilder builder = PlainImage({record}, 40);
        // Sector 20 is written in every case but reached only when the root's record is a folder.
        // The file record and IN both point at sector 30, so either one reads "hello\n".
        builder.Directory(20, {SelfRecord(20), ParentRecord(kRootSector), FileRecord("IN", 30, 6)});
        builder.Put(30 * 2048, Id(kHello));
        const TempDir dir;
        OpenedImage image(dir, builder.Image());
        const std::string dest = MakeDestination(dir);
        // Exactly one child means the reader neither dropped the odd entry nor turned it into more
        // than one.
        ASSERT_EQ(image.Document().Root()->Children().size(), 1U);
        EXPECT_EQ(ExtractTo(image.Node("/"), dest, false), ResultCode::kSuccess);
        // The destination must hold exactly the renamed entries. In the recursive count of the
        // whole test folder that follows, the 2 counts the image file and the destination folder
        // itself, so any entry written beside them raises the total.
        EXPECT_EQ(SnapshotFolder(dest), c.expected);
        // The test folder holds only the image and the destination.
        EXPECT_EQ(SnapshotFolder(dir.Path()).size(), 2 + c.expected.size());
    }
}

// 0, then the end of every 64-sector piece.
std::vector<std::uint64_t> EveryPiece(std::uint64_t size) {
    std::vector<std::uint64_t> reported = {0};
    // 131072 bytes is 64 sectors of 2048. For 65 * 131072 + 1 bytes, the loop pushes 65 piece
    // ends, giving 67 values in all. An exact multiple such as 131072 appears once, because the
    // loop stops below the size. For size 0 this would give {0, 0}, so the empty case is written
    // out by hand.
    for (std::uint64_t done = 131072; done < size; done += 131072) {
        reported.push_back(done);
    }
    reported.push_back(size);
    return reported;
}

// Each file reports 0, then the bytes done after each 131072-byte piece, with a short last piece
// reported at the file's size. An empty file reports only its 0. For 262145 bytes the reports
// after 0 are 131072, 262144 and 262145.
TEST(Extraction, CopiesInPiecesOf64SectorsReportingTheBytesAfterEach) {
    struct Case {
        const char* name;
        std::uint32_t size;
        std::vector<std::uint64_t> reported;
    };
    const Case cases[] = {
        {"EMPTY", 0, {0}},
        {"ONE", 1, {0, 1}},
        {"SECTOR", 2048, {0, 2048}},
        {"ODD", 40000, {0, 40000}},
        {"PIECE", 131072, {0, 131072}},
        {"PIECE1", 131073, {0, 131072, 131073}},
        {"THREE", 262145, {0, 131072, 262144, 262145}},
        {"RUNS", 65 * 131072 + 1, EveryPiece(65 * 131072 + 1)},
    };
    std::vector<DirRecord> records;
    std::vector<std::pair<std::uint32_t, Bytes>> data;
    // Files start at sector 30, and each next file starts one sector past the previous file's
    // sectors, so no two files share a sector.
    std::uint32_t sector = 30;
    for (const Case& c : cases) {
        records.push_back(FileRecord(c.name, sector, c.size));
        data.emplace_back(sector, Pattern(c.size, sector));
        sector += iso::SectorsForBytes(c.size) + 1;
    }
    // sector now lies past the last file and is passed as PlainImage's last argument.
    ImageBuilder builder = PlainImage(records, sector);
    for (const auto& [at, bytes] : data) {
        // The sector is widened before multiplying, so the byte offset is computed in 64 bits.
        builder.Put(std::uint64_t{at} * 2048, bytes);
    }
    const TempDir dir;
    OpenedImage image(dir, builder.Image());
    // One destination serves every case, since each file has its own name and none is there
    // beforehand.
    const std::string dest = MakeDestination(dir);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ProgressLog log;
        EXPECT_EQ(ExtractTo(image.Node(c.name), dest, false, Job(log.Sink())),
                  ResultCode::kSuccess);
        // Only the reports naming this file are compared.
        EXPECT_EQ(log.For(c.name), c.reported);
        // The copied bytes must equal the pattern put into the image, so a wrong piece order or
        // offset shows here.
        EXPECT_EQ(FileText(dest + "/" + c.name), AsText(data[i].second));
    }
}

// Root: F1 (300000 bytes, three pieces), F2, X, folder D holding F3 (300000 bytes) and F4.
Bytes StopTree() {
    // F1's 300000 bytes are 131072 + 131072 + 37856, so it reports 0, 131072, 262144 and 300000.
    // F1 covers sectors 30 to 176, before F2 at 180; F3 likewise covers 200 to 346, before F4 at
    // 350.
    ImageBuilder image = PlainImage({FileRecord("F1", 30, 300000), FileRecord("F2", 180, 10),
                                     FileRecord("X", 181, 5), DirectoryRecord("D", 20)},
                                    360);
    image.Directory(20, {SelfRecord(20), ParentRecord(kRootSector), FileRecord("F3", 200, 300000),
                         FileRecord("F4", 350, 10)});
    image.Put(30 * 2048, Pattern(300000, 1));
    image.Put(200 * 2048, Pattern(300000, 3));
    return image.Image();
}

// Items are extracted in the order given. A cancel raised from a progress report takes effect only
// once the current file is written, so that file is complete and later files are not written. The
// first failure ends the remaining items, and a cancel raised before that failure makes the result
// kCancelled.
TEST(ExtractItems, RunsItemsInOrderAndStopsAtAFailureOrBetweenFilesWhenAsked) {
    struct Case {
        const char* label;
        std::vector<const char*> items;
        const char* stopName;  // the job is cancelled when this entry reports stopBytes
        std::uint64_t stopBytes;
        ResultCode expected;
        std::vector<const char*> present;  // complete files
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"all of them", {"/F2", "/F1"}, nullptr, 0, ResultCode::kSuccess, {"F2", "F1"}, {}},
        {"stop in the middle of a file of the root",
         {"/"},
         "F1",
         131072,
         ResultCode::kCancelled,
         {"F1"},
         {"F2", "D"}},
        {"stop at the start of an item",
         {"/F1", "/F2"},
         "F1",
         0,
         ResultCode::kCancelled,
         {"F1"},
         {"F2"}},
        {"stop in a folder",
         {"/D", "/F2"},
         "F3",
         262144,
         ResultCode::kCancelled,
         {"D/F3"},
         {"D/F4", "F2"}},
        {"stop on a folder", {"/D"}, "D", 0, ResultCode::kCancelled, {}, {"D/F3"}},
        {"first failure ends the items",
         {"/F2", "/X", "/F1"},
         nullptr,
         0,
         ResultCode::kFailed,
         {"F2"},
         {"F1"}},
        {"a stop overrides the failure it ends with",
         {"/X", "/F2"},
         "X",
         0,
         ResultCode::kCancelled,
         {},
         {"F2"}},
    };
    // Expected sizes for the paths that must be present, so a file cut short by the stop is told
    // apart from a complete one.
    const std::map<std::string, std::size_t> sizes = {{"F1", 300000}, {"F2", 10}, {"D/F3", 300000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir dir;
        OpenedImage image(dir, StopTree());
        const std::string dest = MakeDestination(dir);
        // A folder already where the file X goes makes X fail, as the kind table above shows for
        // A.TXT.
        ASSERT_EQ(::mkdir((dest + "/X").c_str(), 0755), 0);  // X cannot be extracted
        std::vector<const NeritISONodeObject*> items;
        for (const char* item : c.items) {
            items.push_back(&image.Node(item));
        }
        CancelToken cancel;
        // The callback cancels the token the job was built with, from inside the report, once the
        // named entry reaches the given byte count. With stopName null it never cancels.
        const Job job(cancel, [&](const JobProgress& progress) {
            if (c.stopName != nullptr && progress.entry->Name() == c.stopName &&
                progress.entryBytes == c.stopBytes) {
                cancel.Cancel();
            }
        });
        EXPECT_EQ(ExtractItems(items, dest, false, job), c.expected);
        for (const char* path : c.present) {
            // Value-initialised, so the fields are zero if stat fails before the ASSERT ends the
            // case.
            struct stat status {};
            ASSERT_EQ(::stat((dest + "/" + path).c_str(), &status), 0) << path;
            EXPECT_EQ(static_cast<std::size_t>(status.st_size), sizes.at(path)) << path;
        }
        for (const char* path : c.absent) {
            EXPECT_FALSE(std::filesystem::exists(dest + "/" + path)) << path;
        }
    }
}

// An empty list of items returns kSuccess.
TEST(ExtractItems, NoItemsIsNoWork) {
    const TempDir dir;
    EXPECT_EQ(ExtractItems({}, MakeDestination(dir), false), ResultCode::kSuccess);
}

}  // namespace
}  // namespace nerit::test
