/*
 * Reads an image's boot layout from xorriso's plain reports and checks an edited image's layout
 * against its source's. ReadBootLayout runs xorriso once and hands every output line to
 * ReadReportLine, which fills El Torito entries and per-scheme partition lists by the number each
 * line carries. It then flattens those lists into layout.partitions in the map's key order,
 * setting scheme and 1-based number. LayoutMismatches pairs two such layouts by index through
 * CompareEntries and ComparePartition and returns one text per difference, using fileLbas to check
 * that boot images and partitions holding a file start where that file now lies.
 */
#include "tests/cli/boot_layout.h"

#include <filesystem>
#include <regex>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

template <typename Item>
Item& Numbered(std::vector<Item>& items, const std::string& number) {
    // Report numbers are 1-based and a number's lines may come in any order; the vector grows to
    // fit, so number 3 on an empty vector resizes it to 3 and returns items[2], and later lines
    // with 3 fill the same item.
    const auto index = std::stoul(number);
    if (items.size() < index) {
        items.resize(index);
    }
    return items[index - 1];
}

void ReadReportLine(const std::string& line, BootLayout& layout,
                    std::map<std::string, std::vector<Partition>>& schemes) {
    // Static, so each pattern is compiled once for all lines; regex_match needs the whole line to
    // match, and a line matching none of them is ignored.
    static const std::regex entry(
        R"(El Torito boot img :\s+(\d+)\s+(\S+)\s+([yn])\s+(\S+)\s+\S+\s+\S+\s+(\d+)\s+(\d+))");
    static const std::regex entryPath(R"(El Torito img path :\s+(\d+)\s+(.*))");
    static const std::regex entryOptions(R"(El Torito img opts :\s+(\d+)\s+(.*))");
    static const std::regex summary(R"(System area summary: (.*))");
    static const std::regex mbr(
        R"(MBR partition      :\s+(\d+)\s+(0x\S+)\s+(0x\S+)\s+(\d+)\s+(\d+))");
    static const std::regex path(R"((MBR|GPT) partition path :\s+(\d+)\s+(.*))");
    static const std::regex gptType(R"(GPT type GUID      :\s+(\d+)\s+(\S+))");
    static const std::regex gptExtent(R"(GPT start and size :\s+(\d+)\s+(\d+)\s+(\d+))");
    // Only the third number, the backup header's block, is kept.
    static const std::regex gptRange(R"(GPT lba range      :\s+\d+\s+\d+\s+(\d+))");
    static const std::regex apmType(R"(APM partition type :\s+(\d+)\s+(.*))");
    static const std::regex apmExtent(R"(APM start and size :\s+(\d+)\s+(\d+)\s+(\d+))");
    // The first number after the first comma is the file's start sector; the quoted path ends the
    // line. emplace keeps the first start when a path repeats.
    static const std::regex fileLba(R"(File data lba:\s+\d+\s*,\s*(\d+)\s*,.*,\s*'(.*)')");
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
        CatalogEntry& e = Numbered(layout.entries, m[1]);
        e.platform = m[2];
        e.bootable = m[3];
        e.emulation = m[4];
        e.loadSize = m[5];
        e.lba = std::stoull(m[6]);
    } else if (std::regex_match(line, m, entryPath)) {
        Numbered(layout.entries, m[1]).path = m[2];
    } else if (std::regex_match(line, m, entryOptions)) {
        Numbered(layout.entries, m[1]).options = m[2];
    } else if (std::regex_match(line, m, summary)) {
        // Whether the image ends on a whole cylinder is padding, which an edit may drop.
        layout.summary = std::regex_replace(m[1].str(), std::regex(" cyl-align-\\S+"), "");
    } else if (std::regex_match(line, m, mbr)) {
        Partition& p = Numbered(schemes["MBR"], m[1]);
        p.status = m[2];
        p.type = m[3];
        p.start = std::stoull(m[4]);
        p.blocks = std::stoull(m[5]);
    } else if (std::regex_match(line, m, path)) {
        // The path line names its own scheme in group 1, which keys the map directly.
        Numbered(schemes[m[1]], m[2]).path = m[3];
    } else if (std::regex_match(line, m, gptType)) {
        Numbered(schemes["GPT"], m[1]).type = m[2];
    } else if (std::regex_match(line, m, gptExtent)) {
        Partition& p = Numbered(schemes["GPT"], m[1]);
        p.start = std::stoull(m[2]);
        p.blocks = std::stoull(m[3]);
    } else if (std::regex_match(line, m, gptRange)) {
        layout.gptBackup = std::stoull(m[1]);
    } else if (std::regex_match(line, m, apmType)) {
        Numbered(schemes["APM"], m[1]).type = m[2];
    } else if (std::regex_match(line, m, apmExtent)) {
        Partition& p = Numbered(schemes["APM"], m[1]);
        p.start = std::stoull(m[2]);
        p.blocks = std::stoull(m[3]);
    } else if (std::regex_match(line, m, fileLba)) {
        layout.fileLbas.emplace(m[2], std::stoull(m[1]));
    }
}

// A partition that starts in the first blocks covers the image (or all of it the GPT leaves).
bool FromTheStart(const Partition& p) {
    // APM starts count in APM's own block size, so APM partitions are left out of the
    // distance-to-end check.
    return p.scheme != "APM" && p.start <= 1;
}

std::string Name(const std::string& what, std::size_t index) {
    // Turns a 0-based index into the 1-based label: "entry", 0 gives "entry 1: ".
    return what + " " + std::to_string(index + 1) + ": ";
}

