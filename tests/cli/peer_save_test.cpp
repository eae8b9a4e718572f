// Images written by neritiso-cli, judged by readers nobody on this project wrote: isoinfo,
// xorriso and osirrox, 7-Zip, libarchive's bsdtar and libcdio's iso-info. New images made from
// a generated tree, and images made by genisoimage and xorriso then edited and saved in place:
// every reader lists the tree our own listing shows and extracts the bytes that went in. A folder
// whose names meet once written (letter case, long names, characters Joliet forbids) comes back
// whole, with path tables that readers of either byte order read alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_reader.h"
#include "core/iso9660.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/peer_readers.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {
namespace {

constexpr std::uint64_t kFloppyBytes = 1474560;

// Run inside the folder that becomes the tree. Many small files, a chain of 12 folders, names
// of up to 100 characters in Greek, Japanese and accented Latin, 30 names that meet in 8.3 form,
// empty files and folders, sizes at and just past sector and copy-buffer edges, and a folder
// of 320 entries whose records take several sectors.
constexpr const char* kMakeTree = R"sh(set -e
mkdir -p small emptydir collide wide "Dossier accentué/vide" deep/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11
for i in $(seq 1 200); do head -c $((i * 37 % 900 + 1)) /dev/urandom > small/s$i.bin; done
for i in $(seq 1 30); do printf "collide $i" > "collide/Long file name $i.txt"; done
for i in $(seq -w 1 320); do printf "$i" > wide/entry_with_a_longish_name_$i.dat; done
: > empty.txt
: > "Dossier accentué/empty ñ"
head -c 2048 /dev/urandom > exactly2048.bin
head -c 2049 /dev/urandom > over2048.bin
head -c 131073 /dev/urandom > over128k.bin
head -c 300000 /dev/urandom > "Dossier accentué/élève ünïcödé ñ.dat"
printf x > 'ελληνικά αρχεία.txt'
printf yy > '日本語のファイル名.txt'
printf long > "$(printf 'n%.0s' $(seq 1 96)).txt"
printf long2 > "$(printf 'ü%.0s' $(seq 1 60))"
printf bottom > deep/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11/bottom.txt
touch -d '2003-05-07 14:03:09' exactly2048.bin
touch -d '1999-12-31 23:59:30' empty.txt
touch -d '2021-02-28 08:15:00' "Dossier accentué/élève ünïcödé ñ.dat"
)sh";

// What the in-place edits below add from disk: a folder with a nested folder and an empty file,
// a single file, and a folder of 400 entries with a chain of two folders inside it.
constexpr const char* kMakeAdditions = R"sh(set -e
mkdir -p "extra stuff/inner" "more/sub1/sub2"
printf new > "extra stuff/new.txt"
head -c 2049 /dev/urandom > "extra stuff/inner/2049 bytes.bin"
: > "extra stuff/inner/empty"
head -c 131073 /dev/urandom > "added ünï.bin"
for i in $(seq 1 400); do printf "$i" > more/added_file_number_$i.txt; done
printf deep > more/sub1/sub2/d.txt
)sh";

std::string Replace(std::string text, const std::string& token, const std::string& value) {
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
    return text;
}

// ---- names as each reader shows them

std::u32string CodePoints(const std::string& text) {
    std::u32string points;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int i = 1; i <= extra && at + i < text.size(); ++i) {
            point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        points += point;
        at += static_cast<std::size_t>(extra) + 1;
    }
    return points;
}

std::string Utf8(char32_t point) {
    std::string text;
    if (point < 0x80) {
        text += static_cast<char>(point);
    } else if (point < 0x800) {
        text += static_cast<char>(0xC0 | (point >> 6));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        text += static_cast<char>(0xE0 | (point >> 12));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (point >> 18));
        text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (point & 0x3F));
    }
    return text;
}

std::string AsItIs(const std::string& name) {
    return name;
}

// isoinfo prints Joliet names in ISO 8859-1 and writes '_' for what that cannot hold.
std::string AsIsoinfoPrintsJoliet(const std::string& name) {
    std::string shown;
    for (const char32_t point : CodePoints(name)) {
        shown += point > 0xFF ? std::string("_") : Utf8(point);
    }
    return shown;
}

// libcdio 2.1 keeps no more UTF-8 bytes of a Joliet name than its UCS-2 form takes, so names
// of characters that need three bytes lose their end (genisoimage's images show the same).
std::string AsIsoInfoPrintsJoliet(const std::string& name) {
    std::size_t units = 0;
    for (const char32_t point : CodePoints(name)) {
        units += point > 0xFFFF ? 2 : 1;
    }
    return name.substr(0, std::min(name.size(), 2 * units));
}

Listing Shown(const Listing& listing, std::string (*shown)(const std::string&)) {
    Listing result;
    for (const auto& [path, entry] : listing) {
        std::string key;
        std::size_t start = 0;
        for (std::size_t end = path.find('/');; end = path.find('/', start)) {
            key += shown(path.substr(start, end - start));
            if (end == std::string::npos) {
                break;
            }
            key += '/';
            start = end + 1;
        }
        result[key] = entry;
    }
    return result;
}

// ---- listings

std::string Latin1ToUtf8(const std::string& text) {
    std::string converted;
    for (const char c : text) {
        converted += Utf8(static_cast<unsigned char>(c));
    }
    return converted;
}

Listing ParseIsoinfoJoliet(const std::string& output) {
    return ParseIsoinfo(Latin1ToUtf8(output));
}

