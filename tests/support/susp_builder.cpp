/*
 * Encodes SUSP and Rock Ridge entries as raw bytes. SuspEntryBytes writes a header of signature,
 * length and version 1 before the data. Each named builder packs its fields and passes them
 * through SuspEntryBytes. Numbers use Both32's both-endian form, and Concat joins pieces, so a
 * test can put together a whole system use area from these parts.
 */
#include "tests/support/susp_builder.h"

#include "core/rock_ridge_format.h"

namespace nerit::test {

namespace {

SuspBytes Text(std::string_view text) {
    return SuspBytes(text.begin(), text.end());
}

}  // namespace

SuspBytes SuspEntryBytes(std::string_view signature, const SuspBytes& data,
                         std::optional<std::uint8_t> lengthOverride) {
    SuspBytes entry = Text(signature);
    // The length counts four header bytes plus the data, so an SP entry's 3 data bytes give 7. An
    // override replaces it, so a test can write an entry whose length disagrees with its bytes.
    entry.push_back(lengthOverride.value_or(static_cast<std::uint8_t>(4 + data.size())));
    entry.push_back(1);
    entry.insert(entry.end(), data.begin(), data.end());
    return entry;
}

SuspBytes Concat(std::initializer_list<SuspBytes> parts) {
    SuspBytes all;
    for (const SuspBytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

SuspBytes Both32(std::uint32_t value) {
    // Both-endian form puts the little-endian copy in bytes 0 to 3 and the big-endian copy in
    // bytes 4 to 7: 0x01020304 becomes 04 03 02 01 01 02 03 04.
    SuspBytes bytes(8);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        bytes[7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

SuspBytes Sp(std::uint8_t skip) {
    // SP data is the two check bytes and then the skip count.
    return SuspEntryBytes(susp::kSp, {susp::kSpCheckFirst, susp::kSpCheckSecond, skip});
}

SuspBytes St() {
    return SuspEntryBytes(susp::kSt, {});
}

SuspBytes Ce(std::uint32_t lba, std::uint32_t offset, std::uint32_t length) {
    return SuspEntryBytes(susp::kCe, Concat({Both32(lba), Both32(offset), Both32(length)}));
}

SuspBytes Er(std::string_view id) {
    const std::string_view description = "test extension";
    // ER data opens with the identifier length, the descriptor length, a source length of 0 and
    // extension version 1. The identifier and description texts follow, with no source text.
    SuspBytes data = {static_cast<std::uint8_t>(id.size()),
                      static_cast<std::uint8_t>(description.size()), 0, 1};
    return SuspEntryBytes(susp::kEr, Concat({data, Text(id), Text(description)}));
}

SuspBytes Px(std::uint32_t mode, std::uint32_t links, std::uint32_t uid, std::uint32_t gid,
             std::optional<std::uint32_t> serial) {
    SuspBytes data = Concat({Both32(mode), Both32(links), Both32(uid), Both32(gid)});
    // The serial number is appended only when given, which makes the entry 44 bytes instead of 36.
    if (serial) {
        data = Concat({data, Both32(*serial)});
    }
    return SuspEntryBytes(rrip::kPx, data);
}

SuspBytes Pn(std::uint32_t high, std::uint32_t low) {
    return SuspEntryBytes(rrip::kPn, Concat({Both32(high), Both32(low)}));
}

SuspBytes Nm(std::uint8_t flags, std::string_view text) {
    return SuspEntryBytes(rrip::kNm, Concat({{flags}, Text(text)}));
}

SuspBytes Sl(std::uint8_t flags,
             std::initializer_list<std::pair<std::uint8_t, std::string_view>> components) {
    SuspBytes data = {flags};
    for (const auto& [componentFlags, text] : components) {
        // Each component record is its flags, its text length and its text, so ("a", flags 0) adds
        // 00 01 61.
        data = Concat({data, {componentFlags, static_cast<std::uint8_t>(text.size())}, Text(text)});
    }
    return SuspEntryBytes(rrip::kSl, data);
}

SuspBytes Cl(std::uint32_t lba) {
    return SuspEntryBytes(rrip::kCl, Both32(lba));
}
SuspBytes Pl(std::uint32_t lba) {
    return SuspEntryBytes(rrip::kPl, Both32(lba));
}
SuspBytes Re() {
    return SuspEntryBytes(rrip::kRe, {});
}

SuspBytes Tf(std::uint8_t flags, std::initializer_list<SuspBytes> times) {
    SuspBytes data = {flags};
    for (const SuspBytes& time : times) {
        // Times are appended in the order given; nothing here checks them against the flags.
        data = Concat({data, time});
    }
    return SuspEntryBytes(rrip::kTf, data);
}

SuspBytes ShortTime(std::uint8_t yearsSince1900, std::uint8_t month, std::uint8_t day,
                    std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                    std::int8_t offset) {
    // The offset is stored as its two's-complement byte, so -4 is written as 0xFC.
    return {yearsSince1900, month, day, hour, minute, second, static_cast<std::uint8_t>(offset)};
}

SuspBytes LongTime(std::string_view digits, std::int8_t offset) {
    return Concat({Text(digits), {static_cast<std::uint8_t>(offset)}});
}

}  // namespace nerit::test
