// Rock Ridge decoding of byte-built System Use areas: every field kind, pieces joined across
// entries, continuation areas and their bounds, and the hostile names and targets refused.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "core/rock_ridge.h"
#include "tests/support/susp_builder.h"

namespace nerit {
namespace {

using namespace test;

// Turns a CE's block number and offset into a byte position: lba × kSector + offset.
constexpr std::uint32_t kSector = 2048;

// Continuation areas as an image of a few sectors would hold them; past its end, nothing.
class FakeImage {
  public:
    // Zero-filled, so any unwritten place reads as padding.
    explicit FakeImage(std::uint32_t sectors) : bytes_(sectors * kSector, 0) {}

    // The area must fit inside the image from lba × kSector + offset.
    void Put(std::uint32_t lba, std::uint32_t offset, const SuspBytes& area) {
        std::copy(area.begin(), area.end(), bytes_.begin() + lba * kSector + offset);
    }
    // Every call counts in reads before the bounds check, refused ones too; the reader holds this,
    // so the FakeImage must outlive it.
    ContinuationReader Reader() {
        return [this](std::uint32_t lba, std::uint32_t offset,
                      std::uint32_t length) -> std::optional<std::vector<std::uint8_t>> {
            ++reads;
            const std::uint64_t start = std::uint64_t{lba} * kSector + offset;
            if (start + length > bytes_.size()) {
                return std::nullopt;
            }
            return std::vector<std::uint8_t>(
                bytes_.begin() + static_cast<std::ptrdiff_t>(start),
                bytes_.begin() + static_cast<std::ptrdiff_t>(start + length));
        };
    }
    int reads = 0;

