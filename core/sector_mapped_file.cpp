/*
 * Presents a file that stores an ISO 9660 volume's sectors at some stride after a header, raw or
 * plain, as a flat logical image of 2048-byte sectors, for reading, writing and seeking. Opening
 * finds the primary volume descriptor to fix dataOffset_, the file offset of logical sector 16's
 * user data, and can measure the stride from the gap to the next descriptor. LearnFormat then
 * detects the stored sector format from the bytes before that offset, sets up rawWriter_ for raw
 * sectors and bounds writes before a Nero footer. The system area (sectors 0 to 15) is not mapped:
 * it reads as zeros and writes to it are dropped. Every logical position goes through FileOffset,
 * and Close pads written files and resets all state.
 */
#include "core/sector_mapped_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "core/cd_sector_layout.h"
#include "core/iso9660.h"
#include "core/nero_footer.h"

namespace nerit {

namespace {

// Small enough to cost little for a plain image, whose descriptor is at 32 KiB: every page of
// a buffer touched for the first time is a page fault, which costs dearly in a virtual machine.
constexpr std::uint64_t kSearchChunk = 64U << 10U;
// Raw sectors gathered by one read when the stride leaves gaps between user data.
constexpr std::uint32_t kSectorsPerGather = 256;
// One read of sectors moves at most this much, so its 32-bit length never overflows.
constexpr std::uint32_t kMaxReadBytes = 1U << 30U;

}  // namespace

// stride_ starts as the layout's value; LocateSectors may replace it with a measured one.
SectorMappedFile::SectorMappedFile(const Layout& layout)
    : layout_(layout), stride_(layout.stride) {}

SectorMappedFile::~SectorMappedFile() {
    // The qualified call runs this class's Close, so a written file is still padded while the
    // object is destroyed.
    SectorMappedFile::Close();
}

bool SectorMappedFile::Open(const std::string& fileName, std::string_view mode) {
    // Closing first resets every field left by an earlier file before the new one is recognised.
    Close();
    // Any of '+', 'w' or 'a' in the mode counts as opening for writing, which a format that cannot
    // be encoded refuses.
    return NeritFile::Open(fileName, mode) &&
           Recognise(mode.find_first_of("+wa") != std::string_view::npos);
}

bool SectorMappedFile::Open(FileHandle file) {
    Close();
    handle = std::move(file);
    // An adopted handle is always recognised as read-only, so the unwritable-format check does not
    // apply.
    return IsOpen() && Recognise(false);
}

// Locating must come first: LearnFormat reads the bytes just before dataOffset_, which
// LocateSectors sets.
bool SectorMappedFile::Recognise(bool writing) {
    if (!LocateSectors()) {
        Close();
        return false;
    }
    LearnFormat();
    // User data written into sectors of a layout that cannot be encoded would leave them
    // invalid: such a file is only read, and can still be saved as a plain image.
    if (writing && format_.GetKind() == StoredSectorFormat::Kind::kUnwritable) {
        Close();
        errno = ENOTSUP;
        return false;
    }
    position_ = 0;
    return true;
}

void SectorMappedFile::LearnFormat() {
    std::array<std::uint8_t, cd::kForm1UserDataOffset> front{};
    // Reads up to the length of a raw Mode 1 sector's lead-in before the descriptor; a file with
    // less in front of it gets fewer bytes.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(front.size(), dataOffset_));
    const std::size_t got = ReadAt(*handle, dataOffset_ - want, front.data(), want);
    // A short read hands Detect an empty span rather than partial bytes.
    format_ = StoredSectorFormat::Detect(stride_, std::span(front).first(got == want ? want : 0));
    // The file offset where logical sector 16's stored sector begins, header included.
    const std::uint64_t sixteenth = dataOffset_ - format_.UserDataOffset();
    if (format_.IsRaw()) {
        rawWriter_.emplace(format_, sixteenth);
    }
    if (!layout_.endsAtNeroFooter) {
        return;
    }
    if (const auto chunks = NeroChunkListOffset(*handle)) {
        // Whole stored sectors between sector 16 and the footer's chunk list, none if the list
        // lies before it. With a stride of 2352 and the list 100 strides past sector 16, writes
        // end at logical byte (16 + 100) × 2048.
        const std::uint64_t sectors = *chunks > sixteenth ? (*chunks - sixteenth) / stride_ : 0;
        writeEnd_ = (iso::kSystemAreaSectors + sectors) * iso::kSectorSize;
    }
}

// The count of logical sectors below the write bound, clamped to 32 bits; none when writes are not
// bounded.
std::optional<std::uint32_t> SectorMappedFile::SectorLimit() const {
    if (!writeEnd_) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(
        *writeEnd_ / iso::kSectorSize, std::numeric_limits<std::uint32_t>::max()));
}

