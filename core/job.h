// A piece of long work (a save, an extraction, a conversion, a drive's read or burn) as its
// worker sees it: a cancel token to read between units of work and a sink for its progress.
// Workers give back an Outcome, kCancelled when the token stopped them, and catch exceptions
// at their edge (Guarded), so none reaches the thread that runs them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/cancel_token.h"
#include "core/job_progress.h"
#include "core/outcome.h"

namespace nerit {

class Job {
  public:
    // Nobody can cancel it and nobody watches it.
    Job() = default;
    // The token must outlive the work.
    explicit Job(const CancelToken& cancel, ProgressSink progress = {})
        : cancel_(&cancel), progress_(std::move(progress)) {}
    explicit Job(ProgressSink progress) : progress_(std::move(progress)) {}

    bool CancelRequested() const { return cancel_ != nullptr && cancel_->Requested(); }
    void Report(const JobProgress& progress) const {
        if (progress_) {
            progress_(progress);
        }
    }

    // The whole job in units: step(done, count) moves count items from item done on and
    // returns its result code. The token is read before each unit and the progress (total
    // items as the units) reported before the first and after each.
    template <class Step>
    Outcome RunUnits(std::uint64_t total, std::uint64_t unit, const Step& step) const;

  private:
    const CancelToken* cancel_ = nullptr;
    ProgressSink progress_;
};

template <class Step>
Outcome Job::RunUnits(std::uint64_t total, std::uint64_t unit, const Step& step) const {
    Report({JobProgress::Kind::kUnits, 0, total});
    for (std::uint64_t done = 0; done < total;) {
        if (CancelRequested()) {
            return ResultCode::kCancelled;
        }
        const std::uint64_t count = std::min(unit, total - done);
        if (const ResultCode result = step(done, count); !Succeeded(result)) {
            return result;
        }
        done += count;
        Report({JobProgress::Kind::kUnits, done, total});
    }
    return ResultCode::kSuccess;
}

}  // namespace nerit
