#include "writer/directory_identifiers.h"

#include <algorithm>
#include <bit>
#include <forward_list>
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

// The texts of keys that are not views of the children's own names, kept where views of them
// stay valid. Most directories need none.
using KeyTexts = std::forward_list<std::string>;

// The identifiers of one directory as texts, compared byte by byte as Hierarchy::Written
// gives the bytes: open addressing over a power-of-two table kept at most half full. A slot
// holds a view of its text; one without data is free.
template <class Hierarchy>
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
    static bool Same(std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return Hierarchy::Written(x) == Hierarchy::Written(y);
               });
    }
    std::size_t Find(std::string_view key) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t at = TextHash(key, Hierarchy::Written) & mask;
        while (slots_[at].data() != nullptr && !Same(slots_[at], key)) {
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

// A plain primary identifier's key is the short name, whose bytes count as the identifier
// writes them. None is the long name itself, so all come in the children's order.
struct PrimaryHierarchy {
    static constexpr bool kNamesFirst = false;
    static char Written(char c) { return PrimaryIdentifierByte(c); }
    static std::string_view PlainKey(const NeritISONodeObject& child, KeyTexts& /*texts*/) {
        return child.ShortNameText().View();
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
// own: plain ASCII that Joliet allows, short enough to be kept whole. Letter case does not tell
// keys apart: Windows and the Linux kernel look Joliet names up without regard to it, so of
// README and readme they would only ever find one.
struct JolietHierarchy {
    static constexpr bool kNamesFirst = true;
    static char Written(char c) { return FoldCase(c); }
    static std::string_view PlainKey(const NeritISONodeObject& child, KeyTexts& texts) {
        const std::string& name = child.Name();
        const bool kept = name.size() <= kMaxJolietCharacters &&
                          std::all_of(name.begin(), name.end(), [](char c) {
                              const auto byte = static_cast<unsigned char>(c);
                              return byte < 0x80 && !iso::ForbiddenInJoliet(byte);
                          });
        if (kept) {
            return name;
        }
        return texts.emplace_front(Key(JolietIdentifier(child)));
    }
    static std::vector<std::uint8_t> Identifier(const NeritISONodeObject& child,
                                                std::string_view marker) {
        return JolietIdentifier(child, marker);
    }
    static std::string Key(const std::vector<std::uint8_t>& identifier) {
        return FromJolietName(identifier);
    }
};

// Children: a list of the nodes, owned or not.
template <class Hierarchy, class Children>
std::vector<RenamedChild> NumberRepeats(const Children& children) {
    KeySet<Hierarchy> keys(children.size());
    KeyTexts texts;
    // Identifiers that are the names themselves are taken first, so a name written as it is
    // never changes for a sibling whose name had to; then the other plain ones; then, once no
    // plain one is left to take, the numbered ones, in the children's order.
    using Keyed = std::pair<std::size_t, std::string_view>;
    std::vector<Keyed> later;
    std::vector<std::size_t> repeats;
    const auto take = [&](const Keyed& keyed) {
        if (!keys.Insert(keyed.second)) {
            repeats.push_back(keyed.first);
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
    std::sort(repeats.begin(), repeats.end());
    std::vector<RenamedChild> numbered;
    // The next number to try for a plain identifier, as written: those below are taken.
    std::unordered_map<std::string, std::uint32_t> next;
    for (const std::size_t at : repeats) {
        const std::string plain = Hierarchy::Key(Hierarchy::Identifier(*children[at], {}));
        for (std::uint32_t& number = next.try_emplace(plain, 1).first->second;; ++number) {
            std::vector<std::uint8_t> identifier =
                Hierarchy::Identifier(*children[at], "~" + std::to_string(number));
            if (keys.Insert(texts.emplace_front(Hierarchy::Key(identifier)))) {
                numbered.push_back({at, std::move(identifier)});
                ++number;
                break;
            }
            texts.pop_front();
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

DirectoryIdentifiers::DirectoryIdentifiers(std::span<const NeritISONodeObject* const> members) {
    if (members.size() >= 2) {
        primary_ = NumberRepeats<PrimaryHierarchy>(members);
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
