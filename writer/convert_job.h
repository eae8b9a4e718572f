// What a conversion (ISO to BIN, to ISO, floppy to boot image) shares with whoever runs it: a
// progress sink called on the converting thread, a cancel flag read between units of work,
// and the outcome, a result code and whether the conversion completed.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>

#include "core/result_code.h"

namespace nerit {

// Logical sectors moved by one unit of work of the image conversions; progress is reported
// and the cancel flag read once per unit.
inline constexpr std::uint32_t kConvertUnitSectors = 512;

enum class ConvertClose : std::uint8_t { kOk, kCancel };

// kOk with kSuccess after a complete conversion; kCancel with a failure's code, or with
// kSuccess after the user's cancel (nothing to show then).
struct ConvertOutcome {
    ResultCode result = ResultCode::kSuccess;
    ConvertClose close = ConvertClose::kOk;

    static ConvertOutcome Completed() { return {}; }
    static ConvertOutcome Failed(ResultCode code) { return {code, ConvertClose::kCancel}; }
    static ConvertOutcome Cancelled() { return {ResultCode::kSuccess, ConvertClose::kCancel}; }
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
    // Starts the gauge over: range units, none done.
    void SetRange(std::uint64_t range);
    void SetPosition(std::uint64_t position);

  private:
    const std::atomic<bool>& cancel_;
    ConvertProgress progress_;
    std::uint64_t range_ = 0;
};

// Runs a worker's body: an exception of the standard library (memory exhausted, say) ends the
// conversion with kFailed instead of leaving the worker's thread.
template <class Body>
ConvertOutcome GuardedConversion(const Body& body) noexcept {
    try {
        return body();
    } catch (const std::exception&) {
        return ConvertOutcome::Failed(ResultCode::kFailed);
    }
}

}  // namespace nerit
