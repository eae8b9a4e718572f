#include "writer/directory_record_builder.h"

#include <algorithm>

#include "core/byte_writer.h"
#include "core/nerit_iso_node_object.h"
#include "core/record_text.h"
#include "platform/utf_text.h"

namespace nerit {

namespace {

// A cut Joliet name keeps an extension of at most this many characters after its '.'.
constexpr std::size_t kMaxKeptExtension = 16;

bool IsHighSurrogate(std::uint8_t highByte) {
    return highByte >= 0xD8 && highByte <= 0xDB;
}

// The unit where the extension a cut keeps begins (its '.'), or the count when none is kept: an
// empty stem or extension, or a long one, is not one.
std::size_t ExtensionStart(std::span<const std::uint8_t> units) {
    const std::size_t count = units.size() / 2;
    for (std::size_t at = count; at-- > 1 && count - at <= kMaxKeptExtension + 1;) {
        if (units[2 * at] == 0 && units[2 * at + 1] == '.') {
            return at + 1 == count ? count : at;
        }
    }
    return count;
}

// Units within kMaxJolietCharacters with the marker in front of their extension: the stem
// gives up what does not fit.
std::vector<std::uint8_t> FitJoliet(std::vector<std::uint8_t> units, std::string_view marker) {
    const std::size_t count = units.size() / 2;
    if (marker.empty() && count <= kMaxJolietCharacters) {
        return units;
    }
    const std::size_t dot = ExtensionStart(units);
    const std::size_t tail = marker.size() + count - dot;
    std::size_t stem = std::min(dot, kMaxJolietCharacters - std::min(kMaxJolietCharacters, tail));
    if (stem < dot && stem > 0 && IsHighSurrogate(units[2 * (stem - 1)])) {
        --stem;
    }
    std::vector<std::uint8_t> fitted(units.begin(),
                                     units.begin() + static_cast<std::ptrdiff_t>(2 * stem));
    for (const char c : marker) {
        fitted.push_back(0);
        fitted.push_back(static_cast<std::uint8_t>(c));
    }
    fitted.insert(fitted.end(), units.begin() + static_cast<std::ptrdiff_t>(2 * dot), units.end());
    return fitted;
}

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

std::size_t RecordLength(std::size_t identifierLength, std::size_t systemUseLength) {
    const std::size_t length =
        iso::kDrId + identifierLength + (identifierLength % 2 == 0 ? 1 : 0) + systemUseLength;
    return length + length % 2;
}

RecordBytes BuildRecord(const RecordFields& fields, std::span<const std::uint8_t> identifier,
                        std::span<const std::uint8_t> systemUse) {
    RecordBytes record;
    record.length =
        std::min(RecordLength(identifier.size(), systemUse.size()), iso::kMaxRecordLength);
    ByteWriter writer(std::span(record.bytes).first(record.length));
    writer.Write711(iso::kDrLength, static_cast<std::uint8_t>(record.length));
    PutFields(writer, fields);
    writer.Write711(iso::kDrIdLength, static_cast<std::uint8_t>(identifier.size()));
    writer.WriteBytes(iso::kDrId, identifier);
    writer.WriteBytes(RecordLength(identifier.size()), systemUse);
    return record;
}

RecordBytes BuildSelfRecord(const RecordFields& fields, std::uint8_t identifier,
                            std::span<const std::uint8_t> systemUse) {
    const std::uint8_t id[] = {identifier};
    return BuildRecord(fields, id, systemUse);
}

std::vector<std::uint8_t> PrimaryIdentifier(const NeritISONodeObject& node,
                                            std::string_view marker) {
    const std::string_view name = node.ShortNameText().View();
    std::string numbered;
    if (!marker.empty()) {
        const std::size_t dot = name.rfind('.');
        const std::string_view extension =
            dot == std::string_view::npos
                ? std::string_view{}
                : Utf8Prefix(name.substr(dot), 1 + ShortName::kMaxExtension);
        const std::size_t room = ShortName::kMaxBase - std::min(ShortName::kMaxBase, marker.size());
        numbered = std::string(Utf8Prefix(name.substr(0, name.find('.')), room));
        numbered.append(marker).append(extension);
    }
    const std::string_view text = marker.empty() ? name : numbered;
    std::vector<std::uint8_t> identifier(text.size());
    std::transform(text.begin(), text.end(), identifier.begin(),
                   [](char c) { return static_cast<std::uint8_t>(PrimaryIdentifierByte(c)); });
    return identifier;
}

std::vector<std::uint8_t> JolietIdentifier(const NeritISONodeObject& node,
                                           std::string_view marker) {
    // The characters Joliet forbids are ASCII, which UTF-8 never uses inside another
    // character, so they are replaced in the name itself, where most names have none.
    const std::string& name = node.Name();
    const auto forbidden = [](char c) {
        return iso::ForbiddenInJoliet(static_cast<unsigned char>(c));
    };
    if (std::none_of(name.begin(), name.end(), forbidden)) {
        return FitJoliet(ToJolietName(name), marker);
    }
    std::string replaced = name;
    std::replace_if(replaced.begin(), replaced.end(), forbidden, kIdentifierReplacement);
    return FitJoliet(ToJolietName(replaced), marker);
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