// Lines of a long listing: kind and permissions, links, owner, group, size, a date without the
// year, then the path (group 3) and, for an entry that shares another's data, that entry's path
// (group 4). The reader's entry for the root is left out; one that shares data gets the size
// of the entry it shares it with.
Listing ParseLongListing(const std::string& output, const std::regex& line,
                         const std::string& root) {
    Listing listing;
    std::vector<std::pair<std::string, std::string>> links;
    std::istringstream lines(output);
    std::string text;
    std::smatch match;
    while (std::getline(lines, text)) {
        if (std::regex_match(text, match, line) && match[3] != root) {
            const std::string path = match[3].str();
            const std::string key = path.starts_with("/") ? path.substr(1) : path;
            listing[key] = {match[1] == "d", std::stoull(match[2]), ""};
            if (match.size() > 4 && match[4].matched) {
                links.emplace_back(key, match[4].str());
            }
        }
    }
    for (const auto& [path, target] : links) {
        if (listing.count(target) != 0) {
            listing[path].size = listing[target].size;
        }
    }
    return listing;
}

// `xorriso -find / -exec lsdl`: "dr-xr-xr-x 1 0 0 0 Dec 13 11:35 '/path'"
Listing ParseXorriso(const std::string& output) {
    static const std::regex kLine(
        R"(^([d-])\S+\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\w{3}\s+\d+\s+\S+\s+'(.*)'$)");
    return ParseLongListing(output, kLine, "/");
}

// `bsdtar -tvf`: "drwx------  3 0      0        2048 Dec 13 11:35 path". Files that share their
// data (a copy made in the image) read as hard links: "path link to other", size 0.
Listing ParseBsdtar(const std::string& output) {
    static const std::regex kLine(
        R"(^([d-])\S+\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\w{3}\s+\d+\s+\S+\s(.*?)(?: link to (.*))?$)");
    return ParseLongListing(output, kLine, ".");
}

// 7-Zip shows the boot image as a file of its own, beside the tree.
Listing ParseSevenZipTree(const std::string& output) {
    Listing listing = ParseSevenZip(output);
    std::erase_if(listing, [](const auto& item) { return item.first.starts_with("[BOOT]"); });
    return listing;
}

struct ListingPeer {
    const char* name;
    const char* tool;
    const char* command;  // %s: the image
    Listing (*parse)(const std::string& output);
    std::string (*shown)(const std::string& name);
    bool directorySizes;  // the reader shows the sizes of the Joliet directory extents
};

const ListingPeer kListingPeers[] = {
    {"isoinfo", "isoinfo", "isoinfo -J -l -i %s", ParseIsoinfoJoliet, AsIsoinfoPrintsJoliet, true},
    {"xorriso", "xorriso", "xorriso -indev %s -find / -exec lsdl 2>/dev/null", ParseXorriso, AsItIs,
     false},
    {"sevenzip", "7z", "7z l -slt %s", ParseSevenZipTree, AsItIs, false},
    {"bsdtar", "bsdtar", "bsdtar -tvf %s", ParseBsdtar, AsItIs, false},
    {"isoinfo_libcdio", "iso-info", "iso-info -l --no-header %s 2>/dev/null", ParseIsoInfo,
     AsIsoInfoPrintsJoliet, true},
};

Listing PeerListing(const ListingPeer& peer, const std::string& image) {
    return peer.parse(CommandOutput(Replace(peer.command, "%s", ShellQuote(image))));
}

// The tree on disk as our listing shows it: files with sizes and minutes, folders without.
Listing DiskListing(const std::string& root) {
    Listing listing;
    std::istringstream lines(
        CommandOutput("find " + ShellQuote(root) +
                      " -mindepth 1 -printf '%y\\t%s\\t%TY-%Tm-%Td %TH:%TM\\t%P\\n'"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, size, date, path;
        std::getline(fields, kind, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, date, '\t');
        std::getline(fields, path);
        listing[path] = {kind == "d", kind == "d" ? 0 : std::stoull(size), date};
    }
    return listing;
}

struct Compared {
    bool directorySizes = false;
    bool dates = true;
};

// The differences of actual from expected, one line each (empty when they list the same tree).
std::string Differences(const Listing& expected, const Listing& actual, Compared compared) {
    std::ostringstream out;
    int shown = 0;
    auto note = [&](const std::string& text) {
        if (++shown <= 20) {
            out << text << "\n";
        }
    };
    for (const auto& [path, entry] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            note("missing: " + path);
            continue;
        }
        const ListedEntry& other = found->second;
        if (entry.directory != other.directory) {
            note("kind differs: " + path);
        } else if ((!entry.directory || compared.directorySizes) && entry.size != other.size) {
            note("size " + std::to_string(other.size) + " instead of " +
                 std::to_string(entry.size) + ": " + path);
        } else if (compared.dates && !other.date.empty() &&
                   entry.date.substr(0, other.date.size()) != other.date) {
            note("date " + other.date + " instead of " + entry.date + ": " + path);
        }
    }
    for (const auto& item : actual) {
        if (expected.count(item.first) == 0) {
            note("extra: " + item.first);
        }
    }
    if (shown > 20) {
        out << "... " << shown - 20 << " more\n";
    }
    return out.str();
}

// ---- the primary (8.3) hierarchy, record by record beside the Joliet one

struct IsoinfoRecord {
    bool directory = false;
    std::uint64_t size = 0;
    std::string extent;
    std::string name;
};