  private:
    std::vector<std::uint8_t> bytes_;
};

// No continuation reader, so any CE in the area cannot be followed.
RockRidgeEntry Decode(const SuspBytes& area, std::size_t skip = 0) {
    return DecodeRockRidge(area, skip, {});
}

struct FieldCase {
    const char* what;
    SuspBytes area;
    std::function<void(const RockRidgeEntry&)> check;
};

// 2001-02-03 04:05:06 UTC.
constexpr std::int64_t kFeb2001 = 981173106;

TEST(RockRidgeFields, EachKindDecodes) {
    // A 4-byte entry header plus four both-endian 32-bit fields of 8 bytes each make 36 bytes; the
    // serial as a fifth makes 44.
    const FieldCase cases[] = {
        {"PX of 36 bytes has no serial", Px(0100644, 1, 1000, 100),
         [](const RockRidgeEntry& e) {
             ASSERT_TRUE(e.posix);
             EXPECT_EQ(e.posix->mode, 0100644U);
             EXPECT_EQ(e.posix->links, 1U);
             EXPECT_EQ(e.posix->uid, 1000U);
             EXPECT_EQ(e.posix->gid, 100U);
             EXPECT_FALSE(e.posix->serial);
         }},
        {"PX of 44 bytes has a serial", Px(040755, 3, 0, 0, 77),
         [](const RockRidgeEntry& e) {
             ASSERT_TRUE(e.posix);
             EXPECT_EQ(e.posix->serial, 77U);
         }},
        {"PN", Pn(8, 0x1234),
         [](const RockRidgeEntry& e) {
             ASSERT_TRUE(e.device);
             EXPECT_EQ(e.device->high, 8U);
             EXPECT_EQ(e.device->low, 0x1234U);
         }},
        {"NM whole", Nm(0, "Mixed Case.name"),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.name, "Mixed Case.name"); }},
        {"NM in pieces", Concat({Nm(rrip::kNmContinue, "first-"), Nm(0, "second")}),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.name, "first-second"); }},
        {"NM current", Nm(rrip::kNmCurrent, ""),
         [](const RockRidgeEntry& e) {
             EXPECT_TRUE(e.nameCurrent);
             EXPECT_FALSE(e.name);
             EXPECT_EQ(e.nameRefusal, RockRidgeNameRefusal::kNone);
         }},
        {"NM parent", Nm(rrip::kNmParent, ""),
         [](const RockRidgeEntry& e) {
             EXPECT_TRUE(e.nameParent);
             EXPECT_FALSE(e.name);
         }},
        {"SL relative", Sl(0, {{0, "dir"}, {0, "file.txt"}}),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.linkTarget, "dir/file.txt"); }},
        {"SL root, parent, current",
         Sl(0, {{rrip::kComponentRoot, ""},
                {0, "usr"},
                {rrip::kComponentParent, ""},
                {rrip::kComponentCurrent, ""},
                {0, "x"}}),
         [](const RockRidgeEntry& e) {
             EXPECT_EQ(e.linkTarget, "/usr/.././x");
             ASSERT_EQ(e.linkComponents.size(), 5U);
             EXPECT_EQ(e.linkComponents[0].flags, rrip::kComponentRoot);
             EXPECT_EQ(e.linkComponents[2].flags, rrip::kComponentParent);
         }},
        {"SL parent first", Sl(0, {{rrip::kComponentParent, ""}, {0, "x"}, {0, "y.txt"}}),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.linkTarget, "../x/y.txt"); }},
        {"SL component split with CONTINUE over two entries",
         Concat({Sl(rrip::kSlContinue,
                    {{rrip::kComponentRoot, ""}, {rrip::kComponentContinue, "long-comp"}}),
                 Sl(0, {{0, "onent"}, {0, "end"}})}),
         [](const RockRidgeEntry& e) {
             // "long-comp" carries the component CONTINUE flag, so "onent" from the next SL joins
             // it without a '/'; the two pieces stay separate among the four linkComponents.
             EXPECT_EQ(e.linkTarget, "/long-component/end");
             EXPECT_EQ(e.linkComponents.size(), 4U);
         }},
        {"TF short form: modify and access",
         Tf(0x06, {ShortTime(101, 2, 3, 4, 5, 6), ShortTime(101, 2, 3, 5, 5, 6, 4)}),
         [](const RockRidgeEntry& e) {
             // Flags 0x06 ask for modify and access; year 101 counts from 1900, and ShortTime's
             // last argument, 4 quarter hours, is the GMT+1 offset.
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kModify), (RockRidgeTime{kFeb2001, 0}));
             // Local 05:05:06 at GMT+1 is 04:05:06 UTC.
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kAccess), (RockRidgeTime{kFeb2001, 0}));
             EXPECT_FALSE(e.Time(RockRidgeTimeKind::kCreation));
         }},
        {"TF long form: all seven",
         Tf(0xFF, {LongTime("2001020304050642"), LongTime("2001020304050600"),
                   LongTime("2001020304050600"), LongTime("2001020304050600"),
                   LongTime("0000000000000000"), LongTime("2001020304050600"),
                   LongTime("2001020306050600", 8)}),
         [](const RockRidgeEntry& e) {
             // 0xFF asks for all seven times in the long form: creation, modify, access,
             // attributes, backup, expiration, effective. The last two digits, 42, are hundredths;
             // an all-zero date is unspecified; 06:05:06 at 8 quarter hours is 04:05:06 UTC.
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kCreation), (RockRidgeTime{kFeb2001, 42}));
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kAttributes), (RockRidgeTime{kFeb2001, 0}));
             EXPECT_FALSE(e.Time(RockRidgeTimeKind::kBackup)) << "not specified";
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kExpiration), (RockRidgeTime{kFeb2001, 0}));
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kEffective), (RockRidgeTime{kFeb2001, 0}));
         }},
        {"TF with an impossible date", Tf(0x02, {ShortTime(101, 2, 30, 4, 5, 6)}),
         [](const RockRidgeEntry& e) { EXPECT_FALSE(e.Time(RockRidgeTimeKind::kModify)); }},
        {"TF times repeating earlier ones",
         Tf(0x1E, {ShortTime(101, 2, 3, 4, 5, 6), ShortTime(101, 2, 30, 4, 5, 6),
                   ShortTime(101, 2, 3, 4, 5, 6), ShortTime(101, 2, 30, 4, 5, 6)}),
         [](const RockRidgeEntry& e) {
             // 0x1E asks for modify, access, attributes and backup; each is judged alone, so the
             // 30 February dates drop only access and backup.
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kModify), (RockRidgeTime{kFeb2001, 0}));
             EXPECT_FALSE(e.Time(RockRidgeTimeKind::kAccess));
             EXPECT_EQ(e.Time(RockRidgeTimeKind::kAttributes), (RockRidgeTime{kFeb2001, 0}));
             EXPECT_FALSE(e.Time(RockRidgeTimeKind::kBackup));
         }},
        {"CL", Cl(1234), [](const RockRidgeEntry& e) { EXPECT_EQ(e.childLink, 1234U); }},
        {"PL", Pl(99), [](const RockRidgeEntry& e) { EXPECT_EQ(e.parentLink, 99U); }},
        {"RE", Re(), [](const RockRidgeEntry& e) { EXPECT_TRUE(e.relocated); }},
        {"ER of Rock Ridge", Er("RRIP_1991A"),
         [](const RockRidgeEntry& e) { EXPECT_TRUE(e.declaresRockRidge); }},
        {"ER of IEEE_1282", Er("IEEE_1282"),
         [](const RockRidgeEntry& e) { EXPECT_TRUE(e.declaresRockRidge); }},
        {"ER of another extension", Er("OTHER_EXT"),
         [](const RockRidgeEntry& e) {
             // Only Rock Ridge identifiers set the flag; another extension's ER leaves no fields
             // at all.
             EXPECT_FALSE(e.declaresRockRidge);
             EXPECT_FALSE(e.hasFields);
         }},
        {"RR and ZF are passed over",
         Concat({SuspEntryBytes("RR", {0x89}), SuspEntryBytes("ZF", SuspBytes(12, 1)),
                 Nm(0, "after")}),
         [](const RockRidgeEntry& e) {
             // RR and ZF are skipped by their length without any walk note, and the NM behind them
             // still decodes.
             EXPECT_EQ(e.name, "after");
             EXPECT_FALSE(e.walk.Any());
         }},
        {"the first of two PX counts", Concat({Px(0100600, 1, 1, 1), Px(0100777, 2, 2, 2)}),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.posix->mode, 0100600U); }},
        {"the first of two whole NM counts", Concat({Nm(0, "first"), Nm(0, "second")}),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.name, "first"); }},
        {"the first of two whole SL counts", Concat({Sl(0, {{0, "a"}}), Sl(0, {{0, "b"}})}),
         [](const RockRidgeEntry& e) { EXPECT_EQ(e.linkTarget, "a"); }},
        {"ST ends the area", Concat({Nm(0, "kept"), St(), Px(0100644, 1, 0, 0)}),
         [](const RockRidgeEntry& e) {
             // ST stops the walk, so the PX after it is never seen.
             EXPECT_EQ(e.name, "kept");
             EXPECT_FALSE(e.posix);
         }},
        {"padding ends the area", Concat({Nm(0, "kept"), SuspBytes(6, 0), Re()}),
         [](const RockRidgeEntry& e) {
             // A zero byte where a signature should begin ends the area quietly, with no walk
             // note.
             EXPECT_EQ(e.name, "kept");
             EXPECT_FALSE(e.relocated);
             EXPECT_FALSE(e.walk.Any());
         }},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RockRidgeEntry entry = Decode(c.area);
        c.check(entry);
    }
}

