// Children of one directory found by a text key without regard to (ASCII) case: an
// open-addressing hash table of child references, several children per key allowed, so a
// lookup costs O(1) however wide the directory is. Children of equal keys share a probe run
// and keep the order they were inserted in, which lets a lookup stop at the first one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/short_name.h"

namespace nerit {

class NeritISONodeObject;

// FNV-1a over the case-folded bytes, then a final mix so the low bits depend on every byte.
inline std::uint64_t FoldedHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(FoldCase(c));
        hash *= 1099511628211ULL;
    }
    hash ^= hash >> 29U;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32U);
}

// KeyOf::Of(child) gives the text a child is found by; it must not change while the child
// is in the index.
template <class KeyOf>
class NodeHashIndex {
  public:
    void Insert(const NeritISONodeObject* child) {
        // At most 3/4 of the slots are taken, so probe runs stay short.
        if ((count_ + 1) * 4 > slots_.size() * 3) {
            Grow();
        }
        Place(child);
        ++count_;
    }

    void Erase(const NeritISONodeObject* child) {
        if (slots_.empty()) {
            return;
        }
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = Home(KeyOf::Of(child));
        while (slots_[hole] != child) {
            if (slots_[hole] == nullptr) {
                return;
            }
            hole = (hole + 1) & mask;
        }
        // Later members of the probe run move back, so no tombstones are needed.
        for (std::size_t next = (hole + 1) & mask; slots_[next] != nullptr;
             next = (next + 1) & mask) {
            const std::size_t home = Home(KeyOf::Of(slots_[next]));
            const bool homeBetween =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!homeBetween) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = nullptr;
        --count_;
    }

    void Clear() {
        slots_.clear();
        count_ = 0;
    }

    // Calls visit(child) for the children whose key equals the text without regard to case,
    // in the order they were inserted, until visit returns false.
    template <class Visit>
    void ForEach(std::string_view key, Visit&& visit) const {
        if (slots_.empty()) {
            return;
        }
        for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
            const NeritISONodeObject* child = slots_[i];
            if (child == nullptr || (EqualsFolded(KeyOf::Of(child), key) && !visit(child))) {
                return;
            }
        }
    }

  private:
    std::size_t Home(std::string_view key) const { return FoldedHash(key) & (slots_.size() - 1); }

    void Place(const NeritISONodeObject* child) {
        std::size_t i = Home(KeyOf::Of(child));
        while (slots_[i] != nullptr) {
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = child;
    }

    void Grow() {
        std::vector<const NeritISONodeObject*> old(slots_.empty() ? 8 : slots_.size() * 2, nullptr);
        old.swap(slots_);
        if (old.empty()) {
            return;
        }
        // Start behind an empty slot, so no probe run is split where it wraps around the end
        // and equal keys are placed again in their order.
        std::size_t start = 0;
        while (old[start] != nullptr) {
            ++start;
        }
        for (std::size_t n = 1; n <= old.size(); ++n) {
            if (const NeritISONodeObject* child = old[(start + n) % old.size()]; child != nullptr) {
                Place(child);
            }
        }
    }

    std::vector<const NeritISONodeObject*> slots_;  // a power of two long; null is empty
    std::size_t count_ = 0;
};

}  // namespace nerit