// Folder header as isoinfo prints it -> its records in the order they are recorded.
std::map<std::string, std::vector<IsoinfoRecord>> IsoinfoFolders(const std::string& output) {
    static const std::regex kHeader(R"(^Directory listing of (/.*)$)");
    static const std::regex kEntry(
        R"(^([d-])\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s+\w{3}\s+\d+\s+\d{4}\s+\[\s*(\d+)\s+\d+\]\s\s(.*?) ?$)");
    std::map<std::string, std::vector<IsoinfoRecord>> folders;
    std::istringstream lines(output);
    std::string line;
    std::string folder;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, kHeader)) {
            folder = match[1];
            folders[folder];
        } else if (std::regex_match(line, match, kEntry) && match[4] != "." && match[4] != "..") {
            folders[folder].push_back(
                {match[1] == "d", std::stoull(match[2]), match[3].str(), match[4].str()});
        }
    }
    return folders;
}

// A short name fit for DOS: at most 8 bytes, then at most 3 after a dot, no lower-case letter.
bool IsShortName(const std::string& name) {
    const std::size_t dot = name.find('.');
    const std::size_t base = dot == std::string::npos ? name.size() : dot;
    const std::size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
    return base >= 1 && base <= 8 && extension <= 3 &&
           (dot == std::string::npos || name.find('.', dot + 1) == std::string::npos) &&
           std::none_of(name.begin(), name.end(), [](char c) { return std::islower(c) != 0; });
}

// Both hierarchies list each folder's children in the same order and share each file's
// extent, so walking them side by side pairs every primary record with its Joliet twin. A folder
// below the eight levels ISO 9660 allows is in the primary hierarchy's /RR_MOVED/, which comes
// last in the root, and an empty file stands at its place. entries gets the number of records
// paired.
std::string PrimaryDifferences(const std::string& image, std::size_t& entries) {
    const auto primary = IsoinfoFolders(CommandOutput("isoinfo -l -i " + ShellQuote(image)));
    const auto joliet = IsoinfoFolders(CommandOutput("isoinfo -J -l -i " + ShellQuote(image)));
    std::ostringstream out;
    entries = 0;
    std::vector<std::pair<std::string, std::string>> pending = {{"/", "/"}};
    while (!pending.empty() && out.tellp() < 2000) {
        const auto [primaryFolder, jolietFolder] = pending.back();
        pending.pop_back();
        if (primary.count(primaryFolder) == 0 || joliet.count(jolietFolder) == 0) {
            out << "not listed: " << primaryFolder << " / " << jolietFolder << "\n";
            continue;
        }
        std::vector<IsoinfoRecord> records = primary.at(primaryFolder);
        if (primaryFolder == "/" && !records.empty() && records.back().name == "RR_MOVED") {
            records.pop_back();
        }
        const auto& twins = joliet.at(jolietFolder);
        if (records.size() != twins.size()) {
            out << primaryFolder << " holds " << records.size() << " records, its Joliet twin "
                << twins.size() << "\n";
            continue;
        }
        std::set<std::string> names;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const IsoinfoRecord& record = records[i];
            const IsoinfoRecord& twin = twins[i];
            ++entries;
            if (!names.insert(record.name).second) {
                out << "name twice: " << primaryFolder << record.name << "\n";
            }
            if (!IsShortName(record.name)) {
                out << "not a short name: " << primaryFolder << record.name << "\n";
            }
            if (!record.directory && twin.directory && record.size == 0) {
                pending.emplace_back("/RR_MOVED/" + record.name + "/",
                                     jolietFolder + twin.name + "/");
            } else if (record.directory != twin.directory) {
                out << "kind differs: " << primaryFolder << record.name << "\n";
            } else if (record.directory) {
                pending.emplace_back(primaryFolder + record.name + "/",
                                     jolietFolder + twin.name + "/");
            } else if (record.size != twin.size || record.extent != twin.extent) {
                out << primaryFolder << record.name << ": " << record.size << " bytes at "
                    << record.extent << ", Joliet " << twin.size << " at " << twin.extent << "\n";
            }
        }
    }
    return out.str();
}

// ---- extraction

struct Extractor {
    const char* name;
    const char* tool;
    const char* command;  // @IMAGE@, @DEST@
};

const Extractor kExtractors[] = {
    {"sevenzip", "7z", "7z x -y -o@DEST@ @IMAGE@ >/dev/null"},
    {"bsdtar", "bsdtar", "bsdtar -xf @IMAGE@ -C @DEST@"},
    {"osirrox", "osirrox", "osirrox -indev @IMAGE@ -extract / @DEST@ >/dev/null 2>&1"},
};

// Extracts the image whole into a fresh folder of dir; returns the folder, or nothing when the
// extractor failed.
std::string ExtractWhole(const Extractor& extractor, const std::string& image, const TempDir& dir) {
    const std::string dest = dir.File(std::string("extracted-") + extractor.name);
    std::string command = Replace(extractor.command, "@IMAGE@", ShellQuote(image));
    command = Replace(command, "@DEST@", ShellQuote(dest));
    if (!RunCommand("rm -rf " + ShellQuote(dest) + " && mkdir " + ShellQuote(dest) + " && " +
                    command)) {
        return {};
    }
    // Readers give the files and folders the image's read-only modes.
    RunCommand("chmod -R u+rwX " + ShellQuote(dest));
    return dest;
}

