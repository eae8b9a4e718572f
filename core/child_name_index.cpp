#include "core/child_name_index.h"

#include "core/nerit_iso_node_object.h"

namespace nerit {

namespace {

constexpr std::size_t kInitialSlots = 8;

}  // namespace

std::string_view ChildNameIndex::NameOf(const NeritISONodeObject* child) {
    return child->Name();
}

std::uint64_t ChildNameIndex::Hash(std::string_view name) {
    // FNV-1a over the case-folded bytes, then a final mix so the low bits that pick the
    // slot depend on every byte.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(FoldCase(c));
        hash *= 1099511628211ULL;
    }
    hash ^= hash >> 29U;
    hash *= 0xBF58476D1CE4E5B9ULL;
    return hash ^ (hash >> 32U);
}

void ChildNameIndex::Place(const NeritISONodeObject* child) {
    std::size_t i = Home(Hash(NameOf(child)));
    while (slots_[i] != nullptr) {
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = child;
}

void ChildNameIndex::Grow() {
    std::vector<const NeritISONodeObject*> old(slots_.empty() ? kInitialSlots : slots_.size() * 2,
                                               nullptr);
    old.swap(slots_);
    for (const NeritISONodeObject* child : old) {
        if (child != nullptr) {
            Place(child);
        }
    }
}

void ChildNameIndex::Insert(const NeritISONodeObject* child) {
    // Keep at most half of the slots taken, so probe runs stay short.
    if ((count_ + 1) * 2 > slots_.size()) {
        Grow();
    }
    Place(child);
    ++count_;
}

void ChildNameIndex::Erase(const NeritISONodeObject* child) {
    if (slots_.empty()) {
        return;
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = Home(Hash(NameOf(child)));
    while (slots_[hole] != child) {
        if (slots_[hole] == nullptr) {
            return;
        }
        hole = (hole + 1) & mask;
    }
    // Shift later members of the probe run back, so no tombstones are needed.
    for (std::size_t next = (hole + 1) & mask; slots_[next] != nullptr; next = (next + 1) & mask) {
        const std::size_t home = Home(Hash(NameOf(slots_[next])));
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

void ChildNameIndex::Clear() {
    slots_.clear();
    count_ = 0;
}

bool ChildNameIndex::Contains(std::string_view name) const {
    bool found = false;
    ForEachNamed(name, [&found](const NeritISONodeObject*) { found = true; });
    return found;
}

}  // namespace nerit
