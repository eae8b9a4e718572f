// Saving raw images in place: after adding a file, removing one and growing the image past its
// old end, the independent checker finds every sector of the whole file valid for its kind, and
// isoinfo lists the edited tree and extracts its data from the image converted back to ISO. A
// Nero image may not grow into its chunk list, and a layout that cannot be encoded is refused
// untouched; both can still be saved as plain images.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/cd_sector_layout.h"
#include "core/iso9660.h"
#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/raw_sector_images.h"
#include "tests/support/temp_dir.h"
#include "writer/conversion_to_iso.h"
#include "writer/image_writer.h"
#include "writer/iso_to_bin.h"

namespace nerit {
namespace {

using test::Bytes;
using test::CommandOutput;
using test::FileText;
using test::ShellQuote;
using test::WriteNoise;

// What MakeGenisoimageVolume puts in its tree.
const std::set<std::string> kVolumeTree = {"/docs", "/docs/deep", "/docs/deep/odd.dat",
                                           "/docs/manual.bin", "/readme.txt"};

// The Joliet paths of a plain image as isoinfo finds them.
std::set<std::string> IsoinfoPaths(const std::string& iso) {
    // Each line isoinfo prints for `-f` is one full path, so the set holds files and folders alike
    // and can be compared with kVolumeTree directly.
    std::istringstream lines(CommandOutput("isoinfo -J -f -i " + ShellQuote(iso)));
    std::set<std::string> paths;
    for (std::string line; std::getline(lines, line);) {
        paths.insert(line);
    }
    return paths;
}

// Returns the file's bytes as isoinfo writes them to its output, so a caller can compare them with
// the source file's text.
std::string IsoinfoExtract(const std::string& iso, const std::string& path) {
    return CommandOutput("isoinfo -J -i " + ShellQuote(iso) + " -x " + ShellQuote(path));
}

// Every sector of the whole file, by the checker.
void ExpectAllSectorsValid(const std::string& path, const std::string& options) {
    const std::uint64_t length = std::filesystem::file_size(path);
    // A raw image must be a whole number of raw sectors; a partial tail would go unchecked by the
    // count below.
    EXPECT_EQ(length % iso::kRawSectorSize, 0U);
    // The summary must name exactly length / kRawSectorSize sectors, so the checker covers the
    // file from its first byte to its last, padding and any growth included.
    const test::SectorCheck check = test::CheckRawSectors(path, options);
    EXPECT_EQ(check.summary,
              std::to_string(length / iso::kRawSectorSize) + " sectors checked, 0 bad")
        << check.report;
}

// One step of the cumulative edit sequence, with the paths it adds to or removes from the expected
// tree so the test can keep that tree up to date.
struct Edit {
    const char* label;
    std::function<void(NeritISONodeTree& root)> apply;
    std::set<std::string> added;    // paths the tree gains
    std::set<std::string> removed;  // paths it loses
};

class InPlaceRawSave : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test::ToolsInstalled({"isoinfo", "genisoimage"}));
        ASSERT_TRUE(test::MakeGenisoimageVolume(dir_.File("tree"), dir_.File("volume.iso")));
        WriteNoise(dir_.File("added.txt"), 1234, 7);
        // (1 << 20) + 1 is 1048577 bytes, one past a mebibyte; the Nero test relies on this not
        // fitting in the volume's spare space.
        WriteNoise(dir_.File("grown.bin"), (1 << 20) + 1, 8);
    }

    // Opens the image, applies the edit, saves in place.
    ResultCode EditAndSave(const std::string& image,
                           const std::function<void(NeritISONodeTree&)>& edit) {
        NeritISOControl document;
        EXPECT_EQ(document.Open(image), ResultCode::kSuccess);
        edit(*document.Root());
        // The result code is returned rather than asserted here, so each caller decides whether a
        // failed save is fatal or expected.
        const ResultCode saved = Save(document).code;
        document.Close();
        return saved;
    }

    // The image converted back to a plain one, as isoinfo reads it.
    std::string BackToIso(const std::string& image, test::ConvertFunction convert) {
        const std::string iso = dir_.File("back.iso");
        // Removing the previous output means a conversion that fails cannot leave isoinfo reading
        // the image from an earlier round.
        std::filesystem::remove(iso);
        EXPECT_EQ(test::RunWorker(convert, image, iso), Outcome());
        return iso;
    }

    // The order matters: the first test applies all three in turn to one image, and the Nero test
    // picks index 0 (add) and index 2 (grow) by position.
    std::vector<Edit> Edits() const {
        const std::string added = dir_.File("added.txt");
        const std::string grown = dir_.File("grown.bin");
        return {
            {"add a file",
             [added](NeritISONodeTree& root) {
                 // An ASSERT inside the lambda only returns from the lambda, so EditAndSave still
                 // saves after a failed edit; the fatal failure still fails the test.
                 ASSERT_EQ(root.AddFromDisk(added).result, ResultCode::kSuccess);
             },
             {"/added.txt"},
             {}},
            {"remove a file",
             [](NeritISONodeTree& root) {
                 ASSERT_EQ(root.RemoveChild(root.FindChild("readme.txt")), ResultCode::kSuccess);
             },
             {},
             {"/readme.txt"}},
            {"grow past the end",
             [grown](NeritISONodeTree& root) {
                 NeritISONodeObject* docs = root.FindChild("docs");
                 ASSERT_NE(docs, nullptr);
                 // The cast treats "docs" as a folder node; it comes from the volume fixture,
                 // where docs is a directory.
                 ASSERT_EQ(static_cast<NeritISONodeTree*>(docs)->AddFromDisk(grown).result,
                           ResultCode::kSuccess);
             },
             {"/docs/grown.bin"},
             {}},
        };
    }

    test::TempDir dir_;
};

