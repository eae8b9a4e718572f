// Directory records whose fields in both byte orders disagree, gathered while an image loads
// into one load note per field and place (the volume descriptor's root record, or the records
// in the folders) with a count and the first entry: an image of 200,000 such records gives a
// line for each kind, not one for each record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/directory_record.h"

namespace nerit {

class NeritISONodeObject;

class ByteOrderNotes {
  public:
    // The loaded entry's record disagreed in the fields of mismatch; the root's record is the
    // one in the volume descriptor.
    void Note(const NeritISONodeObject& entry, const ByteOrderMismatch& mismatch);
    // One line for each field and place that disagreed.
    std::vector<std::string> Lines() const;
    void Clear() { tallies_ = {}; }

  private:
    enum class Place : std::uint8_t { kVolumeDescriptor, kFolders };
    enum class Field : std::uint8_t { kExtent, kDataLength };
    static constexpr std::size_t kPlaces = 2;
    static constexpr std::size_t kFields = 2;
    struct Tally {
        std::uint32_t records = 0;
        std::string first;  // the path of the first entry
    };

    void Count(Place place, Field field, const NeritISONodeObject& entry);
    static std::string Line(Place place, Field field, const Tally& tally);

    std::array<std::array<Tally, kFields>, kPlaces> tallies_{};
};

}  // namespace nerit
