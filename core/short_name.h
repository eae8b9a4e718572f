// The 8.3 names that children get for the primary directory: the fixed-size text that holds
// one, the digit group that mangled names of one stem share, and how a long name splits
// into the parts of a mangled name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nerit {

// At most 12 bytes, kept inline: every node has one.
class ShortName {
  public:
    static constexpr std::size_t kMaxLength = 12;
    // The 8.3 shape: at most eight characters in front of the '.', three after it.
    static constexpr std::size_t kMaxBase = 8;
    static constexpr std::size_t kMaxExtension = 3;

    ShortName() = default;
    explicit ShortName(std::string_view text) { Assign(text); }
    void Assign(std::string_view text);
    std::string_view View() const { return {text_.data(), length_}; }
    bool Empty() const { return length_ == 0; }
    bool operator==(const ShortName& other) const { return View() == other.View(); }
    // The parts of a mangled name: everything before the final digit (the character in front
    // of the first '.', or the last one), and what follows the '.'. False when there is no
    // such digit position (an empty name, or one beginning with '.').
    bool SplitMangled(std::string_view& base, std::string_view& extension) const;

  private:
    std::array<char, kMaxLength> text_{};
    std::uint8_t length_ = 0;
    std::uint8_t dot_ = 0;  // position of the first '.', or length_ when there is none
};

// Which final digits 0 to 9 the mangled names of one stem hold.
struct ShortNameGroup {
    std::uint16_t digits = 0;

    bool Has(int digit) const { return (digits >> digit) & 1U; }
    void Mark(int digit) { digits = static_cast<std::uint16_t>(digits | (1U << digit)); }
    void Clear(int digit) { digits = static_cast<std::uint16_t>(digits & ~(1U << digit)); }
    // The lowest digit not held, or -1 when all ten are.
    int FirstFree() const;
};
using ShortNameGroupRef = std::shared_ptr<ShortNameGroup>;

// How a long name maps onto an 8.3 name. Characters are bytes, as in the names' 8-bit
// form, but a cut never splits a UTF-8 sequence.
struct ShortNameStem {
    bool needsMangling = false;
    std::string_view stem;       // at most 6 bytes, before the '~'
    std::string_view extension;  // at most 3 bytes, empty when none
};
ShortNameStem SplitForShortName(std::string_view longName);

// Clears the digit in front of the first '.' (the last character when there is no '.')
// from the group, when that character is a digit.
void ReleaseShortNameDigit(const ShortName& shortName, ShortNameGroup* group);

// ASCII case folding, the comparison every name lookup of a directory uses.
inline char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool StartsWithFolded(std::string_view text, std::string_view prefix) {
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

inline bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithFolded(a, b);
}

}  // namespace nerit