// Extracts the image whole into a fresh folder of dir and compares it with expected, byte for
// byte; a 7-Zip [BOOT] folder is compared with bootImage (when given) and then set aside.
// Returns the differences as diff reports them.
std::string ExtractionDifferences(const Extractor& extractor, const std::string& image,
                                  const std::string& expected, const TempDir& dir,
                                  const std::string& bootImage = {}) {
    const std::string dest = ExtractWhole(extractor, image, dir);
    if (dest.empty()) {
        return std::string(extractor.name) + " failed\n";
    }
    std::string differences;
    const std::string boot = dest + "/[BOOT]";
    if (RunCommand("test -d " + ShellQuote(boot))) {
        if (!bootImage.empty() &&
            !RunCommand("cmp " + ShellQuote(bootImage) + " " + ShellQuote(boot) + "/*")) {
            differences += "7-Zip's [BOOT] file is not the boot image\n";
        }
        RunCommand("rm -rf " + ShellQuote(boot));
    }
    return differences +
           CommandOutput("diff -r " + ShellQuote(expected) + " " + ShellQuote(dest) + " 2>&1");
}

// ---- boot data

struct BootView {
    std::string catalog;  // sector of the boot catalog, as xorriso reads it
    std::string emulation;
    std::uint64_t imageSector = 0;
};

bool XorrisoBootView(const std::string& image, BootView& view) {
    const std::string report = CommandOutput("xorriso -indev " + ShellQuote(image) +
                                             " -report_el_torito plain 2>/dev/null");
    std::smatch catalog;
    std::smatch entry;
    if (!std::regex_search(report, catalog, std::regex(R"(El Torito catalog\s+:\s+(\d+))")) ||
        !std::regex_search(
            report, entry,
            std::regex(
                R"(El Torito boot img :\s+1\s+BIOS\s+y\s+(\S+)\s+\S+\s+\S+\s+\d+\s+(\d+))"))) {
        return false;
    }
    view = {catalog[1].str(), entry[1].str(), std::stoull(entry[2].str())};
    return true;
}

// The boot image as the image holds it, as xorriso finds it and as boot-save writes it out.
void ExpectBootImage(const std::string& image, const std::string& floppy, const TempDir& dir) {
    BootView view;
    ASSERT_TRUE(XorrisoBootView(image, view));
    EXPECT_EQ(view.emulation, "fd1.4");
    const std::string held = dir.File("held.img");
    ASSERT_TRUE(RunCommand("dd if=" + ShellQuote(image) + " of=" + ShellQuote(held) +
                           " bs=2048 skip=" + std::to_string(view.imageSector) +
                           " count=" + std::to_string(kFloppyBytes / 2048) + " 2>/dev/null"));
    EXPECT_TRUE(RunCommand("cmp " + ShellQuote(floppy) + " " + ShellQuote(held)));

    const CliResult info = RunCli({"info", image});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("boot: catalog=" + view.catalog +
                            " image=" + std::to_string(view.imageSector) +
                            " size=" + std::to_string(kFloppyBytes) + "\n"),
              std::string::npos)
        << info.out;
    const std::string saved = dir.File("boot-saved.img");
    const CliResult bootSave = RunCli({"boot-save", image, saved});
    ASSERT_EQ(bootSave.status, 0) << bootSave.err;
    EXPECT_TRUE(RunCommand("cmp " + ShellQuote(floppy) + " " + ShellQuote(saved)));

    ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
    const std::string described = CommandOutput("isoinfo -d -i " + ShellQuote(image));
    EXPECT_NE(described.find("El Torito VD version 1 found, boot catalog is in sector " +
                             view.catalog + "\n"),
              std::string::npos)
        << described;
    EXPECT_NE(described.find("Boot media 2 (1.44MB Floppy)"), std::string::npos) << described;
}

// A floppy image whose boot sector does something (make-floppy.sh assembles it with nasm).
bool MakeFloppy(const std::string& path) {
    const std::string maker = NERIT_QEMU_TOOLS "/make-floppy.sh";
    return RunCommand("bash " + ShellQuote(maker) + " 1.44 " + ShellQuote(path) + " 2>&1");
}

// Peers print names in the locale's character set and times in its zone.
void SetPeerLocale() {
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
}

// ---- a new image: neritiso-cli new --add /=TREE --boot-load FLOPPY --saveas OUT

constexpr const char* kLabel = "SAVED_TREE";

struct NewImage {
    NewImage() {
        SetPeerLocale();
        input = dir.File("input");
        tree = input + "/saved tree ünï";
        floppy = dir.File("floppy.img");
        image = dir.File("new.iso");
        if (!RunCommand("mkdir -p " + ShellQuote(tree) + " && cd " + ShellQuote(tree) +
                        " && sh -c " + ShellQuote(kMakeTree)) ||
            !MakeFloppy(floppy)) {
            failure = "cannot make the source tree or the floppy image (make-floppy.sh runs nasm)";
            return;
        }
        const CliResult saved = RunCli({"new", "--add", "/=" + tree, "--boot-load", floppy,
                                        "--label", kLabel, "--saveas", image});
        if (saved.status != 0) {
            failure = "neritiso-cli new failed: " + saved.err;
            return;
        }
        const CliResult listed = RunCli({"ls", "-R", image});
        ours = ParseOurListing(listed.out);
        if (listed.status != 0 || ours.size() < 500) {
            failure = "neritiso-cli ls failed: " + listed.err;
        }
    }

    TempDir dir;
    std::string input;  // holds the tree, as the image's root does
    std::string tree;
    std::string floppy;
    std::string image;
    Listing ours;
    std::string failure;
};

const NewImage& Saved() {
    static const NewImage saved;
    return saved;
}

TEST(PeerSaveAs, OurListingIsTheTreeOnDisk) {
    const NewImage& saved = Saved();
    ASSERT_EQ(saved.failure, "");
    EXPECT_EQ(Differences(DiskListing(saved.input), saved.ours, {}), "");
}