TEST(RockRidgeFields, SkipComesFromTheRootsSp) {
    const SuspBytes root = Concat({Sp(3), Er("IEEE_P1282")});
    EXPECT_EQ(SuspSkipFromRoot(root), 3);
    EXPECT_FALSE(SuspSkipFromRoot(Nm(0, "x"))) << "no SP";
    // A wrong check byte, or an SP too short to hold its skip byte, gives no skip.
    EXPECT_FALSE(SuspSkipFromRoot(SuspEntryBytes("SP", {0xBE, 0xEE, 0}))) << "check bytes";
    EXPECT_FALSE(SuspSkipFromRoot(SuspEntryBytes("SP", {0xBE, 0xEF}))) << "too short";
    EXPECT_TRUE(Decode(root).declaresRockRidge);
    // Every area then begins with that many bytes of something else.
    const SuspBytes area = Concat({{'X', 'A', 9}, Nm(0, "skipped over")});
    EXPECT_EQ(Decode(area, 3).name, "skipped over");
    // With no skip, the three leading bytes are read as an entry header and the NM behind them is
    // lost.
    EXPECT_FALSE(Decode(area, 0).name);
    EXPECT_FALSE(Decode(area, 500).hasFields) << "a skip past the area leaves nothing";
}

struct DamageCase {
    const char* what;
    SuspBytes area;
    bool walkOverran;
    bool damaged;
};

