#include "platform/background_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nerit {
namespace {

// A pipe cannot be flushed: fdatasync fails on it with EINVAL, which shows whether a flush ran.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    int ends[2] = {-1, -1};
};

TEST(BackgroundSync, AFailedFlushIsReportedByFinish) {
    const Pipe pipe;
    BackgroundSync sync(pipe.ends[1]);
    sync.Request();
    EXPECT_EQ(sync.Finish(), EINVAL);
    // Asked again, as the destructor does, it still says so.
    EXPECT_EQ(sync.Finish(), EINVAL);
}

TEST(BackgroundSync, NothingIsFlushedUnlessRequested) {
    const Pipe pipe;
    BackgroundSync sync(pipe.ends[1]);
    EXPECT_EQ(sync.Finish(), 0);
}

TEST(BackgroundSync, FlushesAFileWrittenWhileItWorks) {
    const test::TempDir dir;
    const std::string path = dir.File("written");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    {
        BackgroundSync sync(file);
        const std::vector<char> block(1 << 16, 'x');
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(::write(file, block.data(), block.size()),
                      static_cast<ssize_t>(block.size()));
            sync.Request();
        }
        EXPECT_EQ(sync.Finish(), 0);
    }
    EXPECT_EQ(::lseek(file, 0, SEEK_END), 64 << 16);
    ::close(file);
}

}  // namespace
}  // namespace nerit
