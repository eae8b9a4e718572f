// Writes the seed images of the fuzz targets: small hand-built images that reach every part
// of the reader (Joliet, nesting, damaged records, boot catalogs with sections), each as a
// plain image (iso/) and wrapped in raw sectors (bin/, cif/).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/image_builder.h"
#include "tests/support/sample_images.h"

namespace {

using namespace nerit::test;

std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back(
        "plain",
        PlainImage({FileRecord("A.TXT;1", 30, 100), DirectoryRecord("SUB", 31)}, 40).Image());
    DirRecord joliet = FileRecord("", 30, 5000);
    joliet.identifier = JolietId(u"A long Jöliet name.txt");
    seeds.emplace_back("joliet", JolietImage({joliet}, 40).Image());

    ImageBuilder nested = PlainImage({DirectoryRecord("D1", 30), FileRecord("SHARED;1", 33, 10),
                                      FileRecord("SHARED2;1", 33, 10)},
                                     40);
    nested.Directory(30, {SelfRecord(30), ParentRecord(kRootSector), DirectoryRecord("D2", 31),
                          DirectoryRecord("LOOP", kRootSector)});
    nested.Directory(31, {SelfRecord(31), ParentRecord(30), FileRecord("DEEP.TXT;1", 34, 3000)});
    seeds.emplace_back("nested", nested.Image());

    ImageBuilder boot(40);
    boot.Primary(16, "BOOT", SelfRecord(19));
    boot.BootRecord(17, 20);
    boot.Terminator(18);
    boot.Directory(19, {SelfRecord(19), ParentRecord(19), FileRecord("BOOT.CAT;1", 20, 2048)});
    boot.BootCatalog(20, 0x88, 2, 30,
                     {SectionHeader(0x90, 1), SectionEntry(0x88, 1, 1000), SectionExtension(true),
                      SectionExtension(false), SectionHeader(0x91, 2), SectionEntry(0x00, 3, 2000),
                      SectionEntry(0x88, 2, 3000)});
    seeds.emplace_back("boot", boot.Image());
    return seeds;
}

void Write(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_seeds FOLDER (writes FOLDER/iso, FOLDER/bin, FOLDER/cif)\n",
                   stderr);
        return 2;
    }
    const std::string folder = argv[1];
    for (const auto& [name, image] : Seeds()) {
        // The system area is never read, so the seeds leave it out and stay small.
        const Bytes body(image.begin() + 32768, image.end());
        Write(folder + "/iso/" + name, body);
        Write(folder + "/bin/" + name, AsRawSectors(body, 16));
        Write(folder + "/cif/" + name, AsRawSectors(body, 24));
    }
    return 0;
}