TEST(PeerSaveAs, VolumeAsIsoinfoDescribesIt) {
    ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
    const NewImage& saved = Saved();
    ASSERT_EQ(saved.failure, "");
    const std::string described = CommandOutput("isoinfo -d -i " + ShellQuote(saved.image));
    const std::uint64_t bytes = std::filesystem::file_size(saved.image);
    EXPECT_EQ(bytes % 2048, 0U);
    const std::string lines[] = {
        "CD-ROM is in ISO 9660 format",  "Volume id: " + std::string(kLabel),
        "Logical block size is: 2048",   "Volume size is: " + std::to_string(bytes / 2048),
        "Joliet with UCS level 1 found", "El Torito VD version 1 found"};
    for (const std::string& line : lines) {
        EXPECT_NE(described.find(line), std::string::npos) << line << "\n" << described;
    }
}

void PrintTo(const ListingPeer& peer, std::ostream* out) {
    *out << peer.command;
}

class PeerSaveAsListing : public ::testing::TestWithParam<ListingPeer> {};

TEST_P(PeerSaveAsListing, ReaderListsOurTree) {
    const ListingPeer& peer = GetParam();
    ASSERT_TRUE(ToolsInstalled({peer.tool}));
    const NewImage& saved = Saved();
    ASSERT_EQ(saved.failure, "");
    EXPECT_EQ(Differences(Shown(saved.ours, peer.shown), PeerListing(peer, saved.image),
                          {peer.directorySizes, true}),
              "");
}

INSTANTIATE_TEST_SUITE_P(Readers, PeerSaveAsListing, ::testing::ValuesIn(kListingPeers),
                         [](const auto& item) { return std::string(item.param.name); });

TEST(PeerSaveAs, PrimaryHierarchyHoldsEveryEntryUnderAShortName) {
    ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
    const NewImage& saved = Saved();
    ASSERT_EQ(saved.failure, "");
    std::size_t entries = 0;
    EXPECT_EQ(PrimaryDifferences(saved.image, entries), "");
    EXPECT_EQ(entries, saved.ours.size());
}

void PrintTo(const Extractor& extractor, std::ostream* out) {
    *out << extractor.command;
}

class PeerSaveAsExtraction : public ::testing::TestWithParam<Extractor> {};

TEST_P(PeerSaveAsExtraction, ReaderExtractsTheBytesThatWentIn) {
    const Extractor& extractor = GetParam();
    ASSERT_TRUE(ToolsInstalled({extractor.tool}));
    const NewImage& saved = Saved();
    ASSERT_EQ(saved.failure, "");
    const TempDir scratch;
    EXPECT_EQ(ExtractionDifferences(extractor, saved.image, saved.input, scratch, saved.floppy),
              "");
}

INSTANTIATE_TEST_SUITE_P(Readers, PeerSaveAsExtraction, ::testing::ValuesIn(kExtractors),
                         [](const auto& item) { return std::string(item.param.name); });

TEST(PeerSaveAs, BootImageIsTheOneLoaded) {
    ASSERT_TRUE(ToolsInstalled({"xorriso"}));
    const NewImage& saved = Saved();
    ASSERT_EQ(saved.failure, "");
    const TempDir scratch;
    ExpectBootImage(saved.image, saved.floppy, scratch);
}

// ---- names that meet once written: neritiso-cli new --add /=FOLDER --saveas OUT

// A name in the folder and the names it may be written under in the Joliet hierarchy. Names
// that meet are numbered apart in the order the folder lists them, which the disk decides, so
// each of them may get any of its group's names; together they get them all.
struct WrittenName {
    std::string onDisk;
    std::vector<std::string> joliet;
};

std::vector<WrittenName> MeetingNames() {
    // 150 characters that differ only in front of the extension, cut to 103 in the image.
    const std::string stem(143, 'n');
    const std::vector<std::string> cut = {std::string(99, 'n') + ".txt",
                                          std::string(97, 'n') + "~1.txt",
                                          std::string(97, 'n') + "~2.txt"};
    const std::vector<std::string> control = {"ctl_x", "ctl_x~1"};
    return {
        // Letter case: Joliet's readers look names up without regard to it, so one of each
        // pair is numbered (which one, the disk's listing order decides).
        {"README", {"README", "README~1"}},
        {"readme", {"readme", "readme~1"}},
        {"ReadMe.txt", {"ReadMe.txt", "ReadMe~1.txt"}},
        {"README.TXT", {"README.TXT", "README~1.TXT"}},
        {stem + "001.txt", cut},
        {stem + "002.txt", cut},
        {stem + "003.txt", cut},
        // What Joliet forbids becomes '_'; a name that needs no change keeps its own.
        {"star*", {"star_"}},
        {"what?", {"what_"}},
        {"back\\slash", {"back_slash"}},
        {"colon:x", {"colon_x~1"}},
        {"colon_x", {"colon_x"}},
        {"semi;colon", {"semi_colon"}},
        {"x;1.txt", {"x_1.txt"}},
        {"ctl\x01x", control},
        {"ctl\x1fx", control},
        {"tab\tx", {"tab_x"}},
        // Folders that meet in the primary hierarchy and its path tables.
        {"Docs/inside", {"Docs/inside", "Docs~1/inside"}},
        {"DOCS/inside", {"DOCS/inside", "DOCS~1/inside"}},
    };
}

constexpr const char* kNamesFolder = "names";