// A limit of zero searches the whole file.
std::uint64_t SectorMappedFile::SearchEnd() const {
    const std::uint64_t length = handle->Length();
    if (layout_.searchLimit == 0) {
        return length;
    }
    // Windows overlap by six bytes, so a signature across two reads is still seen; the last
    // window is the one that starts below the limit.
    const std::uint64_t step = layout_.searchWindow - 6;
    // With a window of 64 and a limit of 100, the step is 58 and the last window starts at 58, so
    // the search stops at byte 122 or at the file's end.
    const std::uint64_t lastStart = (layout_.searchLimit - 1) / step * step;
    return std::min(length, lastStart + layout_.searchWindow);
}

// Scans [from, end) in chunks of kSearchChunk and returns the file offset of the first standard
// identifier found.
std::optional<std::uint64_t> SectorMappedFile::FindSignature(std::uint64_t from,
                                                             std::uint64_t end) {
    const std::string_view signature = iso::kStandardId;
    std::vector<char> chunk;
    for (std::uint64_t at = from; at + signature.size() <= end;) {
        const std::uint64_t want = std::min<std::uint64_t>(kSearchChunk, end - at);
        chunk.resize(want);
        const std::size_t got = ReadAt(*handle, at, chunk.data(), want);
        const std::string_view text(chunk.data(), got);
        const std::size_t found = text.find(signature);
        if (found != std::string_view::npos) {
            return at + found;
        }
        // A short read means the file ended or failed, so the search stops there.
        if (got < signature.size() || got < want) {
            return std::nullopt;
        }
        // Steps back by one less than the signature's length, so a signature split across two
        // chunks is still found in the next.
        at += got - (signature.size() - 1);
    }
    return std::nullopt;
}

bool SectorMappedFile::LocateSectors() {
    const std::uint64_t end = SearchEnd();
    const auto first = FindSignature(0, end);
    // The descriptor type byte sits just before the signature, so a signature at offset 0 leaves
    // no room for it.
    if (!first || *first == 0) {
        return false;
    }
    std::uint8_t type = 0;
    if (ReadAt(*handle, *first - 1, &type, 1) != 1 || type != iso::kVdTypePrimary) {
        return false;
    }
    // The descriptor's own start is logical sector 16's user data, from which every other position
    // is mapped.
    dataOffset_ = *first - 1;
    if (!layout_.measureStride) {
        return true;
    }
    // The next descriptor cannot begin inside the first one's own sector, so a signature
    // within its 2048 bytes (in an identifier, say) is not taken for the second one.
    const auto second = FindSignature(dataOffset_ + iso::kSectorSize + 1, end);
    if (!second) {
        return false;
    }
    // The second search starts past 2048 bytes of the first descriptor, so a measured stride lies
    // between 2048 and the raw sector size.
    const std::uint64_t stride = *second - 1 - dataOffset_;
    if (stride > iso::kRawSectorSize) {
        return false;
    }
    stride_ = static_cast<std::uint32_t>(stride);
    return true;
}

