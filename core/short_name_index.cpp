/*
 * Builds a directory's 8.3 names: a long name that needs mangling becomes stem, '~', an optional
 * counter and a final digit, and joins the digit group of the first indexed child with that base
 * and extension, or starts a new group. Children are hashed by base only when they have a group
 * and a base of at most eight characters, and a per-stem map remembers counters whose groups were
 * all full so later names skip them.
 */
#include "core/short_name_index.h"

#include <algorithm>
#include <charconv>

#include "core/nerit_iso_node_object.h"
#include "platform/utf_text.h"

namespace nerit {

namespace {

// Beyond this counter a base cannot be kept within eight characters even without a stem.
constexpr std::uint32_t kMaxCounter = 999999;

std::string Folded(std::string_view text) {
    std::string folded(text);
    // Keys of fullBelow_ are folded so that names differing only in ASCII case share one entry.
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
    return folded;
}

}  // namespace

std::string_view ShortNameIndex::MangledBase::Of(const NeritISONodeObject* child) {
    std::string_view base;
    std::string_view extension;
    child->ShortNameText().SplitMangled(base, extension);
    return base;
}

bool ShortNameIndex::Indexable(const NeritISONodeObject* child) {
    std::string_view base;
    std::string_view extension;
    // A base longer than eight characters is not one this index ever searches for.
    return child->Group() != nullptr && child->ShortNameText().SplitMangled(base, extension) &&
           base.size() <= ShortName::kMaxBase;
}

void ShortNameIndex::Insert(const NeritISONodeObject* child) {
    if (Indexable(child)) {
        members_.Insert(child);
    }
}

void ShortNameIndex::Erase(const NeritISONodeObject* child) {
    if (Indexable(child)) {
        members_.Erase(child);
    }
}

void ShortNameIndex::Clear() {
    members_.Clear();
    fullBelow_.clear();
}

const NeritISONodeObject* ShortNameIndex::FirstMember(std::string_view base,
                                                      std::string_view extension) const {
    const NeritISONodeObject* first = nullptr;
    // The callback's result is whether a match is still missing.
    members_.ForEach(base, [&](const NeritISONodeObject* member) {
        std::string_view memberBase;
        std::string_view memberExtension;
        member->ShortNameText().SplitMangled(memberBase, memberExtension);
        if (StartsWithFolded(memberExtension, extension)) {
            first = member;
        }
        return first == nullptr;
    });
    return first;
}

bool ShortNameIndex::Make(std::string_view longName, ShortName& shortName,
                          ShortNameGroupRef& group) {
    const ShortNameStem parts = SplitForShortName(longName);
    if (!parts.needsMangling) {
        shortName.Assign(longName);
        return false;
    }
    // The NUL keeps stem "AB" with extension "C" apart from stem "A" with extension "BC".
    const std::string stemKey = Folded(parts.stem) + '\0' + Folded(parts.extension);
    const auto hint = fullBelow_.empty() ? fullBelow_.end() : fullBelow_.find(stemKey);
    // Counters below a recorded value had only full groups, so the search resumes there.
    std::uint32_t counter = hint == fullBelow_.end() ? 0 : hint->second;
    // stem, '~', counter, digit, '.', extension
    char text[ShortName::kMaxBase + 1 + 3 + 1];
    for (; counter <= kMaxCounter; ++counter) {
        char number[8];
        const std::size_t numberLength =
            counter == 0
                ? 0
                : static_cast<std::size_t>(std::to_chars(number, number + 8, counter).ptr - number);
        // The stem gives up characters as the counter grows, so the base stays 8.3.
        std::string_view stem = parts.stem;
        // Worked through for stem "LONGFI": counter 0 adds no number, so "LONGFI~" plus a digit
        // makes eight; counter 1 needs nine, so the stem drops to "LONGF", giving "LONGF~1" and
        // then "LONGF~10".
        while (!stem.empty() && stem.size() + 2 + numberLength > ShortName::kMaxBase) {
            stem = Utf8Prefix(stem, stem.size() - 1);
        }
        std::size_t length = stem.copy(text, stem.size());
        text[length++] = '~';
        length += std::string_view(number, numberLength).copy(text + length, numberLength);
        const NeritISONodeObject* member = FirstMember({text, length}, parts.extension);
        int digit = 0;
        if (member == nullptr) {
            group = std::make_shared<ShortNameGroup>();
        } else if (digit = member->Group()->FirstFree(); digit >= 0) {
            group = member->GroupRef();
        } else {
            continue;
        }
        group->Mark(digit);
        text[length++] = static_cast<char>('0' + digit);
        if (!parts.extension.empty()) {
            text[length++] = '.';
            length += parts.extension.copy(text + length, parts.extension.size());
        }
        shortName.Assign({text, length});
        // Counter 0 needs no entry, since every search starts there anyway.
        if (counter > 0) {
            fullBelow_[stemKey] = counter;
        }
        return true;
    }
    // Ten million names of one stem: no 8.3 form is left; the last one is reused.
    group = std::make_shared<ShortNameGroup>();
    // Built without consulting the index, with a fresh group in which no digit is marked.
    shortName.Assign("~" + std::to_string(kMaxCounter) + "9" +
                     (parts.extension.empty() ? "" : "." + std::string(parts.extension)));
    return true;
}

}  // namespace nerit
