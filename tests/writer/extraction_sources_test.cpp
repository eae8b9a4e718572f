// Where extracted data comes from: sectors of the image in any container (behind extended
// attribute records, past the image's end), files added from disk, and whole trees checked
// against independent readers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/iso9660.h"
#include "core/nerit_iso_node_file.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/support/sample_images.h"
#include "tests/writer/extraction_fixture.h"
#include "tests/writer/folder_snapshot.h"

namespace nerit::test {
namespace {

TEST(ExtractionSources, SkipsTheExtendedAttributeBlocksBeforeTheData) {
    struct Case {
        std::uint8_t extAttrLength;
        std::uint32_t size;
    };
    // Sizes on both sides of the kernel-copy threshold and of one piece.
    const Case cases[] = {{0, 5000}, {1, 5000}, {3, 5000}, {1, 200000}, {255, 140000}};
    // The record's extent stays at sector 30 while the data starts extAttrLength sectors later.
    // For example, 3 blocks put the data at sector 33. The skipped blocks hold 0xEA, so reading
    // from sector 30 would give wrong bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.extAttrLength} << " blocks, " << c.size);
        DirRecord record = FileRecord("F", 30, c.size);
        record.extAttrLength = c.extAttrLength;
        const std::uint32_t dataSector = 30 + c.extAttrLength;
        ImageBuilder builder = PlainImage({record}, dataSector + iso::SectorsForBytes(c.size));
        builder.Put(30 * 2048, Bytes(std::size_t{c.extAttrLength} * 2048, 0xEA));
        // The data is seeded with the block count, so no two cases write the same bytes.
        const Bytes data = Pattern(c.size, c.extAttrLength);
        builder.Put(std::uint64_t{dataSector} * 2048, data);
        const TempDir dir;
        OpenedImage image(dir, builder.Image());
        const std::string dest = MakeDestination(dir);
        EXPECT_EQ(ExtractTo(image.Node("/F"), dest, false), ResultCode::kSuccess);
        EXPECT_EQ(FileText(dest + "/F"), AsText(data));
    }
}

// A file of a cut-short image is no file of the image: nothing of it stays, and the failure
// names it.
TEST(ExtractionSources, AReadPastTheImageGivesItsCodeNamesTheEntryAndLeavesNoFile) {
    struct Case {
        const char* label;
        std::uint32_t sector;
        std::uint32_t size;
        std::vector<std::uint64_t> reported;
    };
    // The image is 120 sectors long.
    const Case cases[] = {
        {"wholly past the end", 200, 10, {0}},
        {"second piece past the end", 40, 300000, {0, 131072}},
        {"last sector past the end", 100, 20 * 2048 + 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImageBuilder builder = PlainImage({FileRecord("F", c.sector, c.size)}, 120);
        // Sectors 40 to 119 are filled with data, so every byte inside the image is readable and
        // only the reads past its end fail.
        builder.Put(40 * 2048, Pattern(80 * 2048, 7));
        const TempDir dir;
        OpenedImage image(dir, builder.Image());
        const std::string dest = MakeDestination(dir);
        ProgressLog log;
        const Outcome extracted = ExtractTo(image.Node("/F"), dest, false, Job(log.Sink()));
        EXPECT_EQ(extracted.code, ResultCode::kReadFailed);
        EXPECT_NE(extracted.cause.find("Can't read /F from "), std::string::npos)
            << extracted.cause;
        // Only 0 is reported before a piece that fails. The second case also reports the one whole
        // piece it copied before failing.
        EXPECT_EQ(log.For("F"), c.reported);
        EXPECT_FALSE(std::filesystem::exists(dest + "/F"));
    }
}

// A tree with pieces of every length: small files that share the read-ahead window, files
// of whole and broken pieces, an empty file and a nested folder.
Bytes MixedTree() {
    // BIG is 300001 bytes: two whole pieces and a 37857-byte rest. PIECE is exactly one piece.
    // SMALL1 and SMALL2 lie in neighbouring sectors, 30 and 31 to 33. EMPTY points at sector 0
    // with no bytes.
    ImageBuilder builder = PlainImage(
        {FileRecord("SMALL1", 30, 100), FileRecord("SMALL2", 31, 4097), FileRecord("EMPTY", 0, 0),
         FileRecord("BIG", 40, 300001), DirectoryRecord("SUB", 20)},
        400);
    builder.Directory(20, {SelfRecord(20), ParentRecord(kRootSector),
                           FileRecord("PIECE", 200, 131072), FileRecord("TAIL", 270, 70000)});
    builder.Put(30 * 2048, Pattern(100, 1));
    builder.Put(31 * 2048, Pattern(4097, 2));
    builder.Put(40 * 2048, Pattern(300001, 3));
    builder.Put(200 * 2048, Pattern(131072, 4));
    builder.Put(270 * 2048, Pattern(70000, 5));
    return builder.Image();
}

TEST(ExtractionSources, EveryContainerGivesTheSameBytes) {
    const Bytes image = MixedTree();
    // "f:" followed by the contents marks a file, and "d" marks a folder.
    const FolderSnapshot expected = {
        {"SMALL1", "f:" + AsText(Pattern(100, 1))},
        {"SMALL2", "f:" + AsText(Pattern(4097, 2))},
        {"EMPTY", "f:"},
        {"BIG", "f:" + AsText(Pattern(300001, 3))},
        {"SUB", "d"},
        {"SUB/PIECE", "f:" + AsText(Pattern(131072, 4))},
        {"SUB/TAIL", "f:" + AsText(Pattern(70000, 5))},
    };
    struct Case {
        const char* fileName;
        Bytes bytes;
    };
    // The raw sectors cannot be copied file to file; the others lie in one run.
    const Case cases[] = {
        {"plain.iso", image},
        {"raw.bin", AsRawSectors(image, 16)},
        {"mode2.bin", AsRawSectors(image, 24)},
        {"header.iso", BehindHeader(image, 300)},
    };
    // The progress calls of the first container, plain.iso, are the reference. Every other
    // container must report the same names and counts in the same order, whatever their sector
    // layout.
    std::vector<std::pair<std::string, std::uint64_t>> firstProgress;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        const TempDir dir;
        OpenedImage opened(dir, c.bytes, c.fileName);
        const std::string dest = MakeDestination(dir);
        ProgressLog log;
        EXPECT_EQ(ExtractTo(opened.Node("/"), dest, false, Job(log.Sink())), ResultCode::kSuccess);
        EXPECT_EQ(SnapshotFolder(dest), expected);
        if (firstProgress.empty()) {
            firstProgress = log.calls;
        }
        EXPECT_EQ(log.calls, firstProgress);
    }
}

// A document from New() holding files added from disk.
class DiskDocument {
  public:
    DiskDocument() { EXPECT_EQ(document_.New(), ResultCode::kSuccess); }

