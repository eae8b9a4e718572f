// What an operation that can fail for reasons outside the program gives back: its result code
// and, where known, the cause in words (the path it worked on and the system's reason), which
// the CLI and the window show under the code's message.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "core/result_code.h"

namespace nerit {

struct Outcome {
    ResultCode code = ResultCode::kSuccess;
    std::string cause;  // empty when nothing more than the code is known
    // The cause is the whole text to show, in place of the code's message: where the code's
    // own words would only say less (a name clash names the entry that is there already).
    bool causeReplacesMessage = false;

    Outcome() = default;
    // A plain code converts, so code paths that know no more than that stay as they are.
    Outcome(ResultCode result) : code(result) {}  // NOLINT(google-explicit-constructor)
    Outcome(ResultCode result, std::string why) : code(result), cause(std::move(why)) {}

    bool Ok() const { return Succeeded(code); }
    // Stopped at the user's request: nothing to show.
    bool Cancelled() const { return code == ResultCode::kCancelled; }
    friend bool operator==(const Outcome& outcome, ResultCode result) {
        return outcome.code == result;
    }
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// An outcome whose message replaces its code's own.
Outcome WithOwnMessage(ResultCode code, std::string message);

// "ACTION PATH: REASON". The reason comes from the path itself where it is no plain file (a
// named pipe, a folder, ...), else it is the system's text for error.
std::string PathCause(std::string_view action, const std::string& path, int error);

// The cause of an exception caught at a layer's edge: memory exhausted, or what it says.
std::string ExceptionCause(const std::exception& error);

// Runs body, whose exceptions end it with kFailed and their cause instead of leaving the
// thread it runs on.
template <class Body>
Outcome Guarded(const Body& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        return {ResultCode::kFailed, ExceptionCause(error)};
    } catch (...) {
        return {ResultCode::kFailed, "Unexpected failure"};
    }
}

}  // namespace nerit