// Expects a position at or past the system area; a smaller one would wrap the sector count below
// zero.
std::optional<std::uint64_t> SectorMappedFile::FileOffset(std::uint64_t position) const {
    const std::uint64_t sector = position / iso::kSectorSize - iso::kSystemAreaSectors;
    const std::uint64_t within = position % iso::kSectorSize;
    const std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
    // Refuses any offset beyond the largest signed 64-bit value, so it always fits an off_t.
    if (sector > (limit - dataOffset_ - within) / stride_) {
        return std::nullopt;
    }
    // For example, with a stride of 2352, position 34816 (sector 17, byte 0) maps to dataOffset_ +
    // 2352.
    return dataOffset_ + sector * stride_ + within;
}

// Gives the descriptor and file offset of a logical range that is stored as one run of bytes.
std::optional<FileRange> SectorMappedFile::ContiguousRange(std::uint64_t position,
                                                           std::uint64_t length) const {
    // With a stride other than 2048, user data breaks between sectors, so the range must stay
    // within one sector.
    if (!IsOpen() || position < iso::kSystemAreaBytes ||
        (stride_ != iso::kSectorSize &&
         position / iso::kSectorSize != (position + length - 1) / iso::kSectorSize)) {
        return std::nullopt;
    }
    const auto offset = FileOffset(position);
    if (!offset) {
        return std::nullopt;
    }
    return FileRange{handle->Descriptor(), *offset};
}

std::optional<FileRange> SectorMappedFile::WritableRange(std::uint64_t position,
                                                         std::uint64_t length) const {
    // Raw sectors must go through rawWriter_, which encodes them, so no direct range is given for
    // them, nor for one past the write bound.
    if (format_.IsRaw() || (writeEnd_ && position + length > *writeEnd_)) {
        return std::nullopt;
    }
    return ContiguousRange(position, length);
}

void SectorMappedFile::EndAfterSectors(std::uint32_t volumeSectors) {
    // Cuts the file so that its sectors end after volumeSectors logical sectors, e.g. 20 sectors
    // at stride 2352 give dataOffset_ + 4 × 2352.
    if (IsOpen() && layout_.endsWithVolume && volumeSectors >= iso::kSystemAreaSectors) {
        const std::uint64_t length =
            dataOffset_ + (std::uint64_t{volumeSectors} - iso::kSystemAreaSectors) * stride_;
        // The volume is whole without this: a failure only leaves unused sectors behind.
        static_cast<void>(::ftruncate(handle->Descriptor(), static_cast<off_t>(length)));
    }
}

std::uint32_t SectorMappedFile::Read(void* buffer, std::uint32_t length) {
    // The position moves by what was read, which may be less than asked.
    const std::uint32_t done = ReadLogical(position_, static_cast<std::uint8_t*>(buffer), length);
    position_ += done;
    return done;
}

ResultCode SectorMappedFile::ReadSectors(std::uint32_t lba, std::span<std::uint8_t> out) {
    const std::uint64_t start = std::uint64_t{lba} * iso::kSectorSize;
    for (std::size_t done = 0; done < out.size();) {
        // Pieces of at most kMaxReadBytes keep each length within 32 bits.
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::size_t>(kMaxReadBytes, out.size() - done));
        const std::uint32_t got = ReadLogical(start + done, out.data() + done, piece);
        done += got;
        if (got < piece) {
            // Only the rest of a last partial sector may be missing, and it reads as zeros.
            const std::uint64_t end = start + done;
            // A short read is accepted only at the logical end, inside a final partial sector,
            // with less than a sector still wanted.
            if (end != LogicalSize() || (end % iso::kSectorSize) == 0 ||
                out.size() - done >= iso::kSectorSize) {
                return ResultCode::kReadFailed;
            }
            std::memset(out.data() + done, 0, out.size() - done);
            return ResultCode::kSuccess;
        }
    }
    return ResultCode::kSuccess;
}

