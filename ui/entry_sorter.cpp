/*
 * Orders a directory's children for display by building one key per child, then stable-sorting an
 * index permutation by those keys and handing it to the directory. Every key marks folders; the
 * sort column then fills either a collation sort key of the name or a number: the size, the packed
 * date, or the rank of the type name. Name keys are computed on several threads for large folders,
 * each with its own collator.
 */
#include "ui/entry_sorter.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include "core/nerit_iso_node_tree.h"
#include "ui/type_names.h"

namespace nerit::ui {

namespace {

// The date text reads year-month-day hour:minute, so its order is that of this number.
std::uint64_t DateNumber(const RecordDate& date) {
    // Each later field fits in one byte, so shifting by 256 gives each field its own byte and an
    // earlier field outweighs all later ones.
    std::uint64_t number = date.yearsSince1900;
    for (const std::uint8_t field : {date.month, date.day, date.hour, date.minute}) {
        number = number * 256 + field;
    }
    return number;
}

int Compare(std::uint64_t a, std::uint64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Folders first: the key's kind.
void MarkDirectories(const NeritISONodeTree::ChildList& children, std::vector<EntryKey>& keys) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        keys[i].directory = children[i]->IsDirectory();
    }
}

// Collation keys of the names, split over the processors for large folders: making a key is
// the costly part of a sort by name. Each thread has its own collator.
void NameKeys(const NeritISONodeTree::ChildList& children, std::vector<EntryKey>& keys) {
    const auto fill = [&](std::size_t begin, std::size_t end) {
        const QCollator collator = EntryCollator();
        for (std::size_t i = begin; i < end; ++i) {
            keys[i].text = collator.sortKey(QString::fromStdString(children[i]->Name()));
        }
    };
    constexpr std::size_t kEntriesPerThread = 8192;
    // Fewer than 8192 entries use one thread; 20000 entries use two on a machine with at least two
    // processors. hardware_concurrency may report 0, hence the floor of 1.
    const std::size_t threads = std::clamp<std::size_t>(
        children.size() / kEntriesPerThread, 1, std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::jthread> helpers;
    // With 20000 entries and two threads the share is 10000: a helper fills 10000 to 20000, the
    // last range taking any remainder, while this thread fills 0 to 10000.
    const std::size_t share = children.size() / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(fill, t * share, t + 1 == threads ? children.size() : (t + 1) * share);
    }
    // Each thread writes only its own range of keys, and the jthreads join as they go out of
    // scope, so every key is filled before this returns.
    fill(0, threads == 1 ? children.size() : share);
}

// A folder holds a few types among many entries: the type names are collated once each and
// the entries compared by the rank of theirs.
void TypeKeys(const NeritISONodeTree::ChildList& children, TypeNames& types,
              std::vector<EntryKey>& keys) {
    std::vector<QString> names(children.size());
    QHash<QString, std::uint64_t> ranks;
    for (std::size_t i = 0; i < children.size(); ++i) {
        names[i] = types.ForEntry(*children[i]).name;
        // Each name enters the hash once however many entries share it; its rank is set below.
        ranks.insert(names[i], 0);
    }
    QStringList distinct = ranks.keys();
    const QCollator collator = EntryCollator();
    std::stable_sort(distinct.begin(), distinct.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    std::uint64_t rank = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        // Names the collation takes as equal share a rank.
        if (i > 0 && collator.compare(distinct[i - 1], distinct[i]) != 0) {
            ++rank;
        }
        ranks[distinct[i]] = rank;
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Two distinct types A before B in collation get ranks 0 and 1, and entries compare by
        // those numbers.
        keys[i].number = ranks.value(names[i]);
    }
}

void NumberKeys(const NeritISONodeTree::ChildList& children, SortColumn column,
                std::vector<EntryKey>& keys) {
    for (std::size_t i = 0; i < children.size(); ++i) {
        keys[i].number =
            column == SortColumn::kSize ? children[i]->DataSize() : DateNumber(children[i]->Date());
    }
}

}  // namespace

QCollator EntryCollator() {
    QLocale locale;
    // Only the C locale is replaced; any other language is used as it stands.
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
        // The folder test comes before the column, and the descending flip below reverses it too,
        // so a descending sort lists files first.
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
    std::vector<EntryKey> keys(children.size());
    MarkDirectories(children, keys);
    switch (state.column) {
        case SortColumn::kName:
            NameKeys(children, keys);
            break;
        case SortColumn::kType:
            TypeKeys(children, types, keys);
            break;
        case SortColumn::kSize:
        case SortColumn::kTime:
            NumberKeys(children, state.column, keys);
            break;
    }
    std::vector<std::uint32_t> order(children.size());
    std::iota(order.begin(), order.end(), 0U);
    // The stable sort keeps equal keys in their current order, so the same sort can be run again
    // without moving ties.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareEntries(keys[a], keys[b], state) < 0;
    });
    directory.Reorder(order);
}

}  // namespace nerit::ui