TEST_F(InPlaceRawSave, EditsLeaveEveryRawSectorValidAndTheTreeReadable) {
    struct Kind {
        const char* label;
        std::function<std::string()> make;
        std::string checkOptions;
    };
    const Kind kinds[] = {
        {"mode 1 from the conversion to BIN",
         [&] {
             const std::string bin = dir_.File("mode1.bin");
             EXPECT_EQ(test::RunWorker(ConvertIsoToBin, dir_.File("volume.iso"), bin), Outcome());
             return bin;
         },
         "--mode 1"},
        {"mode 2 form 1 made by the encoder",
         [&] {
             return dir_.Write("mode2.bin",
                               test::Mode2Form1Sectors(test::ReadAll(dir_.File("volume.iso"))));
         },
         "--mode 2"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.label);
        // Each kind builds its image from the same volume.iso, so the same expected tree and file
        // contents apply to both.
        const std::string image = kind.make();
        {
            SCOPED_TRACE("the fixture");
            // Checking the fixture first means any bad sector found later is the save's doing, not
            // the encoder's.
            ExpectAllSectorsValid(image, kind.checkOptions);
        }
        const auto before = std::filesystem::file_size(image);
        // The image is saved in place after every edit, so expected paths accumulate: after the
        // second edit the tree has /added.txt and lacks /readme.txt.
        std::set<std::string> tree = kVolumeTree;
        for (const Edit& edit : Edits()) {
            SCOPED_TRACE(edit.label);
            ASSERT_EQ(EditAndSave(image, edit.apply), ResultCode::kSuccess);
            tree.insert(edit.added.begin(), edit.added.end());
            for (const std::string& path : edit.removed) {
                tree.erase(path);
            }
            ExpectAllSectorsValid(image, kind.checkOptions);
            const std::string iso = BackToIso(image, ConvertBinToIso);
            EXPECT_EQ(IsoinfoPaths(iso), tree);
            // No edit touches manual.bin, so reading it after each save shows that existing file
            // data survives the rewrite.
            EXPECT_EQ(IsoinfoExtract(iso, "/docs/manual.bin"),
                      FileText(dir_.File("tree/docs/manual.bin")));
            // Present from the first edit on, since no later edit removes it.
            if (tree.contains("/added.txt")) {
                EXPECT_EQ(IsoinfoExtract(iso, "/added.txt"), FileText(dir_.File("added.txt")));
            }
        }
        // Only the third edit adds the 1048577-byte file, which cannot fit without extending the
        // image.
        EXPECT_GT(std::filesystem::file_size(image), before) << "grown past the old end";
        EXPECT_EQ(IsoinfoExtract(BackToIso(image, ConvertBinToIso), "/docs/grown.bin"),
                  FileText(dir_.File("grown.bin")));
    }
}