std::uint32_t SectorMappedFile::ReadLogical(std::uint64_t position, std::uint8_t* out,
                                            std::uint32_t length) {
    if (!IsOpen()) {
        return 0;
    }
    std::uint32_t done = 0;
    // System-area bytes are not stored, so they are filled with zeros and the mapped read starts
    // after them.
    if (position < iso::kSystemAreaBytes) {
        done = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(length, iso::kSystemAreaBytes - position));
        std::memset(out, 0, done);
    }
    return done + ReadMapped(position + done, out + done, length - done);
}

bool SectorMappedFile::HoldsSystemArea() const {
    // True only when sectors 0 to 15 are stored from file offset 0 at the same stride, so the file
    // itself holds the system area.
    return IsOpen() && dataOffset_ == SystemAreaSectorOffset(iso::kSystemAreaSectors);
}

std::uint64_t SectorMappedFile::SystemAreaSectorOffset(std::uint32_t sector) const {
    // The file offset of a stored sector's user data, counting from file offset 0.
    return std::uint64_t{sector} * stride_ + format_.UserDataOffset();
}

bool SectorMappedFile::WriteSystemArea(std::span<const std::uint8_t> bytes) {
    // Raw sectors would need encoding, so these writes take plain sectors only.
    if (!HoldsSystemArea() || format_.IsRaw() || bytes.size() != iso::kSystemAreaBytes) {
        return false;
    }
    for (std::uint32_t sector = 0; sector < iso::kSystemAreaSectors; ++sector) {
        if (WriteAt(*handle, SystemAreaSectorOffset(sector),
                    bytes.data() + std::size_t{sector} * iso::kSectorSize,
                    iso::kSectorSize) != iso::kSectorSize) {
            return false;
        }
    }
    // Marks the file as written, so Close pads it to a whole stride.
    written_ = true;
    return true;
}

bool SectorMappedFile::ReadSystemArea(std::span<std::uint8_t> out) {
    if (!HoldsSystemArea() || out.size() != iso::kSystemAreaBytes) {
        return false;
    }
    for (std::uint32_t sector = 0; sector < iso::kSystemAreaSectors; ++sector) {
        if (ReadAt(*handle, SystemAreaSectorOffset(sector),
                   out.data() + std::size_t{sector} * iso::kSectorSize,
                   iso::kSectorSize) != iso::kSectorSize) {
            return false;
        }
    }
    return true;
}

std::uint32_t SectorMappedFile::ReadMapped(std::uint64_t position, std::uint8_t* out,
                                           std::uint32_t length) {
    if (length == 0) {
        return 0;
    }
    const auto start = FileOffset(position);
    if (!start) {
        return 0;
    }
    // With a stride of 2048 the user data is contiguous and one read serves.
    if (stride_ == iso::kSectorSize) {
        return static_cast<std::uint32_t>(ReadAt(*handle, *start, out, length));
    }
    // Gather runs of raw sectors with one read each, then pick their user data out.
    std::uint32_t done = 0;
    while (done < length) {
        const std::uint64_t at = position + done;
        const auto rawStart = FileOffset(at);
        if (!rawStart) {
            break;
        }
        const std::uint32_t within = static_cast<std::uint32_t>(at % iso::kSectorSize);
        // At most kSectorsPerGather sectors' worth of user data is gathered per read.
        const std::uint32_t wanted =
            std::min(length - done, kSectorsPerGather * iso::kSectorSize - within);
        const std::uint32_t pieces = (within + wanted + iso::kSectorSize - 1) / iso::kSectorSize;
        const std::uint32_t lastLength = within + wanted - (pieces - 1) * iso::kSectorSize;
        // The raw bytes from the first wanted byte to the last. With stride 2352, within 100 and
        // wanted 4000: pieces is 3, lastLength is 4 and span is 2 × 2352 + 4 − 100 = 4608.
        const std::size_t span = std::size_t{pieces - 1} * stride_ + lastLength - within;
        // scratch_ only grows, so later gathers reuse it.
        scratch_.resize(std::max<std::size_t>(scratch_.size(), span));
        const std::size_t got = ReadAt(*handle, *rawStart, scratch_.data(), span);
        for (std::uint32_t piece = 0; piece < pieces; ++piece) {
            // In the same example the pieces start at 0, 2252 and 4604 in scratch_ and copy 1948,
            // 2048 and 4 bytes.
            const std::size_t from = piece == 0 ? 0 : std::size_t{piece} * stride_ - within;
            const std::uint32_t pieceLength =
                std::min(length - done, iso::kSectorSize - (piece == 0 ? within : 0));
            const std::size_t available = got > from ? got - from : 0;
            const auto copied =
                static_cast<std::uint32_t>(std::min<std::size_t>(pieceLength, available));
            std::memcpy(out + done, scratch_.data() + from, copied);
            done += copied;
            // A short raw read ends the whole read with what was copied so far.
            if (copied < pieceLength) {
                return done;
            }
        }
    }
    return done;
}

