#include "cli/cli_output.h"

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
    return *this << std::string_view(std::to_string(number));
}

void BufferedOut::Flush() {
    std::fwrite(pending_.data(), 1, pending_.size(), stream_);
    std::fflush(stream_);
    pending_.clear();
}

std::string EscapeName(std::string_view name, bool escapeSlash) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || (escapeSlash && c == '/')) {
            escaped += "\\x";
            escaped += kHex[byte >> 4U];
            escaped += kHex[byte & 0x0FU];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

int ReportFailure(ResultCode code) {
    const std::string message = ResultMessage(code);
    std::fprintf(stderr, "%s\n",
                 message.empty() ? std::to_string(CodeNumber(code)).c_str() : message.c_str());
    return static_cast<int>(CodeNumber(code));
}

}  // namespace nerit::cli