struct NamesImage {
    NamesImage() {
        SetPeerLocale();
        const std::string folder = dir.File(kNamesFolder);
        image = dir.File("names.iso");
        // Every file holds its own name on disk, so an extracted one says where it came from.
        for (const WrittenName& name : MeetingNames()) {
            const std::filesystem::path path = folder + "/" + name.onDisk;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << name.onDisk;
        }
        // Without Rock Ridge, whose names every reader here would show in place of the Joliet
        // and primary ones these tests judge.
        const CliResult saved =
            RunCli({"new", "--add", "/=" + folder, "--saveas", image, "--no-rock-ridge"});
        if (saved.status != 0) {
            failure = "neritiso-cli new failed: " + saved.err;
            return;
        }
        const CliResult listed = RunCli({"ls", "-R", image});
        ours = ParseOurListing(listed.out);
        if (listed.status != 0) {
            failure = "neritiso-cli ls failed: " + listed.err;
        }
    }

    TempDir dir;
    std::string image;
    Listing ours;
    std::string failure;
};

const NamesImage& SavedNames() {
    static const NamesImage saved;
    return saved;
}

// The paths the image must hold: every name's folder and every name it may be written under.
std::set<std::string> ExpectedNamePaths() {
    std::set<std::string> paths = {kNamesFolder};
    for (const WrittenName& name : MeetingNames()) {
        for (const std::string& written : name.joliet) {
            const std::string path = std::string(kNamesFolder) + "/" + written;
            paths.insert(path);
            if (const std::size_t slash = path.rfind('/'); slash > std::strlen(kNamesFolder)) {
                paths.insert(path.substr(0, slash));
            }
        }
    }
    return paths;
}

// Every file of the extracted folder came from one name on disk, which it holds, under one of
// the names that one may be written under; and every name came back once.
std::string ExtractedNameDifferences(const Extractor& extractor, const std::string& image,
                                     const TempDir& dir) {
    const std::string dest = ExtractWhole(extractor, image, dir);
    if (dest.empty()) {
        return std::string(extractor.name) + " failed\n";
    }
    std::map<std::string, std::vector<std::string>> writtenAs;
    for (const WrittenName& name : MeetingNames()) {
        writtenAs[name.onDisk] = name.joliet;
    }
    std::ostringstream out;
    std::set<std::string> back;
    const std::filesystem::path root = std::filesystem::path(dest) / kNamesFolder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dest)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string path = std::filesystem::relative(entry.path(), root).string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string held{std::istreambuf_iterator<char>(in), {}};
        const auto origin = writtenAs.find(held);
        if (origin == writtenAs.end() ||
            std::find(origin->second.begin(), origin->second.end(), path) == origin->second.end()) {
            out << path << " holds what no name of it may hold: " << held << "\n";
        } else if (!back.insert(held).second) {
            out << "came back twice: " << held << "\n";
        }
    }
    if (back.size() != writtenAs.size()) {
        out << back.size() << " of " << writtenAs.size() << " files came back\n";
    }
    return out.str();
}

struct PathTableRecord {
    std::uint32_t parent = 0;
    std::uint32_t extent = 0;
    std::string name;

    bool operator==(const PathTableRecord&) const = default;
};

// `isoinfo [-J] -p`, the type L table as isoinfo reads it: "   3:    2 18 SUB".
std::vector<PathTableRecord> ParseIsoinfoPathTable(const std::string& output) {
    static const std::regex kLine(R"(^\s*\d+:\s+(\d+) ([0-9a-f]+) (.*)$)");
    std::vector<PathTableRecord> records;
    std::istringstream lines(output);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, kLine)) {
            records.push_back({static_cast<std::uint32_t>(std::stoul(match[1])),
                               static_cast<std::uint32_t>(std::stoul(match[2], nullptr, 16)),
                               match[3]});
        }
    }
    return records;
}