std::uint32_t SectorMappedFile::Write(const void* buffer, std::uint32_t length) {
    if (!IsOpen()) {
        return 0;
    }
    if (writeEnd_) {
        // Writes at or past the write bound are dropped, and those crossing it are cut at it.
        length = position_ >= *writeEnd_ ? 0
                                         : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                               length, *writeEnd_ - position_));
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    if (position_ < iso::kSystemAreaBytes) {
        // Bytes aimed at the system area are counted as written but not stored.
        done = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(length, iso::kSystemAreaBytes - position_));
    }
    done += WriteMapped(position_ + done, in + done, length - done);
    position_ += done;
    return done;
}

std::uint32_t SectorMappedFile::WriteMapped(std::uint64_t position, const std::uint8_t* in,
                                            std::uint32_t length) {
    // Writes nothing if the range's last byte has no file offset.
    if (length == 0 || !FileOffset(position + length - 1)) {
        return 0;
    }
    // Set before writing, so even a failed write makes Close pad.
    written_ = true;
    if (rawWriter_) {
        return rawWriter_->Write(*handle, position, std::span(in, length));
    }
    return WritePlain(position, in, length);
}

std::uint32_t SectorMappedFile::WritePlain(std::uint64_t position, const std::uint8_t* in,
                                           std::uint32_t length) {
    std::uint32_t done = 0;
    while (done < length) {
        const std::uint64_t at = position + done;
        const auto offset = FileOffset(at);
        if (!offset) {
            break;
        }
        // With a stride of 2048 the sectors are contiguous and go out in one piece.
        const std::uint32_t within = static_cast<std::uint32_t>(at % iso::kSectorSize);
        // Otherwise each write stops at the end of a sector's user data, as the next sector's lies
        // one stride on.
        const std::uint32_t piece = stride_ == iso::kSectorSize
                                        ? length - done
                                        : std::min(length - done, iso::kSectorSize - within);
        const std::size_t put = WriteAt(*handle, *offset, in + done, piece);
        done += static_cast<std::uint32_t>(put);
        // A short write stops the loop and returns what was stored.
        if (put < piece) {
            break;
        }
    }
    return done;
}

std::uint64_t SectorMappedFile::EndPosition() const {
    const std::uint64_t length = handle->Length();
    // A file that ends at or before the descriptor holds only the system area.
    if (length <= dataOffset_) {
        return iso::kSystemAreaBytes;
    }
    // Whole user-data areas, then the user-data bytes of a trailing partial raw sector.
    const std::uint64_t data = length - dataOffset_;
    // Counts sectors whose full 2048 bytes of user data are present. With stride 2352 and 5704
    // bytes past dataOffset_, two are whole and the last 1000 bytes add to them.
    const std::uint64_t whole =
        data >= iso::kSectorSize ? (data - iso::kSectorSize) / stride_ + 1 : 0;
    const std::uint64_t rest = data > whole * stride_ ? data - whole * stride_ : 0;
    return iso::kSystemAreaBytes + whole * iso::kSectorSize +
           std::min<std::uint64_t>(rest, iso::kSectorSize);
}

