/*
 * Fills and splits fixed-size 8.3 names, tracks which final digits a mangled stem has used, and
 * decides whether a long name must be mangled and into which stem and extension.
 */
#include "core/short_name.h"

#include <algorithm>

#include "platform/utf_text.h"

namespace nerit {

namespace {

constexpr std::size_t kMaxStem = 6;
// A '.' among the first nine characters ends the base name; the ninth character otherwise.
constexpr std::size_t kScanLength = 9;
// A '.' followed by more than three characters cannot be an 8.3 extension.
constexpr std::size_t kLongExtension = 4;

}  // namespace

void ShortName::Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), kMaxLength));
    std::copy_n(text.begin(), length_, text_.begin());
    // find gives npos when there is no '.', which the min turns into length_: "README" gets dot_
    // 6.
    dot_ = static_cast<std::uint8_t>(std::min<std::size_t>(View().find('.'), length_));
}

bool ShortName::SplitMangled(std::string_view& base, std::string_view& extension) const {
    if (dot_ == 0) {
        return false;
    }
    // dot_ - 1 drops the digit in front of the '.': "FOO~12.TXT" gives base "FOO~1" and extension
    // "TXT".
    base = View().substr(0, dot_ - 1U);
    extension = dot_ == length_ ? std::string_view{} : View().substr(dot_ + 1U);
    return true;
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
        // Index 8 is the ninth character: a name of eight characters without '.' returned above,
        // one of nine or more is mangled.
        if (stop == kScanLength - 1) {
            break;
        }
    }
    parts.needsMangling = true;
    // "LongFileName.text" stops at index 8, giving stem "LongFi" and, from the '.' found at or
    // after the stop, extension "tex".
    parts.stem = Utf8Prefix(longName.substr(0, stop), kMaxStem);
    const std::size_t dot = longName.find('.', stop);
    if (dot != std::string_view::npos) {
        parts.extension = Utf8Prefix(longName.substr(dot + 1), ShortName::kMaxExtension);
    }
    return parts;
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

}  // namespace nerit
