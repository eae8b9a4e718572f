// Conversions on a thread of their own: progress arrives on that thread, and a cancel from
// another thread stops the work after the unit in hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/iso9660.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/temp_dir.h"
#include "writer/convert_task.h"
#include "writer/iso_to_bin.h"

namespace nerit::test {
namespace {

struct Report {
    std::thread::id thread;
    std::uint64_t range;
    std::uint64_t position;
};

// Reports gathered from the converting thread.
class ReportLog {
  public:
    void Add(std::uint64_t range, std::uint64_t position) {
        const std::lock_guard lock(mutex_);
        reports_.push_back({std::this_thread::get_id(), range, position});
    }
    std::vector<Report> Reports() {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

  private:
    std::mutex mutex_;
    std::vector<Report> reports_;
};

TEST(ConvertTask, ProgressReachesTheSinkOnTheConvertingThread) {
    const TempDir dir;
    const std::string source = dir.Write("a.iso", VolumeImage(1200));
    const std::string destination = dir.File("a.bin");
    const auto log = std::make_shared<ReportLog>();
    ConvertTask task(
        [&](ConvertJob& job) { return ConvertIsoToBin(source, destination, job); },
        [log](std::uint64_t range, std::uint64_t position) { log->Add(range, position); });
    EXPECT_EQ(task.Wait(), ConvertOutcome::Completed());
    const std::vector<Report> reports = log->Reports();
    ASSERT_FALSE(reports.empty());
    for (const Report& report : reports) {
        EXPECT_NE(report.thread, std::this_thread::get_id());
        EXPECT_EQ(report.range, 1200U);
    }
    EXPECT_EQ(reports.front().position, 0U);
    EXPECT_EQ(reports.back().position, 1200U);
}

TEST(ConvertTask, ACancelFromAnotherThreadStopsAfterTheUnitInHand) {
    const TempDir dir;
    const std::string source = dir.Write("a.iso", VolumeImage(4 * kConvertUnitSectors));
    const std::string destination = dir.File("a.bin");
    // The first unit's report holds the worker until the cancel is in.
    const auto reached = std::make_shared<std::promise<void>>();
    const auto go = std::make_shared<std::promise<void>>();
    const auto log = std::make_shared<ReportLog>();
    ConvertTask task(
        [&](ConvertJob& job) { return ConvertIsoToBin(source, destination, job); },
        [=, released = go->get_future().share()](std::uint64_t range, std::uint64_t position) {
            log->Add(range, position);
            if (position == kConvertUnitSectors) {
                reached->set_value();
                released.wait();
            }
        });
    reached->get_future().wait();
    task.Cancel();
    go->set_value();
    EXPECT_TRUE(task.Wait().WasCancelled());
    EXPECT_EQ(log->Reports().back().position, kConvertUnitSectors);
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(status.st_size),
              std::uint64_t{kConvertUnitSectors} * iso::kRawSectorSize);
}

TEST(ConvertTask, WaitForGivesTheOutcomeOnlyOnceTheWorkEnded) {
    const auto go = std::make_shared<std::promise<void>>();
    ConvertTask task(
        [released = go->get_future().share()](ConvertJob&) {
            released.wait();
            return ConvertOutcome::Failed(ResultCode::kReadFailed);
        },
        nullptr);
    EXPECT_FALSE(task.WaitFor(std::chrono::milliseconds(1)).has_value());
    go->set_value();
    EXPECT_EQ(task.Wait(), ConvertOutcome::Failed(ResultCode::kReadFailed));
    EXPECT_EQ(task.WaitFor(std::chrono::milliseconds(0)),
              ConvertOutcome::Failed(ResultCode::kReadFailed));
}

}  // namespace
}  // namespace nerit::test
