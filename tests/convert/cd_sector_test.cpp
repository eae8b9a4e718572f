// The pieces of a raw sector on their own: the EDC against a bit-at-a-time CRC over every
// length and alignment (both the folding and the table paths, and each way of folding), and
// BCD counting.
#include <gtest/gtest.h>

#include <vector>

#include "core/cd_address.h"
#include "core/cd_edc.h"
#include "core/cd_edc_folding.h"

namespace nerit::test {
namespace {

// The EDC's definition, one bit at a time.
std::uint32_t BitwiseEdc(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0;
    for (const std::uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1U) ^ ((crc & 1U) != 0 ? 0xD8018001U : 0U);
        }
    }
    return crc;
}

// A sector's worth of noise and some, to start pieces at every alignment.
std::vector<std::uint8_t> NoiseBytes(std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(2100 + 16);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(seed >> 24U);
    }
    return bytes;
}

TEST(CdEdc, EqualsTheBitwiseDefinitionForEveryLengthAndAlignment) {
    const std::vector<std::uint8_t> bytes = NoiseBytes(12345);
    for (std::size_t offset = 0; offset < 16; offset += 5) {
        for (std::size_t length = 0; length <= 2100; ++length) {
            const std::span<const std::uint8_t> piece(bytes.data() + offset, length);
            ASSERT_EQ(CdEdc(piece), BitwiseEdc(piece)) << offset << " " << length;
        }
    }
}

// CdEdc folds the widest way the processor has, so the other is checked here on its own: the
// whole blocks it folds, from a CRC carried in, against the bit-at-a-time definition.
TEST(CdEdc, EachFoldingThisProcessorHasEqualsTheBitwiseDefinition) {
    const std::vector<std::uint8_t> bytes = NoiseBytes(54321);
    for (const EdcFolding folding : {EdcFolding::kNarrow, EdcFolding::kWide}) {
        if (!FoldCdEdcWith(folding, 0, bytes)) {
            continue;  // not on this processor
        }
        for (std::size_t offset = 0; offset < 16; offset += 3) {
            for (std::size_t length = 128; length <= 2100; length += 7) {
                const std::span<const std::uint8_t> piece(bytes.data() + offset, length);
                const std::uint32_t carried = BitwiseEdc(std::span(bytes).first(offset));
                const auto folded = FoldCdEdcWith(folding, carried, piece);
                ASSERT_TRUE(folded.has_value());
                ASSERT_EQ(folded->bytes, length / 16 * 16);
                ASSERT_EQ(folded->crc, BitwiseEdc(std::span(bytes).first(offset + folded->bytes)))
                    << static_cast<int>(folding) << " " << offset << " " << length;
            }
        }
    }
}

TEST(CdAddress, IncrementBcdCarriesIntoTheHighDigitAndWrapsAt99) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0x01}, {0x08, 0x09}, {0x09, 0x10}, {0x19, 0x20},
        {0x74, 0x75}, {0x59, 0x60}, {0x98, 0x99}, {0x99, 0x00},
    };
    for (const auto& [value, next] : cases) {
        EXPECT_EQ(IncrementBcd(value), next) << int{value};
    }
}

TEST(CdAddress, MinuteNinetyNineWrapsToZero) {
    CdAddress address;
    address.minute = 0x99;
    address.second = 0x59;
    address.frame = 0x74;
    address.Advance();
    EXPECT_EQ(address.minute, 0x00);
    EXPECT_EQ(address.second, 0x00);
    EXPECT_EQ(address.frame, 0x00);
}

// Workers encode batches from their first sector's index, so that address must be the one
// counting frame by frame gives, through every carry and the wrap after minute 99.
TEST(CdAddress, OfSectorMatchesAdvancingFromTheTrackStart) {
    CdAddress counted;
    const std::uint64_t wrap = std::uint64_t{100} * 60 * 75;
    for (std::uint64_t index = 0; index < wrap + 200; ++index) {
        const CdAddress direct = CdAddress::OfSector(index);
        ASSERT_EQ(direct.minute, counted.minute) << index;
        ASSERT_EQ(direct.second, counted.second) << index;
        ASSERT_EQ(direct.frame, counted.frame) << index;
        counted.Advance();
    }
}

}  // namespace
}  // namespace nerit::test
