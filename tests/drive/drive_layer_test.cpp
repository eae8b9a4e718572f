// The drive list: the duplicate rule, the device path's drives coming and going, drives that
// exist but cannot be used, and drives opened on their own. No test looks at the machine's
// own drives: the device paths are always named.
#include "drive/drive_layer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "drive/emulated_disc_factory.h"
#include "drive/refusing_transport.h"
#include "tests/drive/fake_transport.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

namespace nerit::drive {
namespace {

using test::FakeDrive;

// Builds a list record for AddDrive. A device-kind record takes its shared handle from a temporary
// FakeDrive, and the record keeps that handle alive. Any other kind gets a new handle of that kind
// over a RefusingTransport. path is left empty unless the caller names one.
CDC_CDROM_INFO Listed(const std::string& name, CdcAccessKind kind, const std::string& path = "") {
    CDC_CDROM_INFO info;
    info.name = name;
    info.path = path;
    if (kind == CdcAccessKind::CDC_ACCESS_DEVICE) {
        info.handle = FakeDrive(kind).handle;
    } else {
        info.handle = std::make_shared<CDC_HANDLE1>();
        info.handle->kind = kind;
        info.handle->transport = std::make_unique<RefusingTransport>();
    }
    return info;
}

class DriveList : public ::testing::Test {
  protected:
    // An empty path list and no emulated drives mean OpenPathDrives finds nothing unless a test
    // names its own paths, as NoDrivesWhenThePathsAreEmpty shows.
    void SetUp() override {
        ::setenv("NERITISO_DEVICE_PATHS", "", 1);
        ::unsetenv("NERITISO_EMULATED_DRIVES");
    }

    DriveLayer layer;
};

// The two names differ only in letter case, so the second record counts as a duplicate. The list
// keeps the first one and its path /dev/sr0.
TEST_F(DriveList, TwoDrivesOfTheSameModelAreListedOnce) {
    const std::string name = "PLEXTOR DVDR   PX-716A  ";
    ASSERT_TRUE(layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE,
                               Listed(name, CdcAccessKind::CDC_ACCESS_DEVICE, "/dev/sr0")));
    CDC_CDROM_INFO second =
        Listed("plextor dvdr   px-716a  ", CdcAccessKind::CDC_ACCESS_DEVICE, "/dev/sr1");
    // A weak pointer watches the refused record's handle without keeping it alive.
    const std::weak_ptr<CDC_HANDLE1> secondHandle = second.handle;
    EXPECT_FALSE(layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE, std::move(second)));
    // The refused drive's record went with it: nothing of it is kept.
    EXPECT_TRUE(secondHandle.expired());
    ASSERT_EQ(layer.DriveList().size(), 1u);
    EXPECT_EQ(layer.DriveList()[0].path, "/dev/sr0");
}

// The first 24 name bytes match case-insensitively, so the second record is refused even though
// its kind and trailing text differ. The 23-byte name "ABCDEFGHIJKLMNOPQRSTUVW" is shorter and
// does not match, so it is added. The duplicate rule spans kinds, and the first record keeps its
// ASPI kind.
TEST_F(DriveList, OnlyTheFirst24NameBytesCount) {
    ASSERT_TRUE(
        layer.AddDrive(CdcAccessKind::CDC_ACCESS_ASPI,
                       Listed("ABCDEFGHIJKLMNOPQRSTUVWX rev 1", CdcAccessKind::CDC_ACCESS_ASPI)));
    EXPECT_FALSE(
        layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE,
                       Listed("abcdefghijklmnopqrstuvwx rev 2", CdcAccessKind::CDC_ACCESS_DEVICE)));
    EXPECT_TRUE(
        layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE,
                       Listed("ABCDEFGHIJKLMNOPQRSTUVW", CdcAccessKind::CDC_ACCESS_DEVICE)));
    EXPECT_EQ(layer.DriveList().size(), 2u);
    EXPECT_EQ(layer.DriveList()[0].handle->kind, CdcAccessKind::CDC_ACCESS_ASPI);
}

// The unknown-drive name takes part in the duplicate rule like any other name, so only one unnamed
// drive can be listed.
TEST_F(DriveList, ASecondUnknownDriveIsRefused) {
    EXPECT_TRUE(layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE,
                               Listed(kUnknownDriveName, CdcAccessKind::CDC_ACCESS_DEVICE)));
    EXPECT_FALSE(layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE,
                                Listed(kUnknownDriveName, CdcAccessKind::CDC_ACCESS_DEVICE)));
    EXPECT_EQ(layer.DriveList().size(), 1u);
}