TEST(RockRidgeFields, DamagedLengthsStopAtTheirEntry) {
    // A length below 4, smaller than an entry's own header, or one running past the area stops the
    // walk as an overrun; a fitting length with a body too short for its kind marks the entry
    // damaged instead. TF's flags 0x07 ask for three times but one is given.
    const DamageCase cases[] = {
        {"entry length below 4", Concat({Nm(0, "a"), SuspEntryBytes("PX", {}, 3)}), true, false},
        {"entry length past the area", Concat({Nm(0, "a"), SuspEntryBytes("NM", {0, 'b'}, 40)}),
         true, false},
        {"PX shorter than 36", Concat({Nm(0, "a"), SuspEntryBytes("PX", Both32(1))}), false, true},
        {"PN shorter than 20", Concat({Nm(0, "a"), SuspEntryBytes("PN", Both32(1))}), false, true},
        {"CL shorter than 12", Concat({Nm(0, "a"), SuspEntryBytes("CL", {1, 2})}), false, true},
        {"SL component past its entry", Concat({Nm(0, "a"), SuspEntryBytes("SL", {0, 0, 9, 'x'})}),
         false, true},
        {"TF promising more times than it holds",
         Concat({Nm(0, "a"), Tf(0x07, {ShortTime(101, 2, 3, 4, 5, 6)})}), false, true},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RockRidgeEntry entry = Decode(c.area);
        EXPECT_EQ(entry.name, "a") << "what came before stays";
        EXPECT_EQ(entry.walk.entryOverran, c.walkOverran);
        EXPECT_EQ(entry.damaged, c.damaged);
    }
}

struct NameCase {
    const char* what;
    SuspBytes area;
    RockRidgeNameRefusal refusal;
};

TEST(RockRidgeHostile, NamesThatCannotBeFileNamesAreRefused) {
    using R = RockRidgeNameRefusal;
    // 200 + 56 = 256 joined bytes are refused as too long, while 200 + 55 = 255 below is kept.
    const NameCase cases[] = {
        {"slash", Nm(0, "../etc/passwd"), R::kSlashOrNul},
        {"slash alone", Nm(0, "/"), R::kSlashOrNul},
        {"NUL", Nm(0, std::string_view("a\0b", 3)), R::kSlashOrNul},
        {"dot", Nm(0, "."), R::kDotOrDotDot},
        {"dot dot", Nm(0, ".."), R::kDotOrDotDot},
        {"dot dot in pieces", Concat({Nm(rrip::kNmContinue, "."), Nm(0, ".")}), R::kDotOrDotDot},
        {"empty", Nm(0, ""), R::kEmpty},
        {"empty with CONTINUE and nothing after", Nm(rrip::kNmContinue, ""), R::kEmpty},
        {"pieces over 255 bytes",
         Concat({Nm(rrip::kNmContinue, std::string(200, 'a')), Nm(0, std::string(56, 'b'))}),
         R::kTooLong},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RockRidgeEntry entry = Decode(c.area);
        EXPECT_FALSE(entry.name);
        EXPECT_EQ(entry.nameRefusal, c.refusal);
    }
    const RockRidgeEntry longest =
        Decode(Concat({Nm(rrip::kNmContinue, std::string(200, 'a')), Nm(0, std::string(55, 'b'))}));
    EXPECT_EQ(longest.name->size(), rrip::kMaxNameBytes) << "255 bytes are a name";
}

TEST(RockRidgeHostile, LinkTargetsAreBoundedAndNeverHoldNul) {
    // Longer than any link can be: each SL holds one 250-byte component, continued.
    FakeImage image(4);
    // Each continued SL holds one 240-byte component, joined to the next by '/'; the joined text
    // passes kMaxLinkTargetBytes and is cut to it. The whole chain is reached through one CE into
    // sector 1.
    SuspBytes chain;
    for (int i = 0; i < 20; ++i) {
        chain = Concat({chain, Sl(rrip::kSlContinue, {{0, std::string(240, 'x')}})});
    }
    chain = Concat({chain, Sl(0, {{0, "end"}})});
    image.Put(1, 0, chain);
    const RockRidgeEntry cut =
        DecodeRockRidge(Ce(1, 0, static_cast<std::uint32_t>(chain.size())), 0, image.Reader());
    ASSERT_TRUE(cut.linkTarget);
    EXPECT_EQ(cut.linkTarget->size(), rrip::kMaxLinkTargetBytes);
    EXPECT_TRUE(cut.linkTargetCut);
    EXPECT_EQ(cut.linkTarget->substr(0, 242), std::string(240, 'x') + "/x");

    // A NUL in a component refuses the whole target instead of cutting it.
    const RockRidgeEntry nul = Decode(Sl(0, {{0, std::string_view("a\0b", 3)}}));
    EXPECT_FALSE(nul.linkTarget);
    EXPECT_TRUE(nul.linkTargetRefused);
    // An empty last component yields a trailing '/', and parent steps are not resolved.
    const RockRidgeEntry odd = Decode(Sl(0, {{0, "../../../../etc"}, {0, ""}}));
    EXPECT_EQ(odd.linkTarget, "../../../../etc/") << "any target is kept as text";
}

