#include "writer/directory_record_builder.h"

#include "core/byte_writer.h"
#include "core/nerit_iso_node_object.h"
#include "core/record_text.h"
#include "platform/utf_text.h"

namespace nerit {

namespace {

// 33 + 2 * 110 + 1 padding byte = 254, the longest even record a Joliet name can fill.
constexpr std::size_t kMaxJolietCharacters = 110;

void PutFields(ByteWriter& record, const RecordFields& fields) {
    record.Write711(iso::kDrExtAttrLength, fields.extAttrLength);
    record.Write733(iso::kDrExtent, fields.extent);
    record.Write733(iso::kDrDataLength, fields.dataLength);
    const RecordDate& d = fields.date;
    const std::uint8_t date[] = {d.yearsSince1900, d.month, d.day, d.hour, d.minute, d.second, 0};
    record.WriteBytes(iso::kDrRecordingDate, date);
    record.Write711(iso::kDrFileFlags, fields.fileFlags);
    record.Write723(iso::kDrSequenceNumber, 1);
}

}  // namespace

RecordBytes BuildRecord(const RecordFields& fields, std::span<const std::uint8_t> identifier) {
    RecordBytes record;
    const std::size_t length =
        iso::kDrId + identifier.size() + (identifier.size() % 2 == 0 ? 1 : 0);
    record.length = std::min(length, iso::kMaxRecordLength);
    ByteWriter writer(std::span(record.bytes).first(record.length));
    writer.Write711(iso::kDrLength, static_cast<std::uint8_t>(record.length));
    PutFields(writer, fields);
    writer.Write711(iso::kDrIdLength, static_cast<std::uint8_t>(identifier.size()));
    writer.WriteBytes(iso::kDrId, identifier);
    return record;
}

RecordBytes BuildSelfRecord(const RecordFields& fields, std::uint8_t identifier) {
    const std::uint8_t id[] = {identifier};
    return BuildRecord(fields, id);
}

std::vector<std::uint8_t> PrimaryIdentifier(const NeritISONodeObject& node) {
    const std::string_view name = node.ShortNameText().View();
    std::vector<std::uint8_t> identifier(name.begin(), name.end());
    for (std::uint8_t& byte : identifier) {
        if (byte >= 'a' && byte <= 'z') {
            byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
        }
    }
    return identifier;
}

std::vector<std::uint8_t> JolietIdentifier(const NeritISONodeObject& node) {
    std::vector<std::uint8_t> identifier = ToJolietName(node.Name());
    if (identifier.size() > 2 * kMaxJolietCharacters) {
        std::size_t keep = 2 * kMaxJolietCharacters;
        // A high surrogate last would leave half a character.
        if (identifier[keep - 2] >= 0xD8 && identifier[keep - 2] <= 0xDB) {
            keep -= 2;
        }
        identifier.resize(keep);
    }
    return identifier;
}

std::size_t PrimaryIdentifierLength(const NeritISONodeObject& node) {
    return node.ShortNameText().View().size();
}

std::size_t JolietIdentifierLength(const NeritISONodeObject& node) {
    // Only a name longer than the limit has to be cut, where a surrogate pair counts.
    const std::size_t units = Utf16Length(node.Name());
    return units <= kMaxJolietCharacters ? 2 * units : JolietIdentifier(node).size();
}

}  // namespace nerit
