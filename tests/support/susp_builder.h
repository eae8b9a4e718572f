// Builds System Use Sharing Protocol entries byte by byte for tests and seeds: the protocol's own
// (SP, ST, CE, ER) and Rock Ridge's, damaged ones included through the raw Entry.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace nerit::test {

using SuspBytes = std::vector<std::uint8_t>;

// An entry with the length its data gives it, or lengthOverride when it must lie.
SuspBytes SuspEntryBytes(std::string_view signature, const SuspBytes& data,
                         std::optional<std::uint8_t> lengthOverride = std::nullopt);
SuspBytes Concat(std::initializer_list<SuspBytes> parts);
SuspBytes Both32(std::uint32_t value);

SuspBytes Sp(std::uint8_t skip);
SuspBytes St();
SuspBytes Ce(std::uint32_t lba, std::uint32_t offset, std::uint32_t length);
SuspBytes Er(std::string_view id);

SuspBytes Px(std::uint32_t mode, std::uint32_t links, std::uint32_t uid, std::uint32_t gid,
             std::optional<std::uint32_t> serial = std::nullopt);
SuspBytes Pn(std::uint32_t high, std::uint32_t low);
SuspBytes Nm(std::uint8_t flags, std::string_view text);
// Components as (flags, text).
SuspBytes Sl(std::uint8_t flags,
             std::initializer_list<std::pair<std::uint8_t, std::string_view>> components);
SuspBytes Cl(std::uint32_t lba);
SuspBytes Pl(std::uint32_t lba);
SuspBytes Re();
// TF with the times already encoded, in their order.
SuspBytes Tf(std::uint8_t flags, std::initializer_list<SuspBytes> times);
SuspBytes ShortTime(std::uint8_t yearsSince1900, std::uint8_t month, std::uint8_t day,
                    std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                    std::int8_t offset = 0);
// digits: "YYYYMMDDHHMMSShh".
SuspBytes LongTime(std::string_view digits, std::int8_t offset = 0);

}  // namespace nerit::test
