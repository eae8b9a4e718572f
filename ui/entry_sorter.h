// The order of a shown directory's entries (CompareEntries): folders before files, then by the
// sort column, all of it reversed for a descending sort. Sorting reorders the directory's own
// children, which is the order a saved image lists them in.
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <cstdint>
#include <optional>

namespace nerit {
class NeritISONodeTree;
}

namespace nerit::ui {

class TypeNames;

enum class SortColumn { kName = 0, kSize = 1, kType = 2, kTime = 3 };

struct SortState {
    SortColumn column = SortColumn::kName;
    bool descending = false;
};

// What one entry is compared by; the texts as sort keys of the user's collation, which is
// case-sensitive and locale-aware.
struct EntryKey {
    bool directory = false;
    std::optional<QCollatorSortKey> text;  // the name
    std::uint64_t number = 0;  // the size, the date packed minute by minute, or the type's rank
};

// The user's collation, case-sensitive; in the C locale that of US English, so names never fall
// back to code point order.
QCollator EntryCollator();

int CompareEntries(const EntryKey& a, const EntryKey& b, const SortState& state);

void SortEntries(NeritISONodeTree& directory, const SortState& state, TypeNames& types);

}  // namespace nerit::ui
