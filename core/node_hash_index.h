// Children of one directory found by a text key without regard to (ASCII) case: an
// open-addressing hash table with one slot per distinct key, which holds the children of
// that key in the order they were inserted. A lookup costs O(1) however wide the directory
// is and however many children share a key.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "core/short_name.h"
#include "platform/block_pool.h"

namespace nerit {

class NeritISONodeObject;

// FNV-1a over the bytes as byteOf gives them, then a final mix so the low bits depend on every
// byte.
template <class ByteOf>
std::uint64_t TextHash(std::string_view text, ByteOf byteOf) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(byteOf(c));
        hash *= 1099511628211ULL;
    }
    hash ^= hash >> 29U;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32U);
}

// The same over the case-folded bytes.
inline std::uint64_t FoldedHash(std::string_view text) {
    return TextHash(text, FoldCase);
}

// KeyOf::Of(child) gives the text a child is found by; it must not change while the child
// is in the index.
template <class KeyOf>
class NodeHashIndex {
  public:
    void Insert(const NeritISONodeObject* child) {
        // At most 3/4 of the slots are taken, so probe runs stay short.
        if ((keys_ + 1) * 4 > slots_.size() * 3) {
            Grow();
        }
        Slot& slot = slots_[Find(KeyOf::Of(child))];
        if (slot.first == nullptr) {
            slot.first = child;
            ++keys_;
        } else {
            if (!slot.more) {
                slot.more = std::make_unique<std::vector<const NeritISONodeObject*>>();
            }
            slot.more->push_back(child);
        }
    }

    void Erase(const NeritISONodeObject* child) {
        if (slots_.empty()) {
            return;
        }
        const std::size_t at = Find(KeyOf::Of(child));
        Slot& slot = slots_[at];
        if (slot.first == nullptr) {
            return;
        }
        if (slot.first != child) {
            if (slot.more) {
                slot.more->erase(std::remove(slot.more->begin(), slot.more->end(), child),
                                 slot.more->end());
            }
        } else if (slot.more && !slot.more->empty()) {
            slot.first = slot.more->front();
            slot.more->erase(slot.more->begin());
        } else {
            RemoveSlot(at);
            return;
        }
        if (slot.more && slot.more->empty()) {
            slot.more.reset();
        }
    }

    void Clear() {
        slots_.clear();
        keys_ = 0;
    }

    // Calls visit(child) for the children whose key equals the text without regard to case,
    // in the order they were inserted, until visit returns false.
    template <class Visit>
    void ForEach(std::string_view key, Visit&& visit) const {
        if (slots_.empty()) {
            return;
        }
        const Slot& slot = slots_[Find(key)];
        if (slot.first == nullptr || !visit(slot.first) || !slot.more) {
            return;
        }
        for (const NeritISONodeObject* child : *slot.more) {
            if (!visit(child)) {
                return;
            }
        }
    }

  private:
    struct Slot {
        const NeritISONodeObject* first = nullptr;  // null: the slot is empty
        std::unique_ptr<std::vector<const NeritISONodeObject*>> more;
    };

    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Home(std::string_view key) const { return FoldedHash(key) & Mask(); }

    // The slot of the key, or the empty slot where it would go.
    std::size_t Find(std::string_view key) const {
        std::size_t i = Home(key);
        while (slots_[i].first != nullptr && !EqualsFolded(KeyOf::Of(slots_[i].first), key)) {
            i = (i + 1) & Mask();
        }
        return i;
    }

    // Empties a slot; later slots of its probe run move back, so no tombstones are needed.
    void RemoveSlot(std::size_t hole) {
        slots_[hole] = Slot{};
        for (std::size_t next = (hole + 1) & Mask(); slots_[next].first != nullptr;
             next = (next + 1) & Mask()) {
            const std::size_t home = Home(KeyOf::Of(slots_[next].first));
            const bool homeBetween =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!homeBetween) {
                slots_[hole] = std::move(slots_[next]);
                slots_[next] = Slot{};
                hole = next;
            }
        }
        --keys_;
    }

    void Grow() {
        std::pmr::vector<Slot> old(slots_.empty() ? 8 : slots_.size() * 2, slots_.get_allocator());
        old.swap(slots_);
        for (Slot& slot : old) {
            if (slot.first != nullptr) {
                slots_[Find(KeyOf::Of(slot.first))] = std::move(slot);
            }
        }
    }

    // A power of two long. Every directory has its indexes: they come from the block pool.
    std::pmr::vector<Slot> slots_{&BlockPool::Shared()};
    std::size_t keys_ = 0;  // distinct keys held
};

}  // namespace nerit
