/*
 * Reduces each reader's text output to a Listing keyed by path from the root, reading line by line
 * with a regex and skipping lines that do not match. isoinfo and iso-info both print a folder
 * header followed by its entries, so they share ParseFolders and differ only in patterns and in
 * how an entry line is decoded. Dates become "YYYY-MM-DD", followed by " HH:MM" where the reader
 * prints a time.
 */
#include "tests/cli/peer_readers.h"

#include <cstdio>
#include <regex>
#include <sstream>

namespace nerit::test {

namespace {

std::string MonthNumber(const std::string& month) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (month == kMonths[i]) {
            char text[4];
            std::snprintf(text, sizeof text, "%02d", i + 1);
            return text;
        }
    }
    return "??";
}

std::string Day(const std::string& year, const std::string& month, const std::string& day) {
    // A one-digit day is padded, so "2003", "May", "7" gives "2003-05-07".
    return year + "-" + MonthNumber(month) + "-" + (day.size() == 1 ? "0" + day : day);
}

std::string Folder(const std::string& header) {
    // "/SUB/" -> "SUB/", "/" -> ""
    return header.size() <= 1 ? std::string() : header.substr(1);
}

// Listings that name a folder on one line and list its entries, "." and ".." among them,
// on the lines that follow; entryOf decodes an entry line and sets its name.
template <class EntryOf>
Listing ParseFolders(const std::string& output, const std::regex& header, const std::regex& entry,
                     EntryOf entryOf) {
    Listing listing;
    std::istringstream lines(output);
    std::string line;
    // Until the first header, folder stays empty, so entries seen before any header are keyed as
    // the root's.
    std::string folder;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, header)) {
            folder = Folder(match[1]);
        } else if (std::regex_match(line, match, entry)) {
            std::string name;
            const ListedEntry listed = entryOf(match, name);
            // Besides "." and "..", a lone 0 or 1 byte is how ISO 9660 records a folder's own and
            // parent entries. Those are skipped too.
            if (name != "." && name != ".." && name != std::string(1, '\0') &&
                name != std::string(1, '\1')) {
                // A repeated path keeps the last entry seen.
                listing[folder + name] = listed;
            }
        }
    }
    return listing;
}

}  // namespace

Listing ParseOurListing(const std::string& output) {
    // The groups are kind, size, date to the minute, and the path after its leading '/'.
    static const std::regex kLine(R"(^([d-]) (\d+) (\d{4}-\d\d-\d\d \d\d:\d\d) /(.*)$)");
    Listing listing;
    std::istringstream lines(output);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, kLine)) {
            listing[match[4]] = {match[1] == "d", std::stoull(match[2]), match[3]};
        }
    }
    return listing;
}

Listing ParseSevenZip(const std::string& output) {
    Listing listing;
    std::istringstream lines(output);
    std::string line;
    bool inEntries = false;
    std::string path;
    ListedEntry entry;
    // Each entry is stored only when the next Path line or the end arrives, since its fields
    // follow its path.
    auto finish = [&]() {
        if (!path.empty()) {
            listing[path] = entry;
        }
        path.clear();
        entry = {};
    };
    while (std::getline(lines, line)) {
        // Lines before the dashed separator describe the archive itself, not its entries.
        if (line == "----------") {
            inEntries = true;
        } else if (!inEntries) {
            continue;
        } else if (line.rfind("Path = ", 0) == 0) {
            finish();
            path = line.substr(7);
        } else if (line == "Folder = +") {
            entry.directory = true;
        } else if (line.rfind("Size = ", 0) == 0 && line.size() > 7) {
            entry.size = std::stoull(line.substr(7));
        } else if (line.rfind("Modified = ", 0) == 0) {
            // Taking 16 characters keeps "YYYY-MM-DD HH:MM" and drops the seconds.
            entry.date = line.substr(11, 16);
        }
    }
    finish();
    return listing;
}

Listing ParseIsoinfo(const std::string& output) {
    static const std::regex kHeader(R"(^Directory listing of (/.*)$)");
    static const std::regex kEntry(
        R"(^([d-])\S+\s+\d+\s+\d+\s+\d+\s+(\d+)\s+(\w{3})\s+(\d+)\s+(\d{4})\s+\[\s*\d+\s+\d+\]\s\s(.*?) ?$)");
    return ParseFolders(output, kHeader, kEntry, [](const std::smatch& match, std::string& name) {
        // The version suffix such as ";1" is cut off.
        name = match[6].str().substr(0, match[6].str().find(';'));
        return ListedEntry{match[1] == "d", std::stoull(match[2]),
                           Day(match[5], match[3], match[4])};
    });
}

Listing ParseIsoInfo(const std::string& output) {
    static const std::regex kHeader(R"(^(/.*):$)");
    static const std::regex kEntry(
        R"(^\s+([d-]) \[LSN\s+\d+\]\s+(\d+) (\w{3}) (\d\d) (\d{4}) (\d\d:\d\d):\d\d  (.*)$)");
    return ParseFolders(output, kHeader, kEntry, [](const std::smatch& match, std::string& name) {
        name = match[7];
        return ListedEntry{match[1] == "d", std::stoull(match[2]),
                           Day(match[5], match[3], match[4]) + " " + match[6].str()};
    });
}

}  // namespace nerit::test
