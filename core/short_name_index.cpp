#include "core/short_name_index.h"

#include "core/nerit_iso_node_object.h"
#include "platform/utf_text.h"

namespace nerit {

namespace {

// A mangled base: stem, '~', counter, digit; at most eight characters.
constexpr std::size_t kMaxBase = 8;
// Beyond this counter a base cannot be kept within eight characters even without a stem.
constexpr std::uint32_t kMaxCounter = 999999;

std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = FoldCase(c);
    }
    return folded;
}

}  // namespace

bool ShortNameIndex::Indexable(const NeritISONodeObject* child) {
    std::string_view base;
    std::string_view extension;
    return child->Group() != nullptr &&
           SplitMangled(child->ShortNameText().View(), base, extension);
}

ShortNameIndex::Key ShortNameIndex::KeyOf(const NeritISONodeObject* child) {
    Key key;
    SplitMangled(child->ShortNameText().View(), key.base, key.extension);
    return key;
}

bool ShortNameIndex::Order::operator()(const NeritISONodeObject* a,
                                       const NeritISONodeObject* b) const {
    const Key x = KeyOf(a);
    const Key y = KeyOf(b);
    if (const int base = CompareFolded(x.base, y.base); base != 0) {
        return base < 0;
    }
    if (const int extension = CompareFolded(x.extension, y.extension); extension != 0) {
        return extension < 0;
    }
    return a->IndexInParent() < b->IndexInParent();
}

bool ShortNameIndex::Order::operator()(const NeritISONodeObject* a, const Key& b) const {
    const Key x = KeyOf(a);
    if (const int base = CompareFolded(x.base, b.base); base != 0) {
        return base < 0;
    }
    return CompareFolded(x.extension, b.extension) < 0;
}

bool ShortNameIndex::Order::operator()(const Key& a, const NeritISONodeObject* b) const {
    const Key y = KeyOf(b);
    if (const int base = CompareFolded(a.base, y.base); base != 0) {
        return base < 0;
    }
    return CompareFolded(a.extension, y.extension) < 0;
}

void ShortNameIndex::Insert(const NeritISONodeObject* child) {
    if (Indexable(child)) {
        members_.insert(child);
    }
}

void ShortNameIndex::Erase(const NeritISONodeObject* child) {
    if (Indexable(child)) {
        members_.erase(child);
    }
}

void ShortNameIndex::Clear() {
    members_.clear();
    fullBelow_.clear();
}

const NeritISONodeObject* ShortNameIndex::FirstMember(std::string_view base,
                                                      std::string_view extension) const {
    const NeritISONodeObject* first = nullptr;
    for (auto it = members_.lower_bound(Key{base, extension}); it != members_.end(); ++it) {
        const Key key = KeyOf(*it);
        if (!EqualsFolded(key.base, base) || !StartsWithFolded(key.extension, extension)) {
            break;
        }
        if (first == nullptr || (*it)->IndexInParent() < first->IndexInParent()) {
            first = *it;
        }
    }
    return first;
}

bool ShortNameIndex::Make(std::string_view longName, ShortName& shortName,
                          ShortNameGroupRef& group) {
    const ShortNameStem parts = SplitForShortName(longName);
    if (!parts.needsMangling) {
        shortName.Assign(longName);
        return false;
    }
    const std::string stemKey = Folded(parts.stem) + '\0' + Folded(parts.extension);
    const auto hint = fullBelow_.find(stemKey);
    std::uint32_t counter = hint == fullBelow_.end() ? 0 : hint->second;
    const auto remember = [&](std::uint32_t reached) {
        if (reached > 0) {
            fullBelow_[stemKey] = reached;
        }
    };
    for (; counter <= kMaxCounter; ++counter) {
        const std::string number = counter == 0 ? std::string() : std::to_string(counter);
        // The stem gives up characters as the counter grows, so the base stays 8.3.
        std::string_view stem = parts.stem;
        while (!stem.empty() && stem.size() + 2 + number.size() > kMaxBase) {
            stem = Utf8Prefix(stem, stem.size() - 1);
        }
        const std::string base = std::string(stem) + '~' + number;
        const std::string suffix =
            parts.extension.empty() ? "" : "." + std::string(parts.extension);
        const NeritISONodeObject* member = FirstMember(base, parts.extension);
        if (member == nullptr) {
            group = std::make_shared<ShortNameGroup>();
            group->Mark(0);
            shortName.Assign(base + '0' + suffix);
            remember(counter);
            return true;
        }
        if (const int digit = member->Group()->FirstFree(); digit >= 0) {
            group = member->GroupRef();
            group->Mark(digit);
            shortName.Assign(base + static_cast<char>('0' + digit) + suffix);
            remember(counter);
            return true;
        }
    }
    // Ten million names of one stem: no 8.3 form is left; the last one is reused.
    group = std::make_shared<ShortNameGroup>();
    shortName.Assign("~" + std::to_string(kMaxCounter) + "9" +
                     (parts.extension.empty() ? "" : "." + std::string(parts.extension)));
    return true;
}

}  // namespace nerit