void CompareEntries(const BootLayout& source, const BootLayout& edited,
                    std::vector<std::string>& problems) {
    // With different counts entries cannot be paired, so only the count is reported.
    if (source.entries.size() != edited.entries.size()) {
        problems.push_back("El Torito entries: " + std::to_string(source.entries.size()) +
                           " became " + std::to_string(edited.entries.size()));
        return;
    }
    for (std::size_t i = 0; i < source.entries.size(); ++i) {
        const CatalogEntry& a = source.entries[i];
        const CatalogEntry& b = edited.entries[i];
        // All fields but lba are joined so one message shows both sides; the lba may move and is
        // checked against the file instead.
        const std::string was = a.platform + " " + a.bootable + " " + a.emulation + " " +
                                a.loadSize + " " + a.path + " [" + a.options + "]";
        const std::string is = b.platform + " " + b.bootable + " " + b.emulation + " " +
                               b.loadSize + " " + b.path + " [" + b.options + "]";
        if (was != is) {
            problems.push_back(Name("entry", i) + was + " became " + is);
        }
        const auto file = edited.fileLbas.find(a.path);
        // Only an entry whose source has a path is held to a position: the edited entry must start
        // where that file lies in the edited image.
        if (!a.path.empty() && (file == edited.fileLbas.end() || file->second != b.lba)) {
            problems.push_back(Name("entry", i) + "image at " + std::to_string(b.lba) + ", " +
                               a.path + " is not there");
        }
    }
}

void ComparePartition(const Partition& a, const Partition& b, const BootLayout& source,
                      const BootLayout& edited, const std::string& name,
                      std::vector<std::string>& problems) {
    // An empty source path accepts any edited path, since a partition over no file may come to
    // start on one.
    if (a.scheme != b.scheme || a.type != b.type || a.status != b.status ||
        (!a.path.empty() && a.path != b.path)) {
        problems.push_back(name + a.scheme + " " + a.type + " " + a.status + " " + a.path +
                           " became " + b.scheme + " " + b.type + " " + b.status + " " + b.path);
    }
    const auto file = edited.fileLbas.find(a.path);
    if (!a.path.empty() &&
        (file == edited.fileLbas.end() || b.start != file->second * 4 || b.blocks != a.blocks)) {
        problems.push_back(name + "starts at " + std::to_string(b.start) + " for " +
                           std::to_string(b.blocks) + " blocks, not on " + a.path);
    }
    // Such a partition keeps its start and its distance to the end: in a 1000-block source, 0+990
    // leaves 10 blocks, so a 1200-block edit needs 0+1190.
    if (FromTheStart(a) && (b.start != a.start || edited.fileBlocks - b.start - b.blocks !=
                                                      source.fileBlocks - a.start - a.blocks)) {
        problems.push_back(name + std::to_string(b.start) + "+" + std::to_string(b.blocks) +
                           " does not follow the image's " + std::to_string(edited.fileBlocks) +
                           " blocks");
    }
}

}  // namespace

BootLayout ReadBootLayout(const std::string& image) {
    BootLayout layout;
    // file_size throws when the image cannot be read; the size is counted in 512-byte blocks.
    layout.fileBlocks = std::filesystem::file_size(image) / 512;
    // One run gives the El Torito report, the system area report and a report_lba line for each
    // regular file; stderr is discarded.
    std::istringstream report(CommandOutput(
        "xorriso -indev " + ShellQuote(image) +
        " -report_el_torito plain -report_system_area plain -find / -type f -exec report_lba --"
        " 2>/dev/null"));
    std::map<std::string, std::vector<Partition>> schemes;
    for (std::string line; std::getline(report, line);) {
        ReadReportLine(line, layout, schemes);
    }
    // std::map iterates APM, GPT, MBR in that order for both images, which lets LayoutMismatches
    // pair partitions by index.
    for (auto& [scheme, partitions] : schemes) {
        for (std::size_t i = 0; i < partitions.size(); ++i) {
            Partition& p = partitions[i];
            p.scheme = scheme;
            p.number = i + 1;
            layout.partitions.push_back(p);
        }
    }
    return layout;
}

std::vector<std::string> LayoutMismatches(const BootLayout& source, const BootLayout& edited) {
    std::vector<std::string> problems;
    CompareEntries(source, edited, problems);
    if (source.summary != edited.summary) {
        problems.push_back("system area: " + source.summary + " became " + edited.summary);
    }
    // Differing counts are reported once and the partitions are not paired.
    if (source.partitions.size() != edited.partitions.size()) {
        problems.push_back("partitions: " + std::to_string(source.partitions.size()) + " became " +
                           std::to_string(edited.partitions.size()));
    } else {
        for (std::size_t i = 0; i < source.partitions.size(); ++i) {
            const Partition& p = source.partitions[i];
            ComparePartition(p, edited.partitions[i], source, edited,
                             Name(p.scheme + " partition", p.number - 1), problems);
        }
    }
    // Checked only when the source's backup header sits on its last block; an empty optional
    // compares unequal to any number, so a source without GPT skips this and an edit that lost it
    // is reported.
    if (source.gptBackup == source.fileBlocks - 1 && edited.gptBackup != edited.fileBlocks - 1) {
        problems.push_back("backup GPT header not at the last block " +
                           std::to_string(edited.fileBlocks - 1));
    }
    return problems;
}

}  // namespace nerit::test
