/*
 * Counts byte-order mismatches per place and field and turns the counts into readable load notes.
 * Note sorts an entry into a tally, Count keeps the first path, and Lines builds one sentence for
 * each tally that has any records, volume descriptor before folders and extent before data length.
 */
#include "core/byte_order_notes.h"

#include "core/nerit_iso_node_object.h"

namespace nerit {

void ByteOrderNotes::Note(const NeritISONodeObject& entry, const ByteOrderMismatch& mismatch) {
    // An entry without a parent is the root, whose record came from the volume descriptor.
    const Place place = entry.Parent() == nullptr ? Place::kVolumeDescriptor : Place::kFolders;
    if (mismatch.extent) {
        // One entry can count toward both fields when both disagree.
        Count(place, Field::kExtent, entry);
    }
    if (mismatch.dataLength) {
        Count(place, Field::kDataLength, entry);
    }
}

// The path is made for the first record of a kind only: the others are counted.
void ByteOrderNotes::Count(Place place, Field field, const NeritISONodeObject& entry) {
    Tally& tally = tallies_[static_cast<std::size_t>(place)][static_cast<std::size_t>(field)];
    // The post-increment tests the old count, so only the first record pays for building its path.
    if (tally.records++ == 0) {
        tally.first = entry.PathFromRoot();
    }
}

std::string ByteOrderNotes::Line(Place place, Field field, const Tally& tally) {
    const std::string what = field == Field::kExtent ? "extent location" : "data length";
    const std::string orders = " differently in little- and big-endian order";
    if (place == Place::kVolumeDescriptor) {
        return "the volume descriptor's root record gives its " + what + orders +
               "; the little-endian value is used";
    }
    if (tally.records == 1) {
        return "the directory record of " + tally.first + " gives its " + what + orders +
               "; the little-endian value is used";
    }
    // For example, three mismatched extents whose first entry has path P give "3 directory records
    // give their extent location differently in little- and big-endian order, the first that of P;
    // the little-endian values are used".
    return std::to_string(tally.records) + " directory records give their " + what + orders +
           ", the first that of " + tally.first + "; the little-endian values are used";
}

std::vector<std::string> ByteOrderNotes::Lines() const {
    std::vector<std::string> lines;
    for (std::size_t place = 0; place < kPlaces; ++place) {
        for (std::size_t field = 0; field < kFields; ++field) {
            if (const Tally& tally = tallies_[place][field]; tally.records != 0) {
                lines.push_back(Line(static_cast<Place>(place), static_cast<Field>(field), tally));
            }
        }
    }
    return lines;
}

}  // namespace nerit
