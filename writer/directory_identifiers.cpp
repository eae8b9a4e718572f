#include "writer/directory_identifiers.h"

#include <algorithm>
#include <bit>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/iso9660.h"
#include "core/nerit_iso_node_tree.h"
#include "core/node_hash_index.h"
#include "core/record_text.h"
#include "writer/directory_record_builder.h"

namespace nerit {

namespace {

using KeyTexts = std::deque<std::string>;

// The identifiers of one directory as texts: open addressing over a power-of-two table kept at
// most half full, hashed without regard to case (texts that differ in case alone only cost a
// probe more). A slot holds a view of its text; one without data is free.
class KeySet {
  public:
    explicit KeySet(std::size_t keys) : slots_(std::bit_ceil(std::max<std::size_t>(8, 2 * keys))) {}

    // False when the key is held already. Its text must outlive the set.
    bool Insert(std::string_view key) {
        if (2 * (count_ + 1) > slots_.size()) {
            Grow();
        }
        std::string_view& slot = slots_[Find(key)];
        if (slot.data() != nullptr) {
            return false;
        }
        slot = key;
        ++count_;
        return true;
    }

  private:
    std::size_t Find(std::string_view key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = FoldedHash(key) & mask;
        while (slots_[at].data() != nullptr && slots_[at] != key) {
            at = (at + 1) & mask;
        }
        return at;
    }
    void Grow() {
        std::vector<std::string_view> old(2 * slots_.size());
        old.swap(slots_);
        for (const std::string_view key : old) {
            if (key.data() != nullptr) {
                slots_[Find(key)] = key;
            }
        }
    }

    std::vector<std::string_view> slots_;
    std::size_t count_ = 0;
};

// Primary identifiers are their own keys; a plain one is the short name as written. None is
// the long name itself, so all come in the children's order.
struct PrimaryHierarchy {
    static constexpr bool kNamesFirst = false;
    static std::string_view PlainKey(const NeritISONodeObject& child, KeyTexts& texts) {
        std::string& key = texts.emplace_back(child.ShortNameText().View());
        std::transform(key.begin(), key.end(), key.begin(), PrimaryIdentifierByte);
        return key;
    }
    static std::vector<std::uint8_t> Identifier(const NeritISONodeObject& child,
                                                std::string_view marker) {
        return PrimaryIdentifier(child, marker);
    }
    static std::string Key(const std::vector<std::uint8_t>& identifier) {
        return {identifier.begin(), identifier.end()};
    }
};

// A Joliet identifier's key is its text, which stands for it one to one. Most names are their
// own: plain ASCII that Joliet allows, short enough to be kept whole.
struct JolietHierarchy {
    static constexpr bool kNamesFirst = true;
    static std::string_view PlainKey(const NeritISONodeObject& child, KeyTexts& texts) {
        const std::string& name = child.Name();
        const bool kept = std::all_of(name.begin(), name.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x80 && !iso::ForbiddenInJoliet(byte);
        });
        if (kept && JolietIdentifierLength(child) == 2 * name.size()) {
            return name;
        }
        return texts.emplace_back(Key(JolietIdentifier(child)));
    }
    static std::vector<std::uint8_t> Identifier(const NeritISONodeObject& child,
                                                std::string_view marker) {
        return JolietIdentifier(child, marker);
    }
    static std::string Key(const std::vector<std::uint8_t>& identifier) {
        return FromJolietName(identifier);
    }
};

template <class Hierarchy>
std::vector<RenamedChild> NumberRepeats(const NeritISONodeTree::ChildList& children) {
    KeySet keys(children.size());
    KeyTexts texts;
    // Identifiers that are the names themselves are taken first, so a name written as it is
    // never changes for a sibling whose name had to; then the other plain ones; then, once no
    // plain one is left to take, the numbered ones, in the children's order.
    using Keyed = std::pair<std::size_t, std::string_view>;
    std::vector<Keyed> later;
    std::vector<Keyed> repeats;
    const auto take = [&](const Keyed& keyed) {
        if (!keys.Insert(keyed.second)) {
            repeats.push_back(keyed);
        }
    };
    for (std::size_t at = 0; at < children.size(); ++at) {
        const Keyed keyed{at, Hierarchy::PlainKey(*children[at], texts)};
        if (!Hierarchy::kNamesFirst || keyed.second == children[at]->Name()) {
            take(keyed);
        } else {
            later.push_back(keyed);
        }
    }
    std::for_each(later.begin(), later.end(), take);
    std::sort(repeats.begin(), repeats.end(),
              [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
    std::vector<RenamedChild> numbered;
    // The next number to try for a plain identifier: those below are taken.
    std::unordered_map<std::string_view, std::uint32_t> next;
    for (const auto& [at, plain] : repeats) {
        for (std::uint32_t& number = next.try_emplace(plain, 1).first->second;; ++number) {
            std::vector<std::uint8_t> identifier =
                Hierarchy::Identifier(*children[at], "~" + std::to_string(number));
            if (keys.Insert(texts.emplace_back(Hierarchy::Key(identifier)))) {
                numbered.push_back({at, std::move(identifier)});
                ++number;
                break;
            }
            texts.pop_back();
        }
    }
    return numbered;
}

}  // namespace

DirectoryIdentifiers::DirectoryIdentifiers(const NeritISONodeTree& directory, bool joliet) {
    directory.EnsureShortNames();
    const NeritISONodeTree::ChildList& children = directory.Children();
    if (children.size() < 2) {
        return;
    }
    primary_ = NumberRepeats<PrimaryHierarchy>(children);
    if (joliet) {
        joliet_ = NumberRepeats<JolietHierarchy>(children);
    }
}

const RenamedChild* DirectoryIdentifiers::Find(const RenamedList& renamed, std::size_t position) {
    const auto found = std::lower_bound(
        renamed.begin(), renamed.end(), position,
        [](const RenamedChild& entry, std::size_t wanted) { return entry.position < wanted; });
    return found != renamed.end() && found->position == position ? &*found : nullptr;
}

std::vector<std::uint8_t> DirectoryIdentifiers::Primary(std::size_t position,
                                                        const NeritISONodeObject& child) const {
    const RenamedChild* renamed = Find(primary_, position);
    return renamed != nullptr ? renamed->identifier : PrimaryIdentifier(child);
}

std::vector<std::uint8_t> DirectoryIdentifiers::Joliet(std::size_t position,
                                                       const NeritISONodeObject& child) const {
    const RenamedChild* renamed = Find(joliet_, position);
    return renamed != nullptr ? renamed->identifier : JolietIdentifier(child);
}

std::size_t DirectoryIdentifiers::PrimaryLength(std::size_t position,
                                                const NeritISONodeObject& child) const {
    const RenamedChild* renamed = Find(primary_, position);
    return renamed != nullptr ? renamed->identifier.size() : PrimaryIdentifierLength(child);
}

std::size_t DirectoryIdentifiers::JolietLength(std::size_t position,
                                               const NeritISONodeObject& child) const {
    const RenamedChild* renamed = Find(joliet_, position);
    return renamed != nullptr ? renamed->identifier.size() : JolietIdentifierLength(child);
}

}  // namespace nerit
