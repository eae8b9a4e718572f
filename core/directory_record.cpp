#include "core/directory_record.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "core/record_text.h"

namespace nerit {

namespace {

// Where a trailing version (';' and digits) begins, or the end when there is none.
std::size_t VersionStart(std::string_view name) {
    const std::size_t digits = name.find_last_not_of("0123456789");
    if (digits == std::string_view::npos || digits + 1 == name.size() ||
        name[digits] != iso::kVersionSeparator) {
        return name.size();
    }
    return digits;
}

}  // namespace

std::optional<DirectoryRecord> DecodeDirectoryRecord(std::span<const std::uint8_t> bytes) {
    const ByteReader reader(bytes);
    DirectoryRecord record;
    record.length = reader.Read711(iso::kDrLength);
    if (record.length < iso::kDrMinEntryLength || record.length > bytes.size()) {
        return std::nullopt;
    }
    const std::uint8_t idLength = reader.Read711(iso::kDrIdLength);
    if (iso::kDrId + idLength > record.length) {
        return std::nullopt;
    }
    record.extAttrLength = reader.Read711(iso::kDrExtAttrLength);
    record.extent = reader.Read733(iso::kDrExtent);
    record.mismatch.extent = reader.TakeByteOrderMismatch();
    record.dataLength = reader.Read733(iso::kDrDataLength);
    record.mismatch.dataLength = reader.TakeByteOrderMismatch();
    const auto date = reader.Bytes(iso::kDrRecordingDate, iso::kDrRecordingDateLength);
    record.date = RecordDate{date[0], date[1], date[2], date[3], date[4], date[5]};
    record.fileFlags = reader.Read711(iso::kDrFileFlags);
    record.identifier = reader.Bytes(iso::kDrId, idLength);
    return record;
}

std::span<const std::uint8_t> SystemUseArea(const DirectoryRecord& record,
                                            std::span<const std::uint8_t> bytes) {
    const std::size_t idLength = record.identifier.size();
    const std::size_t start = iso::kDrId + idLength + (idLength % 2 == 0 ? 1 : 0);
    const std::size_t end = std::min<std::size_t>(record.length, bytes.size());
    return start < end ? bytes.subspan(start, end - start) : std::span<const std::uint8_t>();
}

std::string EntryName(std::span<const std::uint8_t> identifier, bool joliet) {
    std::string name = RecordText(identifier, joliet);
    // A primary identifier holds no ';' before its version, so anything after the first one
    // is not name. Joliet names may hold one of their own (other writers let it through), so
    // only a version at the end goes.
    name.resize(joliet ? VersionStart(name)
                       : std::min(name.find(iso::kVersionSeparator), name.size()));
    return name;
}

}  // namespace nerit
