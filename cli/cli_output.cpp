/*
 * Implements the command line's output helpers. BufferedOut gathers text and numbers in a string
 * and writes it out once it reaches 64 KiB, on Flush, or when it is destroyed. Names are escaped
 * byte by byte, and failures are printed to stderr with their code returned as the exit status.
 */
#include "cli/cli_output.h"

#include <algorithm>
#include <charconv>

namespace nerit::cli {

namespace {

constexpr std::size_t kBlock = 1U << 16U;

}  // namespace

BufferedOut& BufferedOut::operator<<(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= kBlock) {
        Flush();
    }
    return *this;
}

BufferedOut& BufferedOut::operator<<(std::uint64_t number) {
    // 24 bytes hold any 64-bit number in decimal, which has at most 20 digits.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
}

void BufferedOut::Flush() {
    std::fwrite(pending_.data(), 1, pending_.size(), stream_);
    std::fflush(stream_);
    pending_.clear();
}

void AppendEscapedName(std::string& out, std::string_view name, bool escapeSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto needsEscape = [escapeSlash](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '\\' || (escapeSlash && c == '/');
    };
    for (auto it = name.begin(); it != name.end();) {
        // Runs of bytes that need no escape are copied in one append; a byte 0x0A, for example,
        // becomes the four characters \x0A.
        const auto plain = std::find_if(it, name.end(), needsEscape);
        out.append(it, plain);
        if (plain == name.end()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(*plain);
        out += "\\x";
        out += kHex[byte >> 4U];
        out += kHex[byte & 0x0FU];
        it = plain + 1;
    }
}

std::string EscapeName(std::string_view name, bool escapeSlash) {
    std::string escaped;
    escaped.reserve(name.size());
    AppendEscapedName(escaped, name, escapeSlash);
    return escaped;
}

void PrintFailure(std::string_view message, std::string_view cause) {
    if (!message.empty()) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    }
    // A cause may hold several lines; each is made safe for one line of its own.
    for (std::size_t from = 0; from < cause.size();) {
        // find gives npos on the last line, which is clamped to the end. A trailing newline ends
        // the loop without an empty line, and an empty cause prints nothing.
        const std::size_t end = std::min(cause.find('\n', from), cause.size());
        std::fprintf(stderr, "%s\n", EscapeName(cause.substr(from, end - from), false).c_str());
        from = end + 1;
    }
}

int ReportFailure(const Outcome& outcome) {
    std::string message;
    // When the cause replaces the message, message stays empty and PrintFailure prints the cause
    // alone.
    if (!outcome.causeReplacesMessage) {
        message = ResultMessage(outcome.code);
        if (message.empty()) {
            message = std::to_string(CodeNumber(outcome.code));
        }
    }
    PrintFailure(message, outcome.cause);
    return static_cast<int>(CodeNumber(outcome.code));
}

}  // namespace nerit::cli
