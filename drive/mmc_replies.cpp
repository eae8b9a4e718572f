/*
 * Turns raw reply buffers from a drive into the records of drive/mmc_records.h, each decoder
 * wrapping its span in a ByteReader and reading fields at fixed offsets. The capabilities and
 * write speed decoders share FindCapabilitiesPage, so both must be given the same MODE SENSE(10)
 * reply. The two TOC decoders share TocDescriptorOffset and must run in order, LBA first, since
 * the MSF pass only fills entries that the LBA pass appended. The decoders that append to a vector
 * never clear it first, so a caller that reuses one must empty it itself.
 */
#include "drive/mmc_replies.h"

#include <algorithm>

#include "core/byte_reader.h"
#include "drive/cdc_drive.h"
#include "drive/mmc_constants.h"

namespace nerit::drive {

namespace {

// Mode parameter header (10): the block descriptor length at bytes 6-7.
constexpr std::size_t kBlockDescriptorLengthOffset = 6;

// Capabilities page fields, from the page's start.
constexpr std::size_t kPageLengthOffset = 1;
constexpr std::size_t kReadFlagsOffset = 2;
constexpr std::size_t kWriteFlagsOffset = 3;
constexpr std::size_t kMediaFunctionFlagsOffset = 4;
constexpr std::size_t kLockFlagsOffset = 6;
constexpr std::size_t kMaxReadSpeedOffset = 8;
constexpr std::size_t kBufferSizeOffset = 12;
constexpr std::size_t kCurrentReadSpeedOffset = 14;
constexpr std::size_t kMaxWriteSpeedOffset = 18;
constexpr std::size_t kCurrentWriteSpeedOffset = 20;
// Pages longer than this carry the write speed descriptors.
constexpr std::uint8_t kShortestSpeedPageLength = 20;
constexpr std::size_t kSpeedCountOffset = 30;
constexpr std::size_t kFirstSpeedOffset = 32;
constexpr std::size_t kSpeedDescriptorBytes = 4;
constexpr std::size_t kRotationControlOffset = 1;
constexpr std::size_t kWriteSpeedOffset = 2;

// Disc information fields.
constexpr std::size_t kDiscStatusOffset = 2;
constexpr std::size_t kFirstTrackOffset = 3;
constexpr std::size_t kSessionsOffset = 4;
constexpr std::size_t kFirstTrackLastSessionOffset = 5;
constexpr std::size_t kLastTrackLastSessionOffset = 6;
constexpr std::size_t kDiscTypeOffset = 8;
constexpr std::size_t kDiscIdOffset = 12;
constexpr std::size_t kLeadInStartOffset = 17;
constexpr std::size_t kLastLeadOutStartOffset = 21;
constexpr std::uint8_t kErasableBit = 0x10;

// Track descriptor fields.
constexpr std::size_t kTocFirstTrackOffset = 2;
constexpr std::size_t kTocLastTrackOffset = 3;
constexpr std::size_t kAdrControlOffset = 1;
constexpr std::size_t kTrackNumberOffset = 2;
constexpr std::size_t kTrackStartOffset = 4;
constexpr std::size_t kTrackMsfOffset = 5;

// Yields only 0 or 1: the byte is shifted right so the wanted bit lands at bit 0, then masked;
// e.g. Bit(0x05, 2) is 1 and Bit(0x05, 1) is 0.
std::uint8_t Bit(std::uint8_t byte, int bit) {
    return static_cast<std::uint8_t>((byte >> bit) & 1);
}

// The page's offset in a MODE SENSE(10) reply, or none when it lies outside the reply.
bool FindCapabilitiesPage(const ByteReader& reader, std::size_t& page) {
    // The page sits right after the header and any block descriptors, so a descriptor length of 8
    // puts it 8 bytes past the header and a length of 0 puts it right at the header's end.
    page = mmc::kModeHeader10Bytes + reader.Read722(kBlockDescriptorLengthOffset);
    // The first byte is masked with kPageCodeMask before the compare, so bits outside that mask
    // cannot hide the page.
    return page < reader.Size() &&
           (reader.Read711(page) & mmc::kPageCodeMask) == mmc::kCapabilitiesPage;
}

// Three bytes of minute, second, frame after a leading zero.
std::array<std::uint8_t, 4> ReadMsf(const ByteReader& reader, std::size_t offset) {
    return {0, reader.Read711(offset), reader.Read711(offset + 1), reader.Read711(offset + 2)};
}

std::size_t TocDescriptorOffset(std::size_t index) {
    // Descriptors follow the TOC header at a fixed stride, so index 0 starts right after the
    // header and index 2 starts two descriptors further on.
    return mmc::kTocHeaderBytes + index * mmc::kTocDescriptorBytes;
}

}  // namespace

std::string DecodeInquiryName(std::span<const std::uint8_t> reply) {
    const auto bytes = ByteReader(reply).Bytes(mmc::kInquiryNameOffset, kDriveNameBytes);
    // The name is cut at the first zero byte; when there is none, every byte that Bytes returned
    // is kept.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return std::string(bytes.begin(), end);
}

bool DecodeCapabilities(std::span<const std::uint8_t> reply, CDC_CAPABILITIES& capabilities) {
    const ByteReader reader(reply);
    std::size_t page = 0;
    if (!FindCapabilitiesPage(reader, page)) {
        return false;
    }
    const std::uint8_t reads = reader.Read711(page + kReadFlagsOffset);
    const std::uint8_t writes = reader.Read711(page + kWriteFlagsOffset);
    const std::uint8_t lock = reader.Read711(page + kLockFlagsOffset);
    // Reset before filling, so the write speeds stay zero when the drive writes neither CD-R nor
    // CD-RW, and no field of an earlier decode lingers.
    capabilities = {};
    capabilities.readsCdR = Bit(reads, 0);
    capabilities.readsCdRw = Bit(reads, 1);
    capabilities.readsMethod2 = Bit(reads, 2);
    capabilities.writesCdR = Bit(writes, 0);
    capabilities.writesCdRw = Bit(writes, 1);
    capabilities.testWrite = Bit(writes, 2);
    capabilities.bufferUnderrunFree = Bit(reader.Read711(page + kMediaFunctionFlagsOffset), 7);
    capabilities.maxReadSpeed = reader.Read722(page + kMaxReadSpeedOffset);
    capabilities.bufferSize = reader.Read722(page + kBufferSizeOffset);
    capabilities.currentReadSpeed = reader.Read722(page + kCurrentReadSpeedOffset);
    if (capabilities.writesCdR != 0 || capabilities.writesCdRw != 0) {
        capabilities.maxWriteSpeed = reader.Read722(page + kMaxWriteSpeedOffset);
        capabilities.currentWriteSpeed = reader.Read722(page + kCurrentWriteSpeedOffset);
    }
    capabilities.lockSupported = Bit(lock, 0);
    capabilities.locked = Bit(lock, 1);
    return true;
}

void DecodeWriteSpeeds(std::span<const std::uint8_t> reply,
                       std::vector<CDC_WRITE_SPEED_DESC>& speeds) {
    const ByteReader reader(reply);
    std::size_t page = 0;
    if (!FindCapabilitiesPage(reader, page) ||
        reader.Read711(page + kPageLengthOffset) <= kShortestSpeedPageLength) {
        return;
    }
    // The drive's count is not taken on trust: each descriptor is checked to lie within the reply,
    // and the loop stops at the first that does not. E.g. a count of 3 reads descriptors at
    // page+32, page+36 and page+40.
    const std::size_t count = reader.Read722(page + kSpeedCountOffset);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t descriptor = page + kFirstSpeedOffset + i * kSpeedDescriptorBytes;
        if (!reader.Has(descriptor, kSpeedDescriptorBytes)) {
            break;
        }
        speeds.push_back({reader.Read711(descriptor + kRotationControlOffset),
                          reader.Read722(descriptor + kWriteSpeedOffset)});
    }
}

