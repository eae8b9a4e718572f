// The job contract that saves, extraction and conversions share: the cancel token read between
// units of work (also when a signal handler set it), the progress reported around them, the
// outcome with its code, cause and cancel, and exceptions caught at the edge of a job's thread.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "core/job.h"
#include "core/job_task.h"

namespace nerit {
namespace {

using Unit = std::pair<std::uint64_t, std::uint64_t>;  // (first item, items)

TEST(Job, RunUnitsReadsTheTokenBeforeEachUnitAndReportsAfterIt) {
    // cancelIn and failIn count steps from 1, matching steps.size() once the step is recorded;
    // reported holds every done value the sink saw, starting with 0 before any unit.
    struct Case {
        const char* label;
        std::uint64_t total;
        std::optional<std::size_t> cancelIn;  // the step that cancels (0: before the first)
        std::optional<std::size_t> failIn;    // the step that fails
        Outcome expected;
        std::vector<Unit> steps;
        std::vector<std::uint64_t> reported;
    };
    // With units of 4, a total of 10 splits into 4, 4 and 2. The token is read before each unit,
    // so a cancel during a unit lets that unit finish and report, and only the next unit is
    // refused. A cancel during the last unit meets no later check, so the job succeeds. A failing
    // unit ends the job with its code and no report after it, and that code wins over a cancel in
    // the same unit.
    const Case cases[] = {
        {"all units, the last one short",
         10,
         std::nullopt,
         std::nullopt,
         {},
         {{0, 4}, {4, 4}, {8, 2}},
         {0, 4, 8, 10}},
        {"nothing to do", 0, std::nullopt, std::nullopt, {}, {}, {0}},
        {"cancelled before it starts", 10, 0, std::nullopt, ResultCode::kCancelled, {}, {0}},
        {"cancelled during a unit, which is finished",
         10,
         2,
         std::nullopt,
         ResultCode::kCancelled,
         {{0, 4}, {4, 4}},
         {0, 4, 8}},
        {"cancelled during the last unit: the work is whole",
         10,
         3,
         std::nullopt,
         {},
         {{0, 4}, {4, 4}, {8, 2}},
         {0, 4, 8, 10}},
        {"a failing unit ends it with its code",
         10,
         std::nullopt,
         2,
         ResultCode::kReadFailed,
         {{0, 4}, {4, 4}},
         {0, 4}},
        {"a failure wins over a cancel in the same unit",
         10,
         1,
         1,
         ResultCode::kReadFailed,
         {{0, 4}},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CancelToken cancel;
        std::vector<std::uint64_t> reported;
        const Job job(cancel, [&](const JobProgress& progress) {
            EXPECT_EQ(progress.kind, JobProgress::Kind::kUnits);
            EXPECT_EQ(progress.total, c.total);
            reported.push_back(progress.done);
        });
        // An empty optional never equals 0, so only the case with cancelIn 0 cancels before
        // RunUnits starts.
        if (c.cancelIn == 0U) {
            cancel.Cancel();
        }
        std::vector<Unit> steps;
        const Outcome outcome = job.RunUnits(c.total, 4, [&](std::uint64_t from, std::uint64_t n) {
            steps.emplace_back(from, n);
            if (c.cancelIn == steps.size()) {
                cancel.Cancel();
            }
            return c.failIn == steps.size() ? ResultCode::kReadFailed : ResultCode::kSuccess;
        });
        EXPECT_EQ(outcome, c.expected);
        // Cancelled() must be true exactly when the code is kCancelled.
        EXPECT_EQ(outcome.Cancelled(), c.expected.code == ResultCode::kCancelled);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(reported, c.reported);
    }
}

// A default Job has no token to read and no sink to call, so Report does nothing and RunUnits
// moves all 5 items as 2, 2 and 1.
TEST(Job, WithoutATokenOrASinkItRunsToTheEnd) {
    const Job job;
    EXPECT_FALSE(job.CancelRequested());
    job.Report({JobProgress::Kind::kUnits, 1, 2});
    std::uint64_t moved = 0;
    EXPECT_EQ(job.RunUnits(5, 2,
                           [&](std::uint64_t, std::uint64_t n) {
                               moved += n;
                               return ResultCode::kSuccess;
                           }),
              Outcome());
    EXPECT_EQ(moved, 5U);
}

// The token is global because a handler set through sa_handler receives only the signal number.
CancelToken signalled;

void CancelOnSignal(int) {
    signalled.Cancel();
}

TEST(Job, ASignalHandlerCancelsThroughTheToken) {
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = CancelOnSignal;
    sigemptyset(&action.sa_mask);
    // The previous action is saved so it can be put back after the run, whatever the outcome.
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
    const Job job(signalled);
    // Units hold one item each: the signal is raised in the unit starting at 1, so the token read
    // before the unit at 2 finds it set.
    const Outcome outcome = job.RunUnits(3, 1, [](std::uint64_t from, std::uint64_t) {
        if (from == 1) {
            ::raise(SIGUSR1);  // the handler runs before raise returns
        }
        return ResultCode::kSuccess;
    });
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(outcome, Outcome(ResultCode::kCancelled));
}

// What a worker on a JobTask's thread gives, or lets out, and what the task makes of it.
TEST(JobTask, TheOutcomeKeepsItsCauseAndExceptionsEndAtTheThreadsEdge) {
    // Every task gets a sink that throws on each report, so only a worker that calls Report meets
    // it; that runtime_error then becomes the same kFailed outcome as one thrown by the worker
    // itself.
    struct Case {
        const char* label;
        JobTask::Worker worker;
        Outcome expected;
    };
    // A std::exception adds its what() after "Unexpected failure", bad_alloc becomes "Out of
    // memory", and anything else gives the bare "Unexpected failure".
    const Case cases[] = {
        {"completed", [](const Job&) { return Outcome(); }, {}},
        {"failed with its cause",
         [](const Job&) { return Outcome(ResultCode::kReadFailed, "Can't read /x: gone"); },
         {ResultCode::kReadFailed, "Can't read /x: gone"}},
        {"an exception of the library",
         [](const Job&) -> Outcome { throw std::runtime_error("disk on fire"); },
         {ResultCode::kFailed, "Unexpected failure: disk on fire"}},
        {"memory exhausted",
         [](const Job&) -> Outcome { throw std::bad_alloc(); },
         {ResultCode::kFailed, "Out of memory"}},
        {"something else thrown",
         [](const Job&) -> Outcome { throw 42; },
         {ResultCode::kFailed, "Unexpected failure"}},
        {"a sink that throws",
         [](const Job& job) {
             job.Report({});
             return Outcome();
         },
         {ResultCode::kFailed, "Unexpected failure: sink"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<int> ended = 0;
        std::optional<Outcome> outcome;
        {
            JobTask task(
                c.worker, [](const JobProgress&) { throw std::runtime_error("sink"); },
                [&ended] { ++ended; });
            outcome = task.Wait();
        }
        EXPECT_EQ(outcome, c.expected);
        EXPECT_EQ(ended.load(), 1) << "ended is called once the outcome is in";
    }
}

TEST(JobTask, CancelReachesTheWorkersToken) {
    // A shared_ptr holds the promise so that the worker's copy keeps it alive on the task's
    // thread.
    const auto started = std::make_shared<std::promise<void>>();
    JobTask task(
        [started](const Job& job) -> Outcome {
            started->set_value();
            while (!job.CancelRequested()) {
                std::this_thread::yield();
            }
            // The worker picks its own outcome; the test checks only that a cancelled result is
            // not Ok.
            return ResultCode::kCancelled;
        },
        nullptr);
    // Waiting until the worker has started makes the cancel arrive while it polls the token, not
    // before it runs.
    started->get_future().wait();
    task.Cancel();
    const Outcome outcome = task.Wait();
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_FALSE(outcome.Ok());
}

TEST(JobTask, WaitForGivesTheOutcomeOnlyOnceTheWorkEnded) {
    const auto go = std::make_shared<std::promise<void>>();
    // The worker blocks on the shared future until the test releases it; a shared_future can be
    // copied along with the lambda.
    JobTask task(
        [released = go->get_future().share()](const Job&) {
            released.wait();
            return Outcome(ResultCode::kReadFailed);
        },
        nullptr);
    // A one-millisecond wait while the worker is blocked gives no outcome.
    EXPECT_FALSE(task.WaitFor(std::chrono::milliseconds(1)).has_value());
    go->set_value();
    EXPECT_EQ(task.Wait(), Outcome(ResultCode::kReadFailed));
    // After Wait, a zero wait still returns the same outcome, so it can be read more than once.
    EXPECT_EQ(task.WaitFor(std::chrono::milliseconds(0)), Outcome(ResultCode::kReadFailed));
}

}  // namespace
}  // namespace nerit
