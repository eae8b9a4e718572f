/*
 * Builds two small test images on ImageBuilder. The plain image puts the given records in its root
 * directory. The Joliet image puts them in the supplementary root and leaves the primary root
 * empty. Each root starts with a self record and a parent record, and both point at that root.
 */
#include "tests/support/sample_images.h"

#include "core/iso9660.h"

namespace nerit::test {

ImageBuilder PlainImage(const std::vector<DirRecord>& entries, std::uint32_t sectors) {
    ImageBuilder image(sectors);
    image.Primary(16, "TEST", SelfRecord(kRootSector));
    image.Terminator(17);
    std::vector<DirRecord> records = {SelfRecord(kRootSector), ParentRecord(kRootSector)};
    records.insert(records.end(), entries.begin(), entries.end());
    image.Directory(kRootSector, records);
    return image;
}

ImageBuilder JolietImage(const std::vector<DirRecord>& entries, std::uint32_t sectors) {
    // The primary root takes the sector after the Joliet root: 19 + 1 = 20.
    constexpr std::uint32_t kPrimaryRoot = kJolietRootSector + 1;
    ImageBuilder image(sectors);
    image.Primary(16, "TEST", SelfRecord(kPrimaryRoot));
    image.Supplementary(17, u"Joliet Test", SelfRecord(kJolietRootSector));
    image.Terminator(18);
    std::vector<DirRecord> records = {SelfRecord(kJolietRootSector),
                                      ParentRecord(kJolietRootSector)};
    records.insert(records.end(), entries.begin(), entries.end());
    image.Directory(kJolietRootSector, records);
    image.Directory(kPrimaryRoot, {SelfRecord(kPrimaryRoot), ParentRecord(kPrimaryRoot)});
    return image;
}

}  // namespace nerit::test
