/*
 * Tests the FileOpen family of calls: which mode strings open a file, where each mode starts and
 * what it allows, how FileSeek handles its three origins and bad ones, and that ReadAt and WriteAt
 * leave the position alone. Each test makes its files in a fresh TempDir through MakeFile. Results
 * are checked from outside through Contents, which reads the file with std::ifstream, so the
 * checks do not rely on the code under test. FileHandle compares with nullptr and dereferences to
 * the object that the other calls take.
 */
#include "platform/plain_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads raw bytes, with no newline translation; a file that cannot be opened gives an empty
    // string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MakeFile(const test::TempDir& dir, std::string_view text) {
    // Always writes the name "file", so a second call in the same directory would overwrite the
    // first.
    return dir.Write("file", {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(PlainFileTest, WbCreatesOrTruncates) {
    const test::TempDir dir;
    const std::string fresh = dir.File("fresh");
    FileHandle created = FileOpen(fresh, "wb");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(FileWrite("xyz", 1, 3, *created), 3U);
    FileClose(created);
    // FileClose resets the handle it is given, not only the file behind it.
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(Contents(fresh), "xyz");

    const std::string existing = MakeFile(dir, "0123456789");
    FileHandle truncated = FileOpen(existing, "wb");
    ASSERT_NE(truncated, nullptr);
    // Opening the 10-byte file with "wb" leaves it at length 0.
    EXPECT_EQ(truncated->Length(), 0U);
}

TEST(PlainFileTest, ReadWriteModesStartAtZeroAndOverwrite) {
    // "a+" is expected to behave like "rb+" here: it starts at 0 and overwrites in place rather
    // than writing at the end.
    for (const char* mode : {"rb+", "a+"}) {
        SCOPED_TRACE(mode);
        const test::TempDir dir;
        const std::string path = MakeFile(dir, "ABCDEF");
        FileHandle file = FileOpen(path, mode);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(FileTell(*file), 0U);
        EXPECT_EQ(FileWrite("xy", 1, 2, *file), 2U);
        char next = 0;
        // The read right after the write, with no seek between them, starts at position 2 and so
        // gets 'C'.
        EXPECT_EQ(FileRead(&next, 1, 1, *file), 1U);
        EXPECT_EQ(next, 'C');
        FileClose(file);
        EXPECT_EQ(Contents(path), "xyCDEF");
    }
}

TEST(PlainFileTest, ReadOnlyModeReadsButDoesNotWrite) {
    const test::TempDir dir;
    const std::string path = MakeFile(dir, "ABCDEF");
    FileHandle file = FileOpen(path, "rb");
    ASSERT_NE(file, nullptr);
    // The refused write returns 0 and does not move the position, since the read below still
    // starts at 'A'.
    EXPECT_EQ(FileWrite("xy", 1, 2, *file), 0U);
    char bytes[6] = {};
    // The count is in bytes, not elements: 3 elements of 2 bytes give 6.
    EXPECT_EQ(FileRead(bytes, 2, 3, *file), 6U);
    EXPECT_EQ(std::string(bytes, 6), "ABCDEF");
}

TEST(PlainFileTest, UnknownModesAndMissingFilesFail) {
    const test::TempDir dir;
    const std::string existing = MakeFile(dir, "ABCDEF");
    // Only "rb", "rb+", "a+" and "wb" open files; near misses such as "r+b" or "RB" fail on both
    // existing and missing paths.
    for (const char* mode : {"", "r", "w", "wb+", "ab", "RB", "rb+x", "r+b"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(FileOpen(existing, mode), nullptr);
        EXPECT_EQ(FileOpen(dir.File("never"), mode), nullptr);
    }
    // These modes never create, so a missing file fails; "wb" is absent because it creates.
    for (const char* mode : {"rb", "rb+", "a+"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(FileOpen(dir.File("missing"), mode), nullptr);
    }
    // A failed open must not leave a file behind, nor alter an existing one.
    EXPECT_FALSE(std::filesystem::exists(dir.File("never")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    EXPECT_EQ(Contents(existing), "ABCDEF");
}

TEST(PlainFileTest, SeekOrigins) {
    const test::TempDir dir;
    FileHandle file = FileOpen(MakeFile(dir, "0123456789"), "rb");
    ASSERT_NE(file, nullptr);
    struct Step {
        std::int64_t offset;
        int origin;
        int result;
        std::uint64_t position;
    };
    // Seeking past the end (to 15) succeeds, while an unknown origin (3 or -1) returns 1 and keeps
    // the position, so the next step still reads 15.
    const Step steps[] = {
        {4, kSeekFromStart, 0, 4},
        {3, kSeekFromCurrent, 0, 7},
        {-2, kSeekFromCurrent, 0, 5},
        {-3, kSeekFromEnd, 0, 7},
        {0, kSeekFromEnd, 0, 10},
        {5, kSeekFromEnd, 0, 15},
        {1, 3, 1, 15},
        {1, -1, 1, 15},
        {0, kSeekFromStart, 0, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.offset << " from " << step.origin);
        EXPECT_EQ(FileSeek(*file, step.offset, step.origin), step.result);
        EXPECT_EQ(FileTell(*file), step.position);
    }
}

TEST(PlainFileTest, ReadsStopAtTheEnd) {
    const test::TempDir dir;
    FileHandle file = FileOpen(MakeFile(dir, "0123456789"), "rb");
    ASSERT_NE(file, nullptr);
    char bytes[8] = {};
    ASSERT_EQ(FileSeek(*file, 6, kSeekFromStart), 0);
    // Asking for 8 bytes with 4 left returns those 4 and stops at the end, position 10.
    EXPECT_EQ(FileRead(bytes, 4, 2, *file), 4U);
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_EQ(FileTell(*file), 10U);
    EXPECT_EQ(FileRead(bytes, 1, 8, *file), 0U);
    // Seeking past the end is allowed; reading there returns 0 and leaves the position at 100.
    ASSERT_EQ(FileSeek(*file, 100, kSeekFromStart), 0);
    EXPECT_EQ(FileRead(bytes, 1, 8, *file), 0U);
    EXPECT_EQ(FileTell(*file), 100U);
}

TEST(PlainFileTest, PositionedTransfersLeaveThePositionAlone) {
    const test::TempDir dir;
    const std::string path = MakeFile(dir, "0123456789");
    FileHandle file = FileOpen(path, "rb+");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(FileSeek(*file, 3, kSeekFromStart), 0);
    // Writing at 12 in a 10-byte file fills bytes 10 and 11 with zeros, so reading 4 bytes from 9
    // gives '9', 0, 0, 'a' and the length becomes 14.
    EXPECT_EQ(WriteAt(*file, 12, "ab", 2), 2U);
    char bytes[4] = {};
    EXPECT_EQ(ReadAt(*file, 9, bytes, 4), 4U);
    EXPECT_EQ(std::string(bytes, 4), std::string("9\0\0a", 4));
    // Both positioned calls leave the position where the seek put it, at 3.
    EXPECT_EQ(FileTell(*file), 3U);
    EXPECT_EQ(file->Length(), 14U);
}

}  // namespace
}  // namespace nerit
