// The mapping that the three image containers share: logical sector s (from 16 on) begins
// dataOffset + (s - 16) * stride bytes into the file, and only its 2048 user-data bytes
// belong to the logical stream. Sectors 0 to 15 are never stored: they read as zeros and
// writes to them are dropped. Open finds sector 16 by its "CD001" signature. A container
// is a stream to write through and a sector source to read from.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/nerit_file.h"
#include "core/raw_sector_writer.h"
#include "core/sector_source.h"
#include "core/stored_sector_format.h"

namespace nerit {

// Open also learns from sector 16 what a stored sector is: writes to raw sectors rewrite them
// whole, and a layout that cannot be rewritten soundly is not opened for writing. Writes never
// reach data that follows the sectors (a Nero image's chunk list).
class SectorMappedFile : public NeritFile, public SectorSource {
  public:
    ~SectorMappedFile() override;

    bool Open(const std::string& fileName, std::string_view mode) override;
    // Reads an image from a file opened elsewhere, one that has no name to open it by.
    bool Open(FileHandle file);
    std::uint32_t Read(void* buffer, std::uint32_t length) override;
    std::uint32_t Write(const void* buffer, std::uint32_t length) override;
    int Seek(std::int64_t offset, int origin) override;
    std::uint64_t Tell() const override { return position_; }
    void Close() override;
    bool Create(const std::string& fileName) override;

    std::uint64_t DataOffset() const { return dataOffset_; }
    std::uint32_t Stride() const { return stride_; }
    StoredSectorFormat::Kind SectorKind() const { return format_.GetKind(); }
    // The logical sectors that writes may fill when other data follows the sectors in the
    // file; none when the file may grow.
    std::optional<std::uint32_t> SectorLimit() const;

    std::uint64_t LogicalSize() const override { return IsOpen() ? EndPosition() : 0; }
    ResultCode ReadSectors(std::uint32_t lba, std::span<std::uint8_t> out) override;
    // In one piece means sectors back to back, none of them in the system area.
    std::optional<FileRange> ContiguousRange(std::uint64_t position,
                                             std::uint64_t length) const override;
    std::string_view KindName() const override { return layout_.kindName; }
    // Where the file holds 16 sectors of the same stride and format in front of sector 16.
    bool ReadSystemArea(std::span<std::uint8_t> out) override;
    // Writes the 32 KiB of sectors 0 to 15 where the file holds them as they are (not raw
    // sectors, whose headers and parity would have to be made anew); false when it does not.
    bool WriteSystemArea(std::span<const std::uint8_t> bytes);
    // The same for copying into the range, which needs sectors that take user data as it is.
    std::optional<FileRange> WritableRange(std::uint64_t position, std::uint64_t length) const;
    // Cuts a layout that ends with its volume to the volume's sectors, after a save in place
    // that made the volume shorter; the others keep their length.
    void EndAfterSectors(std::uint32_t volumeSectors);

  protected:
    struct Layout {
        std::uint32_t stride;        // distance between sectors; the initial value if measured
        bool measureStride;          // Open measures it from the second descriptor
        std::uint32_t searchWindow;  // bytes per window of the signature search
        std::uint64_t searchLimit;   // no window starts at or past this; 0: the whole file
        bool padOnClose;             // a written file ends on a whole stride
        bool writesHeader;           // Create writes the 16 sectors in front of sector 16
        bool endsAtNeroFooter;       // a Nero footer's chunk list ends the sectors
        bool endsWithVolume;         // nothing follows the volume's last sector
        std::string_view kindName;
    };
    explicit SectorMappedFile(const Layout& layout);

  private:
    bool HoldsSystemArea() const;
    // Where the user data of a sector in front of the volume lies in the file.
    std::uint64_t SystemAreaSectorOffset(std::uint32_t sector) const;
    bool Recognise(bool writing);
    bool LocateSectors();
    void LearnFormat();
    std::optional<std::uint64_t> FindSignature(std::uint64_t from, std::uint64_t end);
    std::uint64_t SearchEnd() const;
    std::optional<std::uint64_t> FileOffset(std::uint64_t position) const;
    std::uint64_t EndPosition() const;
    std::uint32_t ReadLogical(std::uint64_t position, std::uint8_t* out, std::uint32_t length);
    std::uint32_t ReadMapped(std::uint64_t position, std::uint8_t* out, std::uint32_t length);
    std::uint32_t WriteMapped(std::uint64_t position, const std::uint8_t* in, std::uint32_t length);
    std::uint32_t WritePlain(std::uint64_t position, const std::uint8_t* in, std::uint32_t length);
    void PadToStride();
    bool WriteHeader();

    Layout layout_;
    std::uint64_t dataOffset_ = 0;
    std::uint32_t stride_;
    std::uint64_t position_ = 0;
    bool written_ = false;
    StoredSectorFormat format_ = StoredSectorFormat::Plain();
    std::optional<RawSectorWriter> rawWriter_;
    std::optional<std::uint64_t> writeEnd_;  // the logical position writes stop at
    std::vector<std::uint8_t> scratch_;
};

}  // namespace nerit