    const NeritISONodeObject& Add(const std::string& path) {
        // The file starts with an empty name, and LoadFromDisk is given the source path.
        auto node = std::make_unique<NeritISONodeFile>(document_, document_.Root(), "");
        EXPECT_EQ(node->LoadFromDisk(path), ResultCode::kSuccess) << path;
        // The reference is taken before ownership is handed over, because node is moved from on
        // the next line. The object itself lives on under document_, which must outlive the
        // returned reference.
        const NeritISONodeObject& added = *node;
        // AddChild takes a unique_ptr to the base type, so the file's pointer is converted first.
        std::unique_ptr<NeritISONodeObject> child = std::move(node);
        EXPECT_EQ(document_.Root()->AddChild(child), ResultCode::kSuccess);
        return added;
    }

  private:
    NeritISOControl document_;
};

TEST(ExtractionSources, CopiesFilesAddedFromDisk) {
    struct Case {
        const char* label;
        std::size_t size;
        bool removeSource;
        bool plantOld;
        bool overwrite;
        ResultCode expected;
        std::vector<std::uint64_t> reported;
        std::string after;  // the target's snapshot value; empty: no target
    };
    const std::string data = AsText(Pattern(300000, 9));
    // With overwrite off, an existing target is kept and the source is never read. So "source
    // gone, existing kept" still succeeds and reports only 0. With overwrite on, a missing source
    // fails and the old file stays as it was.
    const Case cases[] = {
        {"copied", 300000, false, false, false, ResultCode::kSuccess, {0, 300000}, "f:" + data},
        {"empty", 0, false, false, false, ResultCode::kSuccess, {0, 0}, "f:"},
        {"existing kept", 300000, false, true, false, ResultCode::kSuccess, {0}, "f:old"},
        {"existing replaced",
         300000,
         false,
         true,
         true,
         ResultCode::kSuccess,
         {0, 300000},
         "f:" + data},
        {"source gone", 300000, true, false, false, ResultCode::kFailed, {0}, ""},
        {"source gone, existing kept",
         300000,
         true,
         true,
         false,
         ResultCode::kSuccess,
         {0},
         "f:old"},
        {"source gone, nothing replaced",
         300000,
         true,
         true,
         true,
         ResultCode::kFailed,
         {0},
         "f:old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TempDir dir;
        const std::string source = dir.Write("source.dat", Pattern(c.size, 9));
        DiskDocument document;
        const NeritISONodeObject& node = document.Add(source);
        ASSERT_TRUE(node.FromDisk());
        const std::string dest = MakeDestination(dir);
        // The old file is planted under the name the extraction writes, source.dat in dest.
        if (c.plantOld) {
            std::ofstream(dest + "/source.dat") << "old";
        }
        if (c.removeSource) {
            // The source is removed after it was added, so only the extraction finds it missing.
            ASSERT_EQ(::unlink(source.c_str()), 0);
        }
        ProgressLog log;
        EXPECT_EQ(ExtractTo(node, dest, c.overwrite, Job(log.Sink())), c.expected);
        EXPECT_EQ(log.For("source.dat"), c.reported);
        FolderSnapshot expected;
        // An empty after means the target must not exist at all, so the expected snapshot stays
        // empty.
        if (!c.after.empty()) {
            expected["source.dat"] = c.after;
        }
        EXPECT_EQ(SnapshotFolder(dest), expected);
    }
}

// A source replaced by a named pipe since it was added is never opened to wait for a writer.
TEST(ExtractionSources, ASourceThatBecameANamedPipeFailsAtOnceNamingIt) {
    const TempDir dir;
    const std::string source = dir.Write("source.dat", Pattern(100, 9));
    DiskDocument document;
    const NeritISONodeObject& node = document.Add(source);
    ASSERT_EQ(::unlink(source.c_str()), 0);
    // The FIFO takes the source's place. Opening it for reading would block until a writer came,
    // so a hang here means the type was not checked before opening.
    ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0);
    const std::string dest = MakeDestination(dir);
    const Outcome extracted = ExtractTo(node, dest, false);
    EXPECT_EQ(extracted.code, ResultCode::kFailed);
    EXPECT_EQ(extracted.cause, "Can't read " + source + ": it is a named pipe");
    // Nothing may be created in dest, not even an empty file.
    EXPECT_EQ(SnapshotFolder(dest), FolderSnapshot{});
}

// A link added from disk is made again as a link: what it points at is never read, there or
// missing.
TEST(ExtractionSources, LinksAddedFromDiskAreMadeAsLinks) {
    const TempDir dir;
    dir.Write("target.dat", Pattern(100, 9));
    // The link targets are relative and are stored as they are. The snapshot's "l:" values must
    // match them exactly, not resolved paths.
    std::filesystem::create_symlink("target.dat", dir.File("to-file"));
    std::filesystem::create_symlink("nowhere", dir.File("dangling"));
    DiskDocument document;
    const std::string dest = MakeDestination(dir);
    for (const char* name : {"to-file", "dangling"}) {
        const NeritISONodeObject& node = document.Add(dir.File(name));
        ASSERT_TRUE(node.IsSymbolicLink());
        EXPECT_EQ(ExtractTo(node, dest, false), ResultCode::kSuccess) << name;
    }
    EXPECT_EQ(SnapshotFolder(dest),
              (FolderSnapshot{{"dangling", "l:nowhere"}, {"to-file", "l:target.dat"}}));
}

// A source tree with sizes around the sector and piece boundaries, nested and empty folders.
void MakeSourceTree(const std::string& root) {
    namespace fs = std::filesystem;
    // The sizes sit on either side of one 2048-byte sector and of one 131072-byte piece, and
    // include an empty file.
    const std::size_t sizes[] = {0, 1, 2047, 2048, 2049, 65536, 131071, 131072, 131073, 400000};
    fs::create_directories(root + "/deep/er/still");
    fs::create_directories(root + "/empty folder");
    std::uint32_t seed = 0;
    for (const char* folder : {"", "/deep", "/deep/er/still"}) {
        for (const std::size_t size : sizes) {
            // The seed goes up across all three folders, so each of the 30 files holds different
            // bytes.
            const Bytes bytes = Pattern(size, ++seed);
            // The names contain spaces, which is why every path given to a shell below goes
            // through ShellQuote.
            std::ofstream(root + folder + "/file " + std::to_string(size) + ".bin",
                          std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
    }
}

TEST(ExtractionSources, AWholeTreeMatchesTheSourceAndIndependentReaders) {
    // Missing tools fail the test instead of skipping it.
    ASSERT_TRUE(ToolsInstalled({"genisoimage", "7z", "bsdtar"}));
    const TempDir dir;
    const std::string source = dir.File("source");
    MakeSourceTree(source);
    const std::string iso = dir.File("tree.iso");
    ASSERT_TRUE(
        RunCommand("genisoimage -quiet -J -R -o " + ShellQuote(iso) + " " + ShellQuote(source)));
    NeritISOControl document;
    ASSERT_EQ(document.Open(iso), ResultCode::kSuccess);
    const std::string ours = MakeDestination(dir);
    ASSERT_EQ(ExtractTo(*document.Root(), ours, false), ResultCode::kSuccess);
    // The first check compares our extraction with the source tree itself.
    EXPECT_EQ(SnapshotFolder(ours), SnapshotFolder(source));

    struct Reader {
        const char* tool;
        std::string command;  // extracts the image into folder "peer"
    };
    const std::string peer = dir.File("peer");
    const Reader readers[] = {
        {"7z", "7z x -y -o" + ShellQuote(peer) + " " + ShellQuote(iso) + " >/dev/null"},
        {"bsdtar", "mkdir -p " + ShellQuote(peer) + " && bsdtar -xf " + ShellQuote(iso) + " -C " +
                       ShellQuote(peer)},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.tool);
        // peer is cleared before each reader, so files left by the previous tool cannot hide what
        // this one failed to extract.
        std::filesystem::remove_all(peer);
        ASSERT_TRUE(RunCommand(reader.command));
        // diff -r compares contents and names in both directions, so a file extracted by only one
        // side also fails.
        EXPECT_TRUE(RunCommand("diff -r " + ShellQuote(ours) + " " + ShellQuote(peer)));
    }
}

}  // namespace
}  // namespace nerit::test