TEST(RockRidgeContinuation, ChainOfTwoAreasIsRead) {
    // The record's area continues at sector 5, offset 100; that area continues in sector 6, whose
    // ST ends the chain, so the name joins across three areas in exactly two reads.
    FakeImage image(8);
    image.Put(5, 100, Concat({Nm(rrip::kNmContinue, "middle-"), Ce(6, 0, 200)}));
    image.Put(6, 0, Concat({Nm(0, "end"), Px(0100640, 1, 5, 6), St()}));
    const RockRidgeEntry entry = DecodeRockRidge(
        Concat({Nm(rrip::kNmContinue, "start-"), Ce(5, 100, 100)}), 0, image.Reader());
    EXPECT_EQ(entry.name, "start-middle-end");
    ASSERT_TRUE(entry.posix);
    EXPECT_EQ(entry.posix->mode, 0100640U);
    EXPECT_FALSE(entry.walk.Any());
    EXPECT_EQ(image.reads, 2);
}

TEST(RockRidgeContinuation, HostileChainsEndAndKeepWhatWasRead) {
    // lay writes the areas into a fresh image, area is the record's own, noted picks the expected
    // walk note, and reads is the expected count.
    struct ChainCase {
        const char* what;
        std::function<void(FakeImage&)> lay;
        SuspBytes area;
        std::function<bool(const SuspWalkNotes&)> noted;
        int reads;
    };
    const ChainCase cases[] = {
        {"a loop of two areas",
         [](FakeImage& image) {
             // Area 1 points to 2 and 2 back to 1: two reads, and the repeat is caught before a
             // third.
             image.Put(1, 0, Concat({Re(), Ce(2, 0, 64)}));
             image.Put(2, 0, Ce(1, 0, 64));
         },
         Concat({Nm(0, "kept"), Ce(1, 0, 64)}),
         [](const SuspWalkNotes& n) { return n.continuationLoop; }, 2},
        {"an area pointing at itself", [](FakeImage& image) { image.Put(1, 0, Ce(1, 0, 64)); },
         Concat({Nm(0, "kept"), Ce(1, 0, 64)}),
         [](const SuspWalkNotes& n) { return n.continuationLoop; }, 1},
        {"an area past the image's end", [](FakeImage&) {}, Concat({Nm(0, "kept"), Ce(400, 0, 64)}),
         [](const SuspWalkNotes& n) { return n.continuationUnreadable; }, 1},
        {"more areas than allowed",
         [](FakeImage& image) {
             // Forty 32-byte areas in sector 1, each pointing to the next; reading stops after
             // kMaxContinuationAreas of them.
             for (std::uint32_t i = 0; i < 40; ++i) {
                 image.Put(1, i * 32, Ce(1, (i + 1) * 32, 32));
             }
         },
         Concat({Nm(0, "kept"), Ce(1, 0, 32)}),
         [](const SuspWalkNotes& n) { return n.continuationOverLimit; },
         static_cast<int>(susp::kMaxContinuationAreas)},
        {"more bytes than allowed",
         [](FakeImage& image) {
             // The first area, 30000 bytes from sector 1, fits the 64-sector image, zeros behind
             // its CE; the 40000 more that CE asks would pass the byte limit, so it is never read.
             image.Put(1, 0, Concat({Re(), Ce(10, 0, 40000)}));
         },
         Concat({Nm(0, "kept"), Ce(1, 0, 30000)}),
         [](const SuspWalkNotes& n) { return n.continuationOverLimit; }, 1},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh image for each case, so reads starts from zero.
        FakeImage image(64);
        c.lay(image);
        const RockRidgeEntry entry = DecodeRockRidge(c.area, 0, image.Reader());
        EXPECT_EQ(entry.name, "kept");
        EXPECT_TRUE(c.noted(entry.walk));
        EXPECT_EQ(image.reads, c.reads);
    }
    // An empty reader cannot follow any CE, so the walk notes the continuation as unreadable.
    EXPECT_TRUE(
        DecodeRockRidge(Concat({Nm(0, "kept"), Ce(1, 0, 64)}), 0, {}).walk.continuationUnreadable)
        << "no reader: nothing past the record can be read";
}

}  // namespace
}  // namespace nerit
