// Listings of an image as independent readers see it (7-Zip, isoinfo, libcdio's iso-info)
// and as neritiso-cli prints it, reduced to one comparable form.
#pragma once

#include <map>
#include <string>

namespace nerit::test {

struct ListedEntry {
    bool directory = false;
    std::uint64_t size = 0;
    std::string date;  // "YYYY-MM-DD HH:MM", or only "YYYY-MM-DD" where a reader shows no time

    bool operator==(const ListedEntry&) const = default;
};
// Paths from the root, without a leading '/'.
using Listing = std::map<std::string, ListedEntry>;

// `neritiso-cli ls -R` output.
Listing ParseOurListing(const std::string& output);
// `7z l -slt`: names, kinds, file sizes and times (directories get size 0).
Listing ParseSevenZip(const std::string& output);
// `isoinfo -l`: the recorded identifiers (version cut off), kinds, sizes and days.
Listing ParseIsoinfo(const std::string& output);
// `iso-info -l`: names, kinds, sizes and times.
Listing ParseIsoInfo(const std::string& output);

}  // namespace nerit::test