// The type M table that the descriptor at sector points at, read with the big-endian readers
// as a reader that takes type M tables reads it; Joliet names (ASCII here) as isoinfo shows them.
std::vector<PathTableRecord> TypeMPathTable(const std::string& image, std::uint32_t descriptor,
                                            bool joliet) {
    std::ifstream in(image, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const std::span<const std::uint8_t> all(bytes);
    const ByteReader fields(
        all.subspan(std::min<std::size_t>(descriptor * iso::kSectorSize, all.size())));
    const std::size_t at = std::size_t{fields.Read732(iso::kVdPathTableM)} * iso::kSectorSize;
    const ByteReader table(
        all.subspan(std::min(at, all.size()))
            .first(std::min<std::size_t>(fields.Read733(iso::kVdPathTableSize),
                                         all.size() - std::min(at, all.size()))));
    std::vector<PathTableRecord> records;
    for (std::size_t offset = 0; table.Has(offset, iso::kPtId);) {
        const std::uint8_t length = table.Read711(offset + iso::kPtIdLength);
        std::string name;
        for (std::size_t i = joliet ? 1 : 0; i < length; i += joliet ? 2 : 1) {
            name += static_cast<char>(table.Read711(offset + iso::kPtId + i));
        }
        records.push_back({table.Read722(offset + iso::kPtParent),
                           table.Read732(offset + iso::kPtExtent),
                           name == std::string(1, '\0') ? "" : name});
        offset += iso::kPtId + length + length % 2;
    }
    return records;
}

// Both path tables of both hierarchies name every folder of our listing once within its parent,
// the type M ones as isoinfo reads the type L ones.
std::string PathTableDifferences(const std::string& image, const Listing& ours) {
    const std::size_t folders = 1 + std::count_if(ours.begin(), ours.end(), [](const auto& item) {
                                    return item.second.directory;
                                });
    std::ostringstream out;
    for (const bool joliet : {false, true}) {
        const std::vector<PathTableRecord> read = ParseIsoinfoPathTable(CommandOutput(
            "isoinfo " + std::string(joliet ? "-J " : "") + "-p -i " + ShellQuote(image)));
        if (read.size() != folders) {
            out << (joliet ? "Joliet" : "primary") << " path table holds " << read.size()
                << " folders of " << folders << "\n";
        }
        std::set<std::pair<std::uint32_t, std::string>> named;
        for (const PathTableRecord& record : read) {
            if (!named.insert({record.parent, record.name}).second) {
                out << "named twice in folder " << record.parent << ": " << record.name << "\n";
            }
        }
        if (TypeMPathTable(image, joliet ? 17 : 16, joliet) != read) {
            out << (joliet ? "Joliet" : "primary") << " type M table differs from type L\n";
        }
    }
    return out.str();
}

TEST(PeerSaveAsNames, EveryNameIsWrittenApartFromItsSiblings) {
    const NamesImage& saved = SavedNames();
    ASSERT_EQ(saved.failure, "");
    const std::set<std::string> allowed = ExpectedNamePaths();
    std::size_t files = 0;
    for (const auto& [path, entry] : saved.ours) {
        EXPECT_EQ(allowed.count(path), 1U) << path;
        files += entry.directory ? 0 : 1;
    }
    EXPECT_EQ(files, MeetingNames().size());
}

// Every reader lists the tree our listing shows, and the primary hierarchy holds each entry
// under a short name of its own.
TEST(PeerSaveAsNames, ReadersListTheWholeTree) {
    for (const ListingPeer& peer : kListingPeers) {
        ASSERT_TRUE(ToolsInstalled({peer.tool}));
    }
    const NamesImage& saved = SavedNames();
    ASSERT_EQ(saved.failure, "");
    for (const ListingPeer& peer : kListingPeers) {
        SCOPED_TRACE(peer.name);
        EXPECT_EQ(Differences(Shown(saved.ours, peer.shown), PeerListing(peer, saved.image),
                              {peer.directorySizes, true}),
                  "");
    }
    std::size_t entries = 0;
    EXPECT_EQ(PrimaryDifferences(saved.image, entries), "");
    EXPECT_EQ(entries, saved.ours.size());
}

TEST(PeerSaveAsNames, ReadersExtractEveryFileWithItsBytes) {
    for (const Extractor& extractor : kExtractors) {
        ASSERT_TRUE(ToolsInstalled({extractor.tool}));
    }
    const NamesImage& saved = SavedNames();
    ASSERT_EQ(saved.failure, "");
    for (const Extractor& extractor : kExtractors) {
        SCOPED_TRACE(extractor.name);
        const TempDir scratch;
        EXPECT_EQ(ExtractedNameDifferences(extractor, saved.image, scratch), "");
    }
}

// The path tables of a new image, then of a copy saved in place with one more folder whose
// names meet a sibling's: that save places its path tables among the old image's sectors.
TEST(PeerSaveAsNames, PathTablesOfBothByteOrdersNameEveryFolder) {
    ASSERT_TRUE(ToolsInstalled({"isoinfo"}));
    const NamesImage& saved = SavedNames();
    ASSERT_EQ(saved.failure, "");
    EXPECT_EQ(PathTableDifferences(saved.image, saved.ours), "");

    const TempDir scratch;
    const std::string edited = scratch.File("edited.iso");
    std::filesystem::copy_file(saved.image, edited);
    const CliResult made =
        RunCli({"edit", edited, "--mkdir", std::string("/") + kNamesFolder + "/star?", "--save"});
    ASSERT_EQ(made.status, 0) << made.err;
    const Listing ours = ParseOurListing(RunCli({"ls", "-R", edited}).out);
    EXPECT_EQ(ours.count(std::string(kNamesFolder) + "/star_~1"), 1U);
    EXPECT_EQ(PathTableDifferences(edited, ours), "");
    std::size_t entries = 0;
    EXPECT_EQ(PrimaryDifferences(edited, entries), "");
    EXPECT_EQ(entries, ours.size());
}

// ---- images of other makers, edited and saved in place

struct Maker {
    const char* name;
    const char* command;  // @IMAGE@, @TREE@
};

const Maker kGenisoimage = {
    "genisoimage", "genisoimage -quiet -input-charset utf-8 -J -joliet-long -R -o @IMAGE@ @TREE@"};
const Maker kXorriso = {"xorriso",
                        "xorriso -as mkisofs -quiet -J -joliet-long -R -o @IMAGE@ @TREE@"};

struct Edit {
    const char* name;
    std::vector<std::string> operations;  // @ADD@: the additions' folder, @FLOPPY@: a boot image
    const char* onDisk;                   // the same edit applied to a copy of the tree, in $ADD
    bool boot;
};

const Edit kMakeFolder = {"mkdir", {"--mkdir", "/new folder"}, "mkdir 'new folder'", false};

const Edit kMixed = {
    "mixed",
    {"--add", "/=@ADD@/extra stuff", "--add", "/Dossier accentué=@ADD@/added ünï.bin", "--rm",
     "/small", "--rm", "/over2048.bin", "--rename", "/exactly2048.bin=renamed ünï.bin", "--rename",
     "/deep=Deep renamed", "--mkdir", "/Deep renamed/l1/made here", "--copy",
     "/over128k.bin=/Dossier accentué", "--mkdir", "/new folder"},
    R"(set -e
cp -a "$ADD/extra stuff" .
cp -a "$ADD/added ünï.bin" "Dossier accentué/"
rm -r small over2048.bin
mv exactly2048.bin "renamed ünï.bin"
mv deep "Deep renamed"
mkdir "Deep renamed/l1/made here" "new folder"
cp -a over128k.bin "Dossier accentué/"
)",
    false};

