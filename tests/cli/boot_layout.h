// An image's boot layout as xorriso reports it (El Torito entries, MBR, GPT and APM partitions),
// and how an edited image's layout must follow its source's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nerit::test {

struct CatalogEntry {
    std::string platform;  // BIOS, UEFI, ...
    std::string bootable;  // y or n
    std::string emulation;
    std::string loadSize;
    std::uint64_t lba = 0;
    std::string path;     // the file of the tree that starts at lba, where xorriso found one
    std::string options;  // what xorriso recognises in the boot image: boot-info-table, ...
};

struct Partition {
    std::string scheme;  // MBR, GPT or APM
    std::size_t number = 0;
    std::string type;
    std::string status;        // MBR only
    std::uint64_t start = 0;   // 512-byte blocks (APM: its own block size)
    std::uint64_t blocks = 0;  // likewise
    std::string path;          // the file of the tree the partition holds, where there is one
};

struct BootLayout {
    std::vector<CatalogEntry> entries;
    std::string summary;  // xorriso's "System area summary", without its cylinder alignment
    std::vector<Partition> partitions;
    std::optional<std::uint64_t> gptBackup;         // the backup GPT header's block
    std::uint64_t fileBlocks = 0;                   // the image file's size in 512-byte blocks
    std::map<std::string, std::uint64_t> fileLbas;  // every file's first sector
};

// xorriso's -report_el_torito, -report_system_area and report_lba of every file.
BootLayout ReadBootLayout(const std::string& image);

// Where the edited image's layout departs from its source's: the same entries (platform, boot
// flag, emulation, load size, boot image options) and partitions (scheme, type, status), but a
// boot image or a partition that holds a file starts where that file lies now (a partition over
// no file may come to start on one: that is no file of its own); a partition from
// the image's start keeps its distance to the image's end and the backup GPT header stays the
// last block. Empty when the layouts agree.
std::vector<std::string> LayoutMismatches(const BootLayout& source, const BootLayout& edited);

}  // namespace nerit::test
