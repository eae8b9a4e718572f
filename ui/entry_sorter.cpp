#include "ui/entry_sorter.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>
#include <vector>

#include "core/nerit_iso_node_tree.h"
#include "ui/type_names.h"

namespace nerit::ui {

namespace {

// The date text reads year-month-day hour:minute, so its order is that of this number.
std::uint64_t DateNumber(const RecordDate& date) {
    std::uint64_t number = date.yearsSince1900;
    for (const std::uint8_t field : {date.month, date.day, date.hour, date.minute}) {
        number = number * 256 + field;
    }
    return number;
}

int Compare(std::uint64_t a, std::uint64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

EntryKey KeyOf(const NeritISONodeObject& entry, SortColumn column, const QCollator& collator,
               TypeNames& types) {
    EntryKey key;
    key.directory = entry.IsDirectory();
    switch (column) {
        case SortColumn::kName:
            key.text = collator.sortKey(QString::fromStdString(entry.Name()));
            break;
        case SortColumn::kSize:
            key.number = entry.Size();
            break;
        case SortColumn::kType:
            key.text = collator.sortKey(entry.IsDirectory() ? QStringLiteral("Directory")
                                                            : types.ForFileName(entry.Name()).name);
            break;
        case SortColumn::kTime:
            key.number = DateNumber(entry.Date());
            break;
    }
    return key;
}

}  // namespace

QCollator EntryCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseSensitive);
    return collator;
}

int CompareEntries(const EntryKey& a, const EntryKey& b, const SortState& state) {
    int result = 0;
    if (a.directory != b.directory) {
        result = a.directory ? -1 : 1;
    } else if (a.text && b.text) {
        result = a.text->compare(*b.text);
    } else {
        result = Compare(a.number, b.number);
    }
    return state.descending ? -result : result;
}

void SortEntries(NeritISONodeTree& directory, const SortState& state, TypeNames& types) {
    const auto& children = directory.Children();
    const QCollator collator = EntryCollator();
    std::vector<EntryKey> keys;
    keys.reserve(children.size());
    for (const auto& child : children) {
        keys.push_back(KeyOf(*child, state.column, collator, types));
    }
    std::vector<std::uint32_t> order(children.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareEntries(keys[a], keys[b], state) < 0;
    });
    directory.Reorder(order);
}

}  // namespace nerit::ui
