/*
 * Tests CopyFileRange against real files in a temporary directory: the byte count it returns, the
 * bytes it lands in the target and the target bytes it must leave alone. Sources and targets are
 * filled from Pattern, so a copy that lands at the wrong offset shows up as a mismatch. ReadBack
 * checks results through ReadAt, so the checks do not depend on the descriptor's position. The
 * failure test runs in a forked child, because the file size limit and the ignored SIGXFSZ would
 * otherwise stay in force for the rest of the test process; the child reports its two checks
 * through bits of its exit status.
 */
#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

#include "platform/plain_file.h"
#include "platform/unique_fd.h"
#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// No run of it repeats at any shift a copy could slip by.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    // A 32-bit linear congruential generator whose unsigned arithmetic wraps modulo 2^32; only its
    // top byte is kept, since the low bits of such a generator repeat with short periods.
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(state >> 24U);
    }
    return bytes;
}

UniqueFd OpenFile(const std::string& path, int flags) {
    // The 0644 mode matters only when flags include O_CREAT.
    return UniqueFd(::open(path.c_str(), flags, 0644));
}

Bytes ReadBack(int descriptor, std::uint64_t offset, std::size_t length) {
    Bytes bytes(length);
    // The vector shrinks to what ReadAt returned, so asking for one byte more than expected makes
    // a target that grew past its expected size compare unequal.
    bytes.resize(ReadAt(descriptor, offset, bytes.data(), length));
    return bytes;
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20U;

struct CopyCase {
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t length;
};

// Page-aligned copies go to the kernel's copy; the others through a larger pipe, in
// several fills and a short last one, into a target that already holds data around them.
TEST(FileCopy, CopiesAtAnyOffsetsAndLeavesTheRestOfTheTarget) {
    const test::TempDir dir;
    const Bytes source = Pattern(4 * kMiB);
    const UniqueFd from = OpenFile(dir.Write("source", source), O_RDONLY);
    // The offsets differ in whether each is a multiple of 4096, and the lengths run past MiB or 64
    // KiB boundaries by 777 or 1 byte, or are tiny (100), so the copy ends on a short piece.
    for (const CopyCase& copy : {CopyCase{0, 0, 3 * kMiB + 777}, CopyCase{2048, 0, 3 * kMiB},
                                 CopyCase{4096, 2048, 2 * kMiB + 1},
                                 CopyCase{2048, 6144, 64 * 1024 + 1}, CopyCase{1, 3, 100}}) {
        SCOPED_TRACE(testing::Message() << copy.from << " -> " << copy.to << ", " << copy.length);
        // The target extends 5000 bytes past the copied range, so bytes after it must survive too;
        // for {1, 3, 100} that is 5103 bytes, of which bytes 3..102 are replaced.
        const Bytes before = Pattern(copy.to + copy.length + 5000);
        // Reversed, so the target's bytes do not line up with the source's, and a range left
        // uncopied cannot pass by accident.
        const std::string path = dir.Write("target", Bytes(before.rbegin(), before.rend()));
        const UniqueFd to = OpenFile(path, O_RDWR);
        ASSERT_EQ(CopyFileRange(from.Get(), copy.from, to.Get(), copy.to, copy.length),
                  copy.length);
        Bytes expected(before.rbegin(), before.rend());
        std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(copy.from), copy.length,
                    expected.begin() + static_cast<std::ptrdiff_t>(copy.to));
        EXPECT_TRUE(ReadBack(to.Get(), 0, expected.size() + 1) == expected);
    }
}

TEST(FileCopy, StopsWhereTheSourceEnds) {
    const test::TempDir dir;
    const Bytes source = Pattern(3 * kMiB);
    const UniqueFd from = OpenFile(dir.Write("source", source), O_RDONLY);
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{2048}}) {
        const UniqueFd to = OpenFile(dir.File("target"), O_RDWR | O_CREAT | O_TRUNC);
        errno = 0;
        // A 4 MiB request on a 3 MiB source must return only what lies past the offset, for 2048
        // that is 3145728 - 2048 = 3143680.
        EXPECT_EQ(CopyFileRange(from.Get(), offset, to.Get(), 0, 4 * kMiB), source.size() - offset);
        // Running out of source is not an error, so errno, cleared before the call, must still be
        // 0.
        EXPECT_EQ(errno, 0);
    }
}

// A write that fails part-way (here at the file size limit, a little before the copy's end)
// ends the copy with its errno; the thread's next copy does not see what the failed one left
// behind.
TEST(FileCopy, AFailedWriteEndsTheCopyAndTheNextStartsClean) {
    const test::TempDir dir;
    const Bytes source = Pattern(4 * kMiB);
    const UniqueFd from = OpenFile(dir.Write("source", source), O_RDONLY);
    const std::string full = dir.File("full");
    const std::string next = dir.File("next");
    const pid_t child = ::fork();
    if (child == 0) {
        // By default, exceeding RLIMIT_FSIZE delivers SIGXFSZ and kills the process; ignored, the
        // write fails with EFBIG instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // 1.5 MiB = 1572864 bytes, set as both the soft and the hard limit.
        constexpr std::uint64_t kLimit = 3 * kMiB / 2;
        const rlimit cap{kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &cap);
        const UniqueFd failing = OpenFile(full, O_RDWR | O_CREAT | O_TRUNC);
        errno = 0;
        // It asks for 3000 bytes past the limit, so the copy must stop at exactly 1572864 bytes
        // and leave EFBIG in errno.
        const std::uint64_t copied =
            CopyFileRange(from.Get(), 2048, failing.Get(), 0, kLimit + 3000);
        const bool stopped = copied == kLimit && errno == EFBIG;
        const UniqueFd clean = OpenFile(next, O_RDWR | O_CREAT | O_TRUNC);
        // A 1 MiB copy stays under the limit on the same thread, so it fails only if the failed
        // copy left state behind. Bit 1 of the exit code flags the first check and bit 2 this one;
        // _exit skips the test framework's exit handlers inherited from the parent.
        const bool copiedNext = CopyFileRange(from.Get(), 2048, clean.Get(), 0, kMiB) == kMiB;
        ::_exit((stopped ? 0 : 1) | (copiedNext ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the failed copy did not stop at the limit";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the next copy failed";
    // The parent checks the child's second file after the child has exited, again reading one byte
    // extra to catch a longer file.
    const UniqueFd written = OpenFile(next, O_RDONLY);
    EXPECT_TRUE(ReadBack(written.Get(), 0, kMiB + 1) ==
                Bytes(source.begin() + 2048, source.begin() + 2048 + kMiB));
}

}  // namespace
}  // namespace nerit
