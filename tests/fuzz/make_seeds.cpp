// Writes the seed images of the fuzz targets: small hand-built images that reach every part
// of the reader (Joliet, nesting, damaged records, boot catalogs with sections), each as a
// plain image (iso/) and wrapped in raw sectors (bin/, cif/); and a drive's answers to every
// command (drive/): a writer with a two-track disc, an empty drive, a drive that refuses
// READ CD, and answers in descriptor-format sense; and System Use areas holding every SUSP and
// Rock Ridge entry kind, continued through CE, names and targets past their bounds and damaged
// fields (rock_ridge/).
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/rock_ridge_format.h"
#include "tests/fuzz/drive_reply_harness.h"
#include "tests/fuzz/rock_ridge_harness.h"
#include "tests/support/image_builder.h"
#include "tests/support/sample_images.h"
#include "tests/support/susp_builder.h"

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

using nerit::fuzz::FuzzAnswer;

Bytes Sense(std::uint8_t key, std::uint8_t asc, bool descriptor = false) {
    if (descriptor) {
        return {0x72, key, asc, 0, 0, 0, 0, 0};
    }
    Bytes sense(18);
    sense[0] = 0x70;
    sense[2] = key;
    sense[7] = 10;
    sense[12] = asc;
    return sense;
}

Bytes InquiryData() {
    Bytes reply(36);
    reply[0] = 0x05;
    const std::string id = "NERIT   EMULATED CD-RW  1.0 ";
    std::copy(id.begin(), id.end(), reply.begin() + 8);
    return reply;
}

// A capabilities page of a CD-RW writer with two write speed descriptors.
Bytes CapabilitiesData() {
    Bytes reply(256);
    reply[1] = 0x3A;
    reply[8] = 0x2A;
    reply[9] = 0x24;
    reply[10] = 0x03;
    reply[11] = 0x03;
    reply[16] = 0x1B;
    reply[17] = 0x90;
    reply[8 + 31] = 2;
    reply[8 + 34] = 0x21;
    reply[8 + 35] = 0x13;
    reply[8 + 38] = 0x05;
    reply[8 + 39] = 0x83;
    return reply;
}

Bytes DiscInformationData() {
    Bytes reply(34);
    reply[1] = 32;
    reply[2] = 0x1E;
    reply[3] = 1;
    reply[4] = 2;
    reply[5] = 2;
    reply[6] = 2;
    return reply;
}

// Two tracks (data, then audio) and the lead-out.
Bytes TocData(bool msf) {
    Bytes reply(4 + 3 * 8);
    reply[1] = 26;
    reply[2] = 1;
    reply[3] = 2;
    const std::uint8_t tracks[] = {1, 2, 0xAA};
    const std::uint8_t controls[] = {0x14, 0x10, 0x14};
    for (std::size_t i = 0; i < 3; ++i) {
        reply[4 + 8 * i + 1] = controls[i];
        reply[4 + 8 * i + 2] = tracks[i];
        reply[4 + 8 * i + 6] = msf ? static_cast<std::uint8_t>(2 + i) : 0;
        reply[4 + 8 * i + 7] = static_cast<std::uint8_t>(i * 16);
    }
    return reply;
}

// The answers in the order the harness sends its commands.
std::vector<FuzzAnswer> WriterAnswers(bool refuseReadCd, bool descriptorSense) {
    std::vector<FuzzAnswer> answers;
    answers.push_back({true, 1, InquiryData(), {}});
    for (int i = 0; i < 4; ++i) {  // TEST UNIT READY, START STOP, REZERO, MODE SELECT
        answers.push_back({});
    }
    answers.push_back({true, 1, CapabilitiesData(), {}});
    answers.push_back({true, 1, CapabilitiesData(), {}});
    answers.push_back({true, 1, DiscInformationData(), {}});
    answers.push_back({true, 1, TocData(false), {}});
    answers.push_back({true, 0x12, TocData(true), {}});
    answers.push_back({true, 1, Bytes(32, 1), {}});
    answers.push_back({});  // SET CD SPEED
    if (refuseReadCd) {
        answers.push_back({true, 1, {}, Sense(0x05, 0x20, descriptorSense)});
    }
    answers.push_back({true, 1, Bytes(4 * 2048, 0x11), {}});
    answers.push_back({true, 1, {}, Sense(0x03, 0x11, descriptorSense)});
    answers.push_back({true, 1, {}, Sense(0x03, 0x0C, descriptorSense)});
    for (int i = 0; i < 4; ++i) {  // SYNCHRONIZE CACHE, CLOSE, BLANK
        answers.push_back({});
    }
    return answers;
}