const Edit kWideFolder = {"wide", {"--add", "/=@ADD@/more"}, R"(cp -a "$ADD/more" .)", false};

const Edit kBootImage = {"boot", {"--boot-load", "@FLOPPY@"}, "true", true};

struct InPlaceCase {
    const Maker* maker;
    const Edit* edit;
    // 0, or the exit status of a save that cannot be done in place; the image must then be
    // left exactly as it was. xorriso records the root folder right after the terminator, so
    // an old tree that must stay readable until the end leaves no room there for a fourth
    // descriptor (the boot record).
    int status = 0;
};

// In-place saves put the new tree wherever the old one leaves room, and the readers that only
// go forwards (libarchive refuses a folder recorded before the folder that lists it, "Ignoring
// out-of-order directory") check that it still stands in front of what it lists.
const InPlaceCase kInPlaceCases[] = {
    {&kGenisoimage, &kMakeFolder}, {&kXorriso, &kMakeFolder},     {&kGenisoimage, &kMixed},
    {&kXorriso, &kMixed},          {&kGenisoimage, &kWideFolder}, {&kXorriso, &kWideFolder},
    {&kGenisoimage, &kBootImage},  {&kXorriso, &kBootImage, 16},
};

void PrintTo(const InPlaceCase& c, std::ostream* out) {
    *out << c.maker->name << " image, " << c.edit->name;
}

class PeerSaveInPlace : public ::testing::TestWithParam<InPlaceCase> {
  protected:
    static void SetUpTestSuite() {
        tools_ = ToolsInstalled(
            {"genisoimage", "xorriso", "osirrox", "7z", "isoinfo", "iso-info", "bsdtar", "nasm"});
        if (!tools_) {
            return;
        }
        SetPeerLocale();
        dir_ = std::make_unique<TempDir>();
        ASSERT_TRUE(RunCommand("mkdir " + ShellQuote(Tree()) + " " + ShellQuote(Additions()) +
                               " && cd " + ShellQuote(Tree()) + " && sh -c " +
                               ShellQuote(kMakeTree) + " && cd " + ShellQuote(Additions()) +
                               " && sh -c " + ShellQuote(kMakeAdditions)));
        ASSERT_TRUE(MakeFloppy(Floppy()));
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override { ASSERT_TRUE(tools_); }

    static std::string Tree() { return dir_->File("tree"); }
    static std::string Additions() { return dir_->File("additions"); }
    static std::string Floppy() { return dir_->File("floppy.img"); }

    static inline std::unique_ptr<TempDir> dir_;
    static inline ::testing::AssertionResult tools_ = ::testing::AssertionSuccess();
};

TEST_P(PeerSaveInPlace, ReadersListAndExtractTheEditedTree) {
    const InPlaceCase& c = GetParam();
    const TempDir scratch;
    const std::string image = scratch.File("edited.iso");
    std::string make = Replace(c.maker->command, "@IMAGE@", ShellQuote(image));
    make = Replace(make, "@TREE@", ShellQuote(Tree()));
    ASSERT_TRUE(RunCommand(make + " >/dev/null 2>&1"));

    std::vector<std::string> arguments = {"edit", image};
    for (const std::string& operation : c.edit->operations) {
        arguments.push_back(
            Replace(Replace(operation, "@ADD@", Additions()), "@FLOPPY@", Floppy()));
    }
    arguments.push_back("--save");
    const std::string before = scratch.File("before.iso");
    ASSERT_TRUE(RunCommand("cp " + ShellQuote(image) + " " + ShellQuote(before)));
    const CliResult edited = RunCli(arguments);
    ASSERT_EQ(edited.status, c.status) << edited.err;
    if (c.status != 0) {
        EXPECT_TRUE(RunCommand("cmp " + ShellQuote(before) + " " + ShellQuote(image)));
        return;
    }

    const std::string expected = scratch.File("expected");
    ASSERT_TRUE(RunCommand("cp -a " + ShellQuote(Tree()) + " " + ShellQuote(expected) + " && cd " +
                           ShellQuote(expected) + " && ADD=" + ShellQuote(Additions()) + " sh -c " +
                           ShellQuote(c.edit->onDisk)));

    const CliResult listed = RunCli({"ls", "-R", image});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const Listing ours = ParseOurListing(listed.out);
    // Folders made in the image get the time of the edit, on disk the time of the copy.
    EXPECT_EQ(Differences(DiskListing(expected), ours, {false, false}), "");

    for (const ListingPeer& peer : kListingPeers) {
        SCOPED_TRACE(peer.name);
        EXPECT_EQ(Differences(Shown(ours, peer.shown), PeerListing(peer, image),
                              {peer.directorySizes, true}),
                  "");
    }
    std::size_t entries = 0;
    EXPECT_EQ(PrimaryDifferences(image, entries), "");
    EXPECT_EQ(entries, ours.size());

    for (const Extractor& extractor : kExtractors) {
        SCOPED_TRACE(extractor.name);
        EXPECT_EQ(ExtractionDifferences(extractor, image, expected, scratch,
                                        c.edit->boot ? Floppy() : std::string()),
                  "");
    }
    if (c.edit->boot) {
        ExpectBootImage(image, Floppy(), scratch);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, PeerSaveInPlace, ::testing::ValuesIn(kInPlaceCases),
                         [](const auto& item) {
                             return std::string(item.param.maker->name) + "_" +
                                    item.param.edit->name;
                         });

}  // namespace
}  // namespace nerit::test
