// What a conversion (ISO to BIN, to ISO, floppy to boot image) shares with whoever runs it: a
// progress sink called on the converting thread, a cancel flag read between units of work,
// and the outcome, a result code and whether the conversion completed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "core/outcome.h"

namespace nerit {

// Logical sectors moved by one unit of work of the image conversions; progress is reported
// and the cancel flag read once per unit.
inline constexpr std::uint32_t kConvertUnitSectors = 512;

enum class ConvertClose : std::uint8_t { kOk, kCancel };

// kOk with kSuccess after a complete conversion; kCancel with a failure's code, or with
// kSuccess after the user's cancel (nothing to show then). A failure may say its cause.
struct ConvertOutcome {
    ResultCode result = ResultCode::kSuccess;
    ConvertClose close = ConvertClose::kOk;
    std::string cause;

    static ConvertOutcome Completed() { return {}; }
    static ConvertOutcome Failed(ResultCode code, std::string why = {}) {
        return {code, ConvertClose::kCancel, std::move(why)};
    }
    static ConvertOutcome Cancelled() { return {ResultCode::kSuccess, ConvertClose::kCancel, {}}; }
    bool WasCancelled() const { return close == ConvertClose::kCancel && Succeeded(result); }
    friend bool operator==(const ConvertOutcome&, const ConvertOutcome&) = default;
};

// Called on the converting thread with the units of the whole job and the units done.
using ConvertProgress = std::function<void(std::uint64_t range, std::uint64_t position)>;

class ConvertJob {
  public:
    explicit ConvertJob(const std::atomic<bool>& cancel, ConvertProgress progress = nullptr)
        : cancel_(cancel), progress_(std::move(progress)) {}

    bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
    // The whole job in units: step(done, count) moves count items from item done on and
    // returns its result code. The cancel flag is read before each unit, and the progress
    // (total items as the range) reported after each.
    template <class Step>
    ConvertOutcome RunUnits(std::uint64_t total, std::uint64_t unit, const Step& step);
    // Starts the gauge over: range units, none done.
    void SetRange(std::uint64_t range);
    void SetPosition(std::uint64_t position);

  private:
    const std::atomic<bool>& cancel_;
    ConvertProgress progress_;
    std::uint64_t range_ = 0;
};

template <class Step>
ConvertOutcome ConvertJob::RunUnits(std::uint64_t total, std::uint64_t unit, const Step& step) {
    SetRange(total);
    for (std::uint64_t done = 0; done < total;) {
        if (CancelRequested()) {
            return ConvertOutcome::Cancelled();
        }
        const std::uint64_t count = std::min(unit, total - done);
        if (const ResultCode result = step(done, count); !Succeeded(result)) {
            return ConvertOutcome::Failed(result);
        }
        done += count;
        SetPosition(done);
    }
    return ConvertOutcome::Completed();
}

// Runs a worker's body: an exception of the standard library (memory exhausted, say) ends the
// conversion with kFailed instead of leaving the worker's thread.
template <class Body>
ConvertOutcome GuardedConversion(const Body& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        return ConvertOutcome::Failed(ResultCode::kFailed, ExceptionCause(error));
    }
}

}  // namespace nerit
