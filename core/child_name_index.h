// The children of one directory by name, without regard to (ASCII) case: an open-addressing
// hash table of child references, so that name lookups in wide directories cost O(1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/short_name.h"

namespace nerit {

class NeritISONodeObject;

class ChildNameIndex {
  public:
    // A child's name must not change while it is in the index.
    void Insert(const NeritISONodeObject* child);
    void Erase(const NeritISONodeObject* child);
    void Clear();

    bool Contains(std::string_view name) const;
    // Calls visit(child) for every child whose name equals the text without regard to case.
    template <class Visit>
    void ForEachNamed(std::string_view name, Visit&& visit) const;

  private:
    static std::uint64_t Hash(std::string_view name);
    static std::string_view NameOf(const NeritISONodeObject* child);
    std::size_t Home(std::uint64_t hash) const { return hash & (slots_.size() - 1); }
    void Grow();
    void Place(const NeritISONodeObject* child);

    std::vector<const NeritISONodeObject*> slots_;  // a power of two long; null is empty
    std::size_t count_ = 0;
};

template <class Visit>
void ChildNameIndex::ForEachNamed(std::string_view name, Visit&& visit) const {
    if (slots_.empty()) {
        return;
    }
    for (std::size_t i = Home(Hash(name));; i = (i + 1) & (slots_.size() - 1)) {
        const NeritISONodeObject* child = slots_[i];
        if (child == nullptr) {
            return;
        }
        if (EqualsFolded(NameOf(child), name)) {
            visit(child);
        }
    }
}

}  // namespace nerit