// Even i adds device-kind drives (0, 2, 4) and odd i adds ASPI drives (1, 3, 5). ClosePathDrives
// removes only the device ones and leaves the rest in their original order.
TEST_F(DriveList, ClosingThePathDrivesKeepsTheOthersInOrder) {
    for (int i = 0; i < 6; ++i) {
        const CdcAccessKind kind =
            i % 2 == 0 ? CdcAccessKind::CDC_ACCESS_DEVICE : CdcAccessKind::CDC_ACCESS_ASPI;
        ASSERT_TRUE(layer.AddDrive(kind, Listed("drive " + std::to_string(i), kind)));
    }
    layer.ClosePathDrives();
    ASSERT_EQ(layer.DriveList().size(), 3u);
    EXPECT_EQ(layer.DriveList()[0].name, "drive 1");
    EXPECT_EQ(layer.DriveList()[1].name, "drive 3");
    EXPECT_EQ(layer.DriveList()[2].name, "drive 5");
    // A second close with no device drives left changes nothing.
    layer.ClosePathDrives();
    EXPECT_EQ(layer.DriveList().size(), 3u);
}

// The record arrives with no handle. AddDrive creates one and stamps it with the kind it was
// given.
TEST_F(DriveList, AddDriveGivesTheRecordItsKind) {
    CDC_CDROM_INFO info;
    info.name = "NEC     CD-ROM DRIVE:273 ";
    ASSERT_TRUE(layer.AddDrive(CdcAccessKind::CDC_ACCESS_DRIVER, std::move(info)));
    ASSERT_NE(layer.DriveList()[0].handle, nullptr);
    EXPECT_EQ(layer.DriveList()[0].handle->kind, CdcAccessKind::CDC_ACCESS_DRIVER);
}

// The layer reports itself ready even when it finds no drives at all.
TEST_F(DriveList, NoDrivesWhenThePathsAreEmpty) {
    layer.InitDriveLayer();
    EXPECT_TRUE(layer.DriveLayerReady());
    EXPECT_TRUE(layer.DriveList().empty());
}

// The "::" leaves an empty entry between the two missing nodes. Empty entries and nodes that do
// not exist add nothing to the list, unlike nodes that exist but cannot be opened.
TEST_F(DriveList, AMissingNodeIsSkipped) {
    const nerit::test::TempDir dir;
    ::setenv("NERITISO_DEVICE_PATHS", (dir.File("sr0") + "::" + dir.File("sr1")).c_str(), 1);
    layer.OpenPathDrives();
    EXPECT_TRUE(layer.DriveList().empty());
}

// A node that opens but does not answer SG_IO (a character device that is no drive) is named
// as unknown, and the second such node is refused as a duplicate.
TEST_F(DriveList, NodesWithoutInquiryAreUnknownAndListedOnce) {
    ::setenv("NERITISO_DEVICE_PATHS", "/dev/null:/dev/zero", 1);
    // /dev/null is listed as a usable device drive named unknown. /dev/zero gets the same name and
    // is dropped as its duplicate.
    layer.OpenPathDrives();
    ASSERT_EQ(layer.DriveList().size(), 1u);
    const CDC_CDROM_INFO& drive = layer.DriveList()[0];
    EXPECT_EQ(drive.name, kUnknownDriveName);
    EXPECT_EQ(drive.path, "/dev/null");
    EXPECT_TRUE(drive.Usable());
    EXPECT_EQ(drive.handle->kind, CdcAccessKind::CDC_ACCESS_DEVICE);
    // The node's record has the device kind, so closing the path drives removes it.
    layer.ClosePathDrives();
    EXPECT_TRUE(layer.DriveList().empty());
}

// Two empty files with mode 0 stand in for nodes that exist but refuse an open.
TEST_F(DriveList, ANodeWithoutAccessIsListedAsUnusable) {
    const nerit::test::TempDir dir;
    const std::string first = dir.Write("sr0", {});
    const std::string second = dir.Write("sr1", {});
    ASSERT_EQ(::chmod(first.c_str(), 0), 0);
    ASSERT_EQ(::chmod(second.c_str(), 0), 0);
    // The directory itself stays searchable, so the open fails on the file's permissions rather
    // than on the path.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    ::setenv("NERITISO_DEVICE_PATHS", (first + ":" + second).c_str(), 1);
    {
        // As root every file opens; the open is made as an ordinary user instead.
        const nerit::test::OrdinaryUser user;
        // The user is switched back when the scope ends, so the rest of the test runs with the
        // original rights.
        layer.OpenPathDrives();
    }
    // Both are listed: a drive that cannot be used is never dropped as a duplicate.
    ASSERT_EQ(layer.DriveList().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CDC_CDROM_INFO& drive = layer.DriveList()[i];
        EXPECT_FALSE(drive.Usable());
        EXPECT_EQ(drive.path, i == 0 ? first : second);
        // The reason names the path and tells how to get access.
        EXPECT_EQ(drive.unusable,
                  "no access to " + drive.path +
                      ": add your user to the 'cdrom' group (sudo usermod -aG cdrom $USER, then "
                      "log in again), or install a udev rule giving you access");
    }
    // A usable drive is still listed beside them, and they go with the device path's drives.
    EXPECT_TRUE(layer.AddDrive(CdcAccessKind::CDC_ACCESS_DEVICE,
                               Listed(kUnknownDriveName, CdcAccessKind::CDC_ACCESS_DEVICE)));
    // The two unusable path records go along with the device drive that was added, which leaves
    // the list empty.
    layer.ClosePathDrives();
    EXPECT_TRUE(layer.DriveList().empty());
}

