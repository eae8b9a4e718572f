// Reading a floppy into a boot image, with a regular file standing in for the drive: the three
// boot sizes copy whole, other sizes and devices are refused before any output exists, and a
// disk that cannot be read to its end fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/iso9660.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/temp_dir.h"
#include "writer/floppy_device.h"
#include "writer/floppy_reader.h"

namespace nerit::test {
namespace {

// stat succeeds for any kind of file, so a folder or pipe left at the path also counts as
// existing.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// A disk whose every sector differs, its first the boot sector.
Bytes Disk(std::size_t bytes) {
    // Byte i is (i / 512) * 7 + i % 251, truncated to 8 bits. Because 251 does not divide 512, the
    // pattern shifts from one sector to the next. For example, byte 0 is 0 and byte 512 is 7 + 10
    // = 17.
    Bytes disk(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        disk[i] = static_cast<std::uint8_t>((i / 512) * 7 + i % 251);
    }
    // The two-byte boot signature is written only when a whole first sector exists; the zero-byte
    // disk has no room for it.
    if (bytes >= 512) {
        disk[510] = 0x55;
        disk[511] = 0xAA;
    }
    return disk;
}

TEST(FloppyReader, TheThreeBootSizesCopyWhole) {
    for (const std::uint32_t size :
         {iso::kBootImage12MB, iso::kBootImage144MB, iso::kBootImage288MB}) {
        // Each size gets a fresh folder, so no output from an earlier size can satisfy the check.
        const TempDir dir;
        const Bytes disk = Disk(size);
        const std::string device = dir.Write("fd0", disk);
        EXPECT_EQ(RunWorker(ReadFloppyNt, device, dir.File("boot.bif")), Outcome()) << size;
        EXPECT_TRUE(ReadAll(dir.File("boot.bif")) == disk) << size;
    }
}

TEST(FloppyReader, OtherSizesAreUnknownMediaAndMakeNoFile) {
    // These are a smaller size, one sector over 1.44 MB, one byte short of it, and an empty disk;
    // none equals a boot size.
    for (const std::size_t size : {std::size_t{737280}, std::size_t{iso::kBootImage144MB} + 512,
                                   std::size_t{iso::kBootImage144MB} - 1, std::size_t{0}}) {
        const TempDir dir;
        const std::string device = dir.Write("fd0", Disk(size));
        EXPECT_EQ(RunWorker(ReadFloppyNt, device, dir.File("boot.bif")),
                  Outcome(ResultCode::kUnknownFloppyMedia))
            << size;
        // The refusal must come before the output file is created.
        EXPECT_FALSE(Exists(dir.File("boot.bif"))) << size;
    }
}

TEST(FloppyReader, WhatIsNoDiskDriveFailsBeforeAnyOutput) {
    const TempDir dir;
    // A missing path, a folder, a FIFO and a character device are each refused with kFailed, and
    // none leaves an output.
    std::filesystem::create_directory(dir.File("folder"));
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    for (const std::string& device :
         {dir.File("missing"), dir.File("folder"), dir.File("pipe"), std::string("/dev/null")}) {
        EXPECT_EQ(RunWorker(ReadFloppyNt, device, dir.File("boot.bif")),
                  Outcome(ResultCode::kFailed))
            << device;
        EXPECT_FALSE(Exists(dir.File("boot.bif"))) << device;
    }
}

TEST(FloppyReader, ADiskThatEndsBeforeItsSizeIsAReadFailure) {
    const TempDir dir;
    const std::string device = dir.Write("fd0", Disk(iso::kBootImage144MB));
    // 100 sectors of 512 bytes stay readable.
    constexpr std::uint64_t kReadable = 100 * 512;
    // The size is taken when the device opens; the disk then loses its tail.
    const Job job([&](const JobProgress& progress) {
        if (progress.done == 0) {
            // A failing ASSERT here returns only from the lambda, not from the test.
            ASSERT_EQ(::truncate(device.c_str(), kReadable), 0);
        }
    });
    EXPECT_EQ(ReadFloppyNt(device, dir.File("boot.bif"), job), Outcome(ResultCode::kReadFailed));
    const Bytes copied = ReadAll(dir.File("boot.bif"));
    // Only whole sectors from the readable part may have been written. Disk(kReadable) matches the
    // longer disk's first bytes because each byte depends only on its index.
    EXPECT_LE(copied.size(), kReadable);
    EXPECT_EQ(copied.size() % 512, 0U);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), Disk(kReadable).begin()));
}

TEST(FloppyReader, ACancelLeavesThePartCopied) {
    const TempDir dir;
    const Bytes disk = Disk(iso::kBootImage144MB);
    const std::string device = dir.Write("fd0", disk);
    // A cancelAt of 1 cancels at the first report after any progress.
    const Outcome outcome = RunWorker(ReadFloppyNt, device, dir.File("boot.bif"), 1);
    EXPECT_TRUE(outcome.Cancelled());
    const Bytes copied = ReadAll(dir.File("boot.bif"));
    EXPECT_GT(copied.size(), 0U);
    // The copy is partial: more than nothing, less than the disk, and equal to the disk's opening
    // bytes.
    EXPECT_LT(copied.size(), disk.size());
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), disk.begin()));
}

TEST(FloppyReader, AnOutputThatCannotBeCreatedOrIsTheDiskIsRefused) {
    const TempDir dir;
    const Bytes disk = Disk(iso::kBootImage144MB);
    const std::string device = dir.Write("fd0", disk);
    // The device itself as output, or a path in a folder that does not exist; both must be refused
    // the same way.
    for (const std::string& output : {device, dir.File("no/such/boot.bif")}) {
        EXPECT_EQ(RunWorker(ReadFloppyNt, device, output),
                  Outcome(ResultCode::kCannotCreateFloppyImage))
            << output;
    }
    // The disk must be untouched after the attempt to write over it.
    EXPECT_TRUE(ReadAll(device) == disk);
}

TEST(FloppyDevice, TheEnvironmentNamesTheDefaultDrive) {
    // The value is copied out now, because later setenv calls may invalidate the pointer getenv
    // returned.
    const char* before = std::getenv("NERITISO_FLOPPY");
    const std::string saved = before != nullptr ? before : "";
    ::unsetenv("NERITISO_FLOPPY");
    EXPECT_EQ(DefaultFloppyDevice(), "/dev/fd0");
    ::setenv("NERITISO_FLOPPY", "", 1);
    // An empty value falls back to the default, the same as an unset one.
    EXPECT_EQ(DefaultFloppyDevice(), "/dev/fd0");
    ::setenv("NERITISO_FLOPPY", "/dev/sdz", 1);
    EXPECT_EQ(DefaultFloppyDevice(), "/dev/sdz");
    // Restores the variable as it was, so later tests see the same environment.
    if (before != nullptr) {
        ::setenv("NERITISO_FLOPPY", saved.c_str(), 1);
    } else {
        ::unsetenv("NERITISO_FLOPPY");
    }
}

}  // namespace
}  // namespace nerit::test
