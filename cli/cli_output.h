// Output helpers of neritiso-cli: buffered writing to stdout, names made safe for one-line
// output, and how a failed operation is reported.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace nerit::cli {

// Collects output and writes it to a stream in large blocks.
class BufferedOut {
  public:
    explicit BufferedOut(std::FILE* stream) : stream_(stream) {}
    ~BufferedOut() { Flush(); }
    BufferedOut(const BufferedOut&) = delete;
    BufferedOut& operator=(const BufferedOut&) = delete;

    BufferedOut& operator<<(std::string_view text);
    BufferedOut& operator<<(std::uint64_t number);
    void Flush();

  private:
    std::FILE* stream_;
    std::string pending_;
};

// Bytes below 0x20, 0x7F and '\' become \xHH; so does '/' when escapeSlash is set.
std::string EscapeName(std::string_view name, bool escapeSlash = true);
void AppendEscapedName(std::string& out, std::string_view name, bool escapeSlash = true);

// The message (none when empty) on stderr, then the cause, each of its lines made safe for one
// line of its own.
void PrintFailure(std::string_view message, std::string_view cause);
// Writes the code's message (or its number when it has none) to stderr, the cause on a line of
// its own under it (or alone, when it replaces the message), and returns the code as the exit
// status.
int ReportFailure(const Outcome& outcome);

}  // namespace nerit::cli