bool DecodeDiscInformation(std::span<const std::uint8_t> reply, CDC_DISC_INFO& info) {
    const ByteReader reader(reply);
    // A zero length field means the drive returned no disc information; info is left untouched
    // then.
    if (reader.Read722(0) == 0) {
        return false;
    }
    const std::uint8_t status = reader.Read711(kDiscStatusOffset);
    info = {};
    // The status byte packs three fields: 0x1E, for example, gives discStatus 2 (bits 0-1),
    // lastSessionState 3 (bits 2-3) and erasable 1 (bit 4).
    info.discStatus = status & 3;
    info.lastSessionState = (status >> 2) & 3;
    info.erasable = (status & kErasableBit) != 0 ? 1 : 0;
    info.firstTrack = reader.Read711(kFirstTrackOffset);
    info.sessions = reader.Read711(kSessionsOffset);
    info.firstTrackLastSession = reader.Read711(kFirstTrackLastSessionOffset);
    info.lastTrackLastSession = reader.Read711(kLastTrackLastSessionOffset);
    info.discType = reader.Read711(kDiscTypeOffset);
    info.discId = reader.Read732(kDiscIdOffset);
    info.leadInStart = ReadMsf(reader, kLeadInStartOffset);
    info.lastLeadOutStart = ReadMsf(reader, kLastLeadOutStartOffset);
    return true;
}

void DecodeTocLba(std::span<const std::uint8_t> reply, std::uint8_t& firstTrack,
                  std::uint8_t& lastTrack, std::vector<CDC_TOC_DESC>& tracks) {
    const ByteReader reader(reply);
    firstTrack = reader.Read711(kTocFirstTrackOffset);
    lastTrack = reader.Read711(kTocLastTrackOffset);
    // Computed in int, so a last track below the first gives a count of zero or less and no
    // entries. Tracks 1 to 3 give 3 descriptors, and the lead-out descriptor that follows them is
    // not read.
    const int count = lastTrack - firstTrack + 1;
    for (int i = 0; i < count; ++i) {
        const std::size_t descriptor = TocDescriptorOffset(static_cast<std::size_t>(i));
        if (!reader.Has(descriptor, mmc::kTocDescriptorBytes)) {
            break;
        }
        const std::uint8_t adrControl = reader.Read711(descriptor + kAdrControlOffset);
        CDC_TOC_DESC track;
        // The high nibble is ADR and the low nibble CONTROL; e.g. 0x14 gives adr 1 and control 4.
        track.adr = adrControl >> 4;
        track.control = adrControl & 0x0F;
        track.track = reader.Read711(descriptor + kTrackNumberOffset);
        track.startLba = reader.Read732(descriptor + kTrackStartOffset);
        tracks.push_back(track);
    }
}

void DecodeTocMsf(std::span<const std::uint8_t> reply, std::vector<CDC_TOC_DESC>& tracks) {
    const ByteReader reader(reply);
    // Walks the entries by index, so descriptor i of this reply must describe the same track as
    // entry i of the LBA pass; entries past the reply's end keep their earlier msf.
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::size_t descriptor = TocDescriptorOffset(i);
        if (!reader.Has(descriptor, mmc::kTocDescriptorBytes)) {
            break;
        }
        tracks[i].msf = ReadMsf(reader, descriptor + kTrackMsfOffset);
    }
}

}  // namespace nerit::drive