std::vector<std::pair<std::string, Bytes>> DriveSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("writer", nerit::fuzz::EncodeAnswers(WriterAnswers(false, false)));
    seeds.emplace_back("refuses-read-cd", nerit::fuzz::EncodeAnswers(WriterAnswers(true, false)));
    seeds.emplace_back("descriptor-sense", nerit::fuzz::EncodeAnswers(WriterAnswers(true, true)));
    std::vector<FuzzAnswer> empty = {
        {true, 1, InquiryData(), {}}, {true, 1, {}, Sense(0x02, 0x3A)}, {false, 0, {}, {}}};
    seeds.emplace_back("empty-drive", nerit::fuzz::EncodeAnswers(empty));
    return seeds;
}

// Each entry kind at least once; the continuation areas lie in the bytes after the area.
std::vector<std::pair<std::string, Bytes>> RockRidgeSeeds() {
    using nerit::fuzz::EncodeRockRidgeInput;
    std::vector<std::pair<std::string, Bytes>> seeds;
    const Bytes root = Concat({Sp(0), Px(040755, 2, 0, 0, 1), Er("RRIP_1991A"), St()});
    seeds.emplace_back("root", EncodeRockRidgeInput(0, root, {}));
    const Bytes fields =
        Concat({SuspEntryBytes("RR", {0x89}), Px(0100644, 1, 1000, 100), Pn(8, 1),
                Nm(0x01, "Mixed Case "), Nm(0, "name.txt"), Sl(0x01, {{0x08, ""}, {0x01, "us"}}),
                Sl(0, {{0, "r"}, {0x04, ""}, {0x02, ""}}),
                Tf(0x0F, {ShortTime(101, 2, 3, 4, 5, 6), ShortTime(101, 2, 3, 4, 5, 6, -20),
                          ShortTime(0, 0, 0, 0, 0, 0), ShortTime(155, 12, 31, 23, 59, 59, 52)}),
                Cl(30), Pl(18), Re(), SuspEntryBytes("ZF", Bytes(12, 0))});
    seeds.emplace_back("fields", EncodeRockRidgeInput(0, fields, {}));
    const Bytes longTimes =
        Tf(0xFF, {LongTime("2001020304050642"), LongTime("1999123123595900", -48),
                  LongTime("0000000000000000"), LongTime("2155010100000000", 52),
                  LongTime("1970010100000001"), LongTime("2038011903141799"),
                  LongTime("2001020304050600", 4)});
    seeds.emplace_back("long-times", EncodeRockRidgeInput(0, longTimes, {}));
    // Two continuation areas in block 0 of the bytes after the area, the second pointing back.
    Bytes image(2048, 0);
    const Bytes first = Concat({Nm(0x01, "continued-"), Ce(0, 256, 64)});
    const Bytes second = Concat({Nm(0, "name"), Ce(0, 0, 64), St()});
    std::copy(first.begin(), first.end(), image.begin());
    std::copy(second.begin(), second.end(), image.begin() + 256);
    seeds.emplace_back("continued",
                       EncodeRockRidgeInput(2, Concat({{'X', 'A'}, Ce(0, 0, 64)}), image));
    return seeds;
}