TEST_F(InPlaceRawSave, ANeroImageKeepsItsChunkListAndGrowsOnlyAmongItsSectors) {
    const Bytes sectors = test::Mode1Sectors(test::ReadAll(dir_.File("volume.iso")));
    // The sector data comes first and the Nero footer after it, so every byte from sectors.size()
    // on belongs to the footer part.
    const Bytes original = test::WithNeroFooter(sectors, true);
    const std::string image = dir_.Write("image.nrg", original);

    // The volume's padding at its end is free: a small file fits there.
    ASSERT_EQ(EditAndSave(image, Edits()[0].apply), ResultCode::kSuccess);
    const Bytes saved = test::ReadAll(image);
    // Same size: the small file went into the volume's end padding, not after the sectors.
    ASSERT_EQ(saved.size(), original.size());
    EXPECT_TRUE(std::equal(saved.begin() + static_cast<std::ptrdiff_t>(sectors.size()), saved.end(),
                           original.begin() + static_cast<std::ptrdiff_t>(sectors.size())))
        << "the chunk list and footer as they were";
    // Only the sector part is checked, written out on its own, since the footer bytes are not
    // sectors.
    ExpectAllSectorsValid(dir_.Write("sectors.bin", std::span(saved).first(sectors.size())), "");
    std::set<std::string> tree = kVolumeTree;
    tree.insert("/added.txt");
    // ConvertAnyToIso is used here because the image is a Nero file, not a bare BIN.
    const std::string iso = BackToIso(image, ConvertAnyToIso);
    EXPECT_EQ(IsoinfoPaths(iso), tree);
    EXPECT_EQ(IsoinfoExtract(iso, "/added.txt"), FileText(dir_.File("added.txt")));

    // A megabyte does not fit: the save fails before it writes anything.
    EXPECT_EQ(EditAndSave(image, Edits()[2].apply), ResultCode::kNoSpace);
    // Compared with the state after the first save, so the refused growth left every byte as it
    // was.
    EXPECT_TRUE(test::ReadAll(image) == saved);
}

TEST_F(InPlaceRawSave, ALayoutThatCannotBeEncodedIsRefusedAndCanBeSavedAsAPlainImage) {
    const Bytes original = test::WithNeroFooter(
        test::Mode2SectorsWithoutSync(test::ReadAll(dir_.File("volume.iso"))), false);
    const std::string image = dir_.Write("image.nrg", original);
    NeritISOControl document;
    ASSERT_EQ(document.Open(image), ResultCode::kSuccess);
    ASSERT_EQ(document.Root()->AddFromDisk(dir_.File("added.txt")).result, ResultCode::kSuccess);
    // The sector layout without sync cannot be re-encoded, so an in-place save is refused
    // outright.
    EXPECT_EQ(Save(document), ResultCode::kCannotWriteImage);
    // The refusal happens before any write: the file still matches the bytes it was made from.
    EXPECT_TRUE(test::ReadAll(image) == original);

    const std::string plain = dir_.File("saved.iso");
    // The document still holds the added file after the failed Save, and SaveAs writes it out as a
    // plain ISO.
    ASSERT_EQ(SaveAs(document, plain), ResultCode::kSuccess);
    document.Close();
    std::set<std::string> tree = kVolumeTree;
    tree.insert("/added.txt");
    EXPECT_EQ(IsoinfoPaths(plain), tree);
    EXPECT_EQ(IsoinfoExtract(plain, "/added.txt"), FileText(dir_.File("added.txt")));
}

}  // namespace
}  // namespace nerit
