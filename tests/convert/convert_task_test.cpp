// Conversions on a thread of their own: progress arrives on that thread, and a cancel from
// another thread stops the work after the unit in hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "core/iso9660.h"
#include "core/job_task.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/temp_dir.h"
#include "writer/convert_unit.h"
#include "writer/iso_to_bin.h"

namespace nerit::test {
namespace {

// One progress report, together with the thread that delivered it.
struct Report {
    std::thread::id thread;
    std::uint64_t total;
    std::uint64_t done;
};

// Reports gathered from the converting thread.
class ReportLog {
  public:
    // The lock is needed because Add runs on the converting thread while the test thread may read.
    void Add(const JobProgress& progress) {
        const std::lock_guard lock(mutex_);
        reports_.push_back({std::this_thread::get_id(), progress.total, progress.done});
    }
    // Returns a copy taken under the lock, so the caller can read it without holding the mutex.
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
    // The sink captures its own copy of this pointer, so the log lives as long as the callback
    // does.
    const auto log = std::make_shared<ReportLog>();
    JobTask task([&](const Job& job) { return ConvertIsoToBin(source, destination, job); },
                 [log](const JobProgress& progress) { log->Add(progress); });
    EXPECT_EQ(task.Wait(), Outcome());
    const std::vector<Report> reports = log->Reports();
    ASSERT_FALSE(reports.empty());
    for (const Report& report : reports) {
        // Every report must come from a thread other than the test's own.
        EXPECT_NE(report.thread, std::this_thread::get_id());
        EXPECT_EQ(report.total, 1200U);
    }
    // Progress opens at zero before any work and closes at the full total.
    EXPECT_EQ(reports.front().done, 0U);
    EXPECT_EQ(reports.back().done, 1200U);
}

TEST(ConvertTask, ACancelFromAnotherThreadStopsAfterTheUnitInHand) {
    const TempDir dir;
    const std::string source = dir.Write("a.iso", VolumeImage(4 * kConvertUnitSectors));
    const std::string destination = dir.File("a.bin");
    // The first unit's report holds the worker until the cancel is in.
    const auto reached = std::make_shared<std::promise<void>>();
    // reached tells the test that the worker is parked; go releases the worker once the cancel has
    // been made.
    const auto go = std::make_shared<std::promise<void>>();
    const auto log = std::make_shared<ReportLog>();
    JobTask task([&](const Job& job) { return ConvertIsoToBin(source, destination, job); },
                 [=, released = go->get_future().share()](const JobProgress& progress) {
                     log->Add(progress);
                     // Only the report that follows the first unit blocks, which pins the worker
                     // at a known point.
                     if (progress.done == kConvertUnitSectors) {
                         reached->set_value();
                         released.wait();
                     }
                 });
    // The order matters: wait until the worker is parked, cancel, then release it. If go were set
    // before Cancel, the worker could go on into the second unit.
    reached->get_future().wait();
    task.Cancel();
    go->set_value();
    EXPECT_EQ(task.Wait(), Outcome(ResultCode::kCancelled));
    // No report arrives after the cancel, so the last one still shows the first unit.
    EXPECT_EQ(log->Reports().back().done, kConvertUnitSectors);
    struct stat status {};
    ASSERT_EQ(::stat(destination.c_str(), &status), 0);
    // The file holds exactly one unit: kConvertUnitSectors times kRawSectorSize bytes.
    EXPECT_EQ(static_cast<std::uint64_t>(status.st_size),
              std::uint64_t{kConvertUnitSectors} * iso::kRawSectorSize);
}

}  // namespace
}  // namespace nerit::test