// One hundred bytes of 0xEE are not a disc state file. The emulated drive is still listed, as
// unusable, and its reason names the file. A missing device node, by contrast, is skipped.
TEST_F(DriveList, AnEmulatedDriveThatDoesNotOpenIsListedAsUnusable) {
    const nerit::test::TempDir dir;
    const std::string notADisc = dir.Write("disc", std::vector<std::uint8_t>(100, 0xEE));
    ::setenv("NERITISO_EMULATED_DRIVES", notADisc.c_str(), 1);
    layer.OpenPathDrives();
    ASSERT_EQ(layer.DriveList().size(), 1u);
    EXPECT_FALSE(layer.DriveList()[0].Usable());
    EXPECT_EQ(layer.DriveList()[0].path, notADisc);
    EXPECT_NE(layer.DriveList()[0].unusable.find(notADisc), std::string::npos);
}

// Emulated writers answer INQUIRY with their model: of two CD-R writers only the first is
// listed, beside the CD-RW writer, and each keeps the disc file it was found at.
TEST_F(DriveList, EmulatedWritersOfTheSameModelAreListedOnce) {
    // The three disc files are made with 1000 sectors each and joined with ':' in the order first,
    // rw, second.
    const nerit::test::TempDir dir;
    const std::vector<std::pair<std::string, EmulatedDiscKind>> discs = {
        {"first.disc", EmulatedDiscKind::kCdR},
        {"rw.disc", EmulatedDiscKind::kCdRw},
        {"second.disc", EmulatedDiscKind::kClosedCdR}};
    std::string paths;
    for (const auto& [name, kind] : discs) {
        EmulatedDiscRecipe recipe;
        recipe.kind = kind;
        recipe.sectors = 1000;
        std::string error;
        ASSERT_TRUE(MakeEmulatedDisc(dir.File(name), recipe, error)) << error;
        paths += (paths.empty() ? "" : ":") + dir.File(name);
    }
    ::setenv("NERITISO_EMULATED_DRIVES", paths.c_str(), 1);
    layer.OpenPathDrives();
    // second.disc answers with the same model as first.disc and is refused, so the list holds
    // exactly first and rw, in that order.
    ASSERT_EQ(layer.DriveList().size(), 2u);
    EXPECT_EQ(layer.DriveList()[0].path, dir.File("first.disc"));
    EXPECT_EQ(layer.DriveList()[1].path, dir.File("rw.disc"));
    EXPECT_NE(layer.DriveList()[0].name, layer.DriveList()[1].name);
    EXPECT_TRUE(layer.DriveList()[0].Usable() && layer.DriveList()[1].Usable());
    layer.ClosePathDrives();
    EXPECT_TRUE(layer.DriveList().empty());
}

// OpenDriveAt works without a layer. A character device is opened as a drive, and one that cannot
// answer INQUIRY is still usable under the unknown name.
TEST(OpenDriveAt, ACharacterDeviceGoesThroughSgIo) {
    const CDC_CDROM_INFO drive = OpenDriveAt("/dev/null");
    EXPECT_TRUE(drive.Usable());
    EXPECT_EQ(drive.name, kUnknownDriveName);
    EXPECT_EQ(drive.path, "/dev/null");
}

// Each record keeps the path it was asked for, and its reason says what went wrong: the system
// error for a missing file, and a fixed sentence for a directory.
TEST(OpenDriveAt, SaysWhyAPathIsNoDrive) {
    const nerit::test::TempDir dir;
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {dir.File("missing"), "cannot open " + dir.File("missing") + ": No such file or directory"},
        {dir.Path(), dir.Path() + " is neither a drive's device node nor a disc file"},
    };
    for (const Case& c : cases) {
        const CDC_CDROM_INFO drive = OpenDriveAt(c.path);
        EXPECT_FALSE(drive.Usable()) << c.path;
        EXPECT_EQ(drive.unusable, c.reason);
        EXPECT_EQ(drive.path, c.path);
    }
    const std::string notADisc = dir.Write("disc", std::vector<std::uint8_t>(100, 0xEE));
    // A regular file that is not a disc state file is also unusable. Its reason is not checked
    // here.
    EXPECT_FALSE(OpenDriveAt(notADisc).Usable());
}

}  // namespace
}  // namespace nerit::drive
