/*
 * Serializes the path records gathered by level into one path table: level after level, and within
 * a level in stored order. Numbers are little-endian for type L and big-endian for type M. Each
 * record's parent, stored as an index within the level above, is written as that parent's 1-based
 * position in the whole table.
 */
#include "writer/path_table.h"

#include "core/byte_writer.h"
#include "core/iso9660.h"

namespace nerit {

std::vector<std::uint8_t> BuildPathTable(const PathTableLevels& levels, PathTableType type) {
    std::vector<std::uint8_t> table;
    // Directories numbered before the level above the current one: a parent's index within
    // its level becomes its 1-based number (the root is number 1).
    std::uint32_t numberedBefore = 0;
    for (std::size_t level = 0; level < levels.size(); ++level) {
        // Before level n the numbering has passed all of levels 0 to n-2, so the parents at level
        // n-1 start right after them. At level 2 only the root precedes, so index 3 of level 1
        // becomes 3 + 1 + 1 = 5.
        if (level >= 2) {
            numberedBefore += static_cast<std::uint32_t>(levels[level - 2].size());
        }
        for (const PathRecord& record : levels[level]) {
            // An odd identifier gets one zero pad byte so that the next record starts on an even
            // offset; a 5-byte identifier takes kPtId + 6 bytes.
            const std::size_t length =
                iso::kPtId + record.identifier.size() + record.identifier.size() % 2;
            const std::size_t at = table.size();
            table.resize(at + length, 0);
            ByteWriter writer(std::span<std::uint8_t>(table).subspan(at, length));
            writer.Write711(iso::kPtIdLength, static_cast<std::uint8_t>(record.identifier.size()));
            writer.Write711(iso::kPtExtAttrLength, 0);
            // A level 0 record's parent is written as stored.
            const auto parent = static_cast<std::uint16_t>(
                level == 0 ? record.parent : record.parent + 1 + numberedBefore);
            if (type == PathTableType::kL) {
                writer.Write731(iso::kPtExtent, record.extent);
                writer.Write721(iso::kPtParent, parent);
            } else {
                writer.Write732(iso::kPtExtent, record.extent);
                writer.Write722(iso::kPtParent, parent);
            }
            writer.WriteBytes(iso::kPtId, record.identifier);
        }
    }
    return table;
}

}  // namespace nerit
