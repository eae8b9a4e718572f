#include "core/short_name.h"

#include <algorithm>

#include "platform/utf_text.h"

namespace nerit {

namespace {

constexpr std::size_t kMaxStem = 6;
constexpr std::size_t kMaxExtension = 3;
// A '.' among the first nine characters ends the base name; the ninth character otherwise.
constexpr std::size_t kScanLength = 9;
// A '.' followed by more than three characters cannot be an 8.3 extension.
constexpr std::size_t kLongExtension = 4;

}  // namespace

void ShortName::Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kMaxLength));
    std::copy_n(text.begin(), length_, text_.begin());
}

int ShortNameGroup::FirstFree() const {
    for (int digit = 0; digit < 10; ++digit) {
        if (!Has(digit)) {
            return digit;
        }
    }
    return -1;
}

ShortNameStem SplitForShortName(std::string_view longName) {
    ShortNameStem parts;
    std::size_t stop = 0;
    for (;; ++stop) {
        if (stop == longName.size()) {
            return parts;  // fits as it is
        }
        if (longName[stop] == '.') {
            if (longName.size() - stop - 1 < kLongExtension) {
                return parts;
            }
            break;
        }
        if (stop == kScanLength - 1) {
            break;
        }
    }
    parts.needsMangling = true;
    parts.stem = Utf8Prefix(longName.substr(0, stop), kMaxStem);
    const std::size_t dot = longName.find('.', stop);
    if (dot != std::string_view::npos) {
        parts.extension = Utf8Prefix(longName.substr(dot + 1), kMaxExtension);
    }
    return parts;
}

bool SplitMangled(std::string_view shortName, std::string_view& base, std::string_view& extension) {
    const std::size_t dot = shortName.find('.');
    const std::size_t digitAt = (dot == std::string_view::npos ? shortName.size() : dot);
    if (digitAt == 0) {
        return false;
    }
    base = shortName.substr(0, digitAt - 1);
    extension = dot == std::string_view::npos ? std::string_view{} : shortName.substr(dot + 1);
    return true;
}

void ReleaseShortNameDigit(const ShortName& shortName, ShortNameGroup* group) {
    const std::string_view text = shortName.View();
    if (group == nullptr || text.empty()) {
        return;
    }
    const std::size_t dot = text.find('.');
    if (dot == 0) {
        return;
    }
    const char digit = text[(dot == std::string_view::npos ? text.size() : dot) - 1];
    if (digit >= '0' && digit <= '9') {
        group->Clear(digit - '0');
    }
}

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithFolded(a, b);
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldCase(text[i]) != FoldCase(prefix[i])) {
            return false;
        }
    }
    return true;
}

int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(FoldCase(a[i]));
        const auto y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace nerit
