/*
 * Checks that DisposalService runs queued jobs one after another in the order they were given, on
 * a thread other than the caller's. It also checks that ending the service's scope still runs
 * every job left in the queue. Drain is what the first test waits on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/disposal_service.h"

namespace nerit {
namespace {

TEST(DisposalServiceTest, RunsJobsInOrderAwayFromTheCaller) {
    DisposalService service;
    std::vector<int> order;
    std::thread::id ran;
    for (int i = 0; i < 5; ++i) {
        service.Dispose([&order, &ran, i] {
            // The sleep leaves later jobs waiting behind earlier ones, so the order check means
            // something.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            order.push_back(i);
            ran = std::this_thread::get_id();
        });
    }
    service.Drain();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(ran, std::this_thread::get_id());
}

TEST(DisposalServiceTest, EndingTheServiceRunsWhatIsStillQueued) {
    std::atomic<int> done = 0;
    {
        DisposalService service;
        for (int i = 0; i < 20; ++i) {
            service.Dispose([&done] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++done;
            });
        }
    }
    EXPECT_EQ(done, 20);
}

}  // namespace
}  // namespace nerit