int SectorMappedFile::Seek(std::int64_t offset, int origin) {
    std::uint64_t base = 0;
    switch (origin) {
        case kSeekFromStart:
            break;
        case kSeekFromCurrent:
            base = position_;
            break;
        case kSeekFromEnd:
            base = IsOpen() ? EndPosition() : 0;
            break;
        default:
            return 0;
    }
    // Written as -(offset + 1) + 1 so the most negative offset does not overflow; a move below
    // zero clamps to 0.
    if (offset < 0 && static_cast<std::uint64_t>(-(offset + 1)) + 1 > base) {
        position_ = 0;
    } else {
        // The position may go past the end; a read there returns nothing.
        position_ = base + static_cast<std::uint64_t>(offset);
    }
    return 0;
}

// Whole strides counted from where the sectors begin, so that a file behind a header of any
// length ends on a sector's end.
void SectorMappedFile::PadToStride() {
    // Works on the file's raw length, header included.
    const std::uint64_t length = handle->Length();
    // Where the sector grid starts within a stride: the start of sector 16's stored sector, taken
    // modulo the stride.
    const std::uint64_t origin = (dataOffset_ - format_.UserDataOffset()) % stride_;
    // With stride 2352 and origin 0, a length of 5000 leaves 296 bytes, so 2056 zeros are
    // appended.
    const std::uint64_t rest = length > origin ? (length - origin) % stride_ : 0;
    if (rest != 0) {
        const std::vector<std::uint8_t> zeros(stride_ - rest, 0);
        WriteAt(*handle, length, zeros.data(), zeros.size());
    }
}

void SectorMappedFile::Close() {
    // Padding would push a footer that ends the file away from its end.
    if (IsOpen() && layout_.padOnClose && written_ && !writeEnd_) {
        PadToStride();
    }
    // Padding must precede this, as it needs the open handle.
    NeritFile::Close();
    dataOffset_ = 0;
    position_ = 0;
    written_ = false;
    // Every file-specific field goes back to its default, so the next Open or Create starts clean.
    format_ = StoredSectorFormat::Plain();
    rawWriter_.reset();
    writeEnd_.reset();
}

// A new raw file holds Mode 1 sectors from 00:02:00 on, as the conversion to BIN makes them.
bool SectorMappedFile::Create(const std::string& fileName) {
    if (!NeritFile::Create(fileName)) {
        return false;
    }
    // Drops any stride measured for an earlier file in favour of the layout's.
    stride_ = layout_.stride;
    format_ = stride_ == iso::kRawSectorSize ? StoredSectorFormat::NewMode1()
                                             : StoredSectorFormat::Plain();
    const std::uint64_t sixteenth =
        layout_.writesHeader ? std::uint64_t{iso::kSystemAreaSectors} * stride_ : 0;
    if (layout_.writesHeader && !WriteHeader()) {
        Close();
        return false;
    }
    // Places sector 16's user data after the header and the sector's lead-in.
    dataOffset_ = sixteenth + format_.UserDataOffset();
    if (format_.IsRaw()) {
        rawWriter_.emplace(format_, sixteenth);
    }
    return true;
}

bool SectorMappedFile::WriteHeader() {
    // Zero-filled, so a plain header is written as it stands.
    std::vector<std::uint8_t> header(std::size_t{iso::kSystemAreaSectors} * stride_, 0);
    if (format_.IsRaw()) {
        for (std::uint32_t sector = 0; sector < iso::kSystemAreaSectors; ++sector) {
            // Raw header sectors are encoded under their own sector numbers 0 to 15.
            format_.Encode(std::span<std::uint8_t, iso::kRawSectorSize>(
                               header.data() + std::size_t{sector} * stride_, iso::kRawSectorSize),
                           sector, false);
        }
    }
    // Succeeds only if the whole header was written.
    return WriteAt(*handle, 0, header.data(), header.size()) == header.size();
}

}  // namespace nerit