// The entries of a folder genisoimage moved for depth (PL and RE), of the record that stands
// for it where it was (CL), of the names a folder's own and parent records may carry, and the
// other identifiers an ER declares Rock Ridge with.
std::vector<std::pair<std::string, Bytes>> RelocationAndDotSeeds() {
    using nerit::fuzz::EncodeRockRidgeInput;
    namespace rrip = nerit::rrip;
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("relocated",
                       EncodeRockRidgeInput(
                           0, Concat({Px(040755, 3, 0, 0), Nm(0, "d8"), Pl(42), Re(), St()}), {}));
    seeds.emplace_back(
        "child-link",
        EncodeRockRidgeInput(0, Concat({Px(040755, 1, 0, 0), Nm(0, "d8"), Cl(31)}), {}));
    seeds.emplace_back(
        "own-record",
        EncodeRockRidgeInput(0, Concat({Er("IEEE_P1282"), Nm(rrip::kNmCurrent, "")}), {}));
    seeds.emplace_back(
        "parent-record",
        EncodeRockRidgeInput(0, Concat({Er("IEEE_1282"), Nm(rrip::kNmParent, "")}), {}));
    return seeds;
}

// A name and a link target longer than the reader takes, their pieces in a chain of
// continuation areas (the name's in block 0, the target's in blocks 1 to 3), and fields too
// short for their kind.
std::vector<std::pair<std::string, Bytes>> OverBoundsSeeds() {
    using nerit::fuzz::EncodeRockRidgeInput;
    namespace rrip = nerit::rrip;
    constexpr std::uint32_t kAreas = 4;
    constexpr std::uint32_t kAreaLength = 2048;
    const std::string piece(200, 'n');
    Bytes image(kAreas * kAreaLength, 0);
    const Bytes name = Concat({Nm(rrip::kNmContinue, piece), Nm(0, piece), St()});
    std::copy(name.begin(), name.end(), image.begin());
    // Nine pieces of 200 bytes fill an area; three areas make a target past 4095 bytes.
    for (std::uint32_t area = 1; area < kAreas; ++area) {
        Bytes link;
        for (int i = 0; i < 9; ++i) {
            const Bytes one = Sl(rrip::kSlContinue, {{rrip::kComponentContinue, piece}});
            link.insert(link.end(), one.begin(), one.end());
        }
        const Bytes next = area + 1 < kAreas ? Ce(area + 1, 0, kAreaLength) : St();
        link.insert(link.end(), next.begin(), next.end());
        std::copy(link.begin(), link.end(), image.begin() + area * kAreaLength);
    }
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back(
        "name-over-bound",
        EncodeRockRidgeInput(0, Concat({Px(0100644, 1, 0, 0), Ce(0, 0, kAreaLength)}), image));
    seeds.emplace_back(
        "target-over-bound",
        EncodeRockRidgeInput(0, Concat({Px(0120777, 1, 0, 0), Ce(1, 0, kAreaLength)}), image));
    const Bytes shortFields =
        Concat({SuspEntryBytes("PX", Bytes(16, 0)), SuspEntryBytes("PN", Bytes(8, 0)),
                SuspEntryBytes("CL", {}), SuspEntryBytes("TF", {0x06, 101, 2}),
                SuspEntryBytes("SL", {0, 0, 40, 'a', 'b'}), SuspEntryBytes("NM", {}, 200)});
    seeds.emplace_back("short-fields", EncodeRockRidgeInput(0, shortFields, {}));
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
        std::fputs(
            "usage: make_seeds FOLDER (writes FOLDER/iso, FOLDER/bin, FOLDER/cif, "
            "FOLDER/drive, FOLDER/rock_ridge)\n",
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
    for (const auto& [name, answers] : DriveSeeds()) {
        Write(folder + "/drive/" + name, answers);
    }
    for (const auto& seeds : {RockRidgeSeeds(), RelocationAndDotSeeds(), OverBoundsSeeds()}) {
        for (const auto& [name, input] : seeds) {
            Write(folder + "/rock_ridge/" + name, input);
        }
    }
    return 0;
}
