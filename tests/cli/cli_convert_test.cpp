// What scripts may rely on from the conversion commands: outputs, progress lines, exit
// statuses with their messages, the floppy drive's choice, and Ctrl-C.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/iso9660.h"
#include "tests/cli/cli_runner.h"
#include "tests/convert/convert_fixture.h"
#include "tests/support/temp_dir.h"
#include "writer/convert_unit.h"

namespace nerit::test {
namespace {

// True when stat succeeds, whether the path is a file or a folder; a stat that fails for any
// reason counts as absent.
bool Exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Converts a 1100-sector volume to BIN with --progress, then back with bin2iso without it, so one
// round trip checks the progress lines and their absence.
TEST(CliConvert, IsoToBinToIsoRoundTripsWithProgressLines) {
    const TempDir dir;
    const Bytes image = VolumeImage(1100);
    const std::string iso = dir.Write("a.iso", image);
    const CliResult toBin = RunCli({"iso2bin", iso, dir.File("a.bin"), "--progress"});
    EXPECT_EQ(toBin.status, 0);
    // Progress lines go to stderr as done/total: first 0, then every 512 sectors, then the total.
    // 1100 = 2 × 512 + 76 gives 0, 512, 1024 and 1100.
    EXPECT_EQ(toBin.err, "0/1100\n512/1100\n1024/1100\n1100/1100\n");
    // iso2bin leaves a cue sheet beside the BIN, named after it.
    EXPECT_TRUE(Exists(dir.File("a.cue")));
    const CliResult toIso = RunCli({"bin2iso", dir.File("a.bin"), dir.File("b.iso")});
    EXPECT_EQ(toIso.status, 0);
    EXPECT_EQ(toIso.err, "");
    const Bytes back = ReadAll(dir.File("b.iso"));
    ASSERT_EQ(back.size(), image.size());
    // Only the bytes after the system area are compared, so the round trip's system area is left
    // out of the check.
    EXPECT_TRUE(std::equal(back.begin() + iso::kSystemAreaBytes, back.end(),
                           image.begin() + iso::kSystemAreaBytes));
}

// The container is made read-only before any2iso runs, so the conversion must open its source
// without write access.
TEST(CliConvert, AnyToIsoReadsAReadOnlyContainer) {
    const TempDir dir;
    const Bytes image = VolumeImage(100);
    const std::string source = dir.Write("a.nrg", AsRawSectors(image, 24));
    ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
    EXPECT_EQ(RunCli({"any2iso", source, dir.File("a.iso")}).status, 0);
    const Bytes converted = ReadAll(dir.File("a.iso"));
    ASSERT_EQ(converted.size(), image.size());
    EXPECT_TRUE(std::equal(converted.begin() + iso::kSystemAreaBytes, converted.end(),
                           image.begin() + iso::kSystemAreaBytes));
}

TEST(CliConvert, FailuresExitWithTheirCodeAndMessage) {
    const TempDir dir;
    // A file only as large as the system area, all zeros, which iso2bin refuses with status 4.
    const std::string small = dir.Write("small.iso", Bytes(iso::kSystemAreaBytes, 0));
    // The same noise gives two statuses: bin2iso finds no volume in it (26), while any2iso does
    // not take it as an image at all (2).
    const std::string noise = dir.Write("noise.bin", Bytes(50000, 0x11));
    // 737280 bytes is 720 × 1024, a size the floppy command refuses with 27.
    const std::string disk720 = dir.Write("disk720", Bytes(737280, 0xF6));
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"iso2bin", small, dir.File("x.bin")}, 4, "The ISO file size must be large 32K\n"},
        {{"iso2bin", dir.File("missing.iso"), dir.File("x.bin")},
         2,
         "Can't find the file or file isn't CD image file!\n"},
        {{"bin2iso", noise, dir.File("x.iso")},
         26,
         "Can't find an ISO volume in the source image file!\n"},
        {{"any2iso", noise, dir.File("x.iso")},
         2,
         "Can't find the file or file isn't CD image file!\n"},
        {{"floppy", dir.File("x.bif"), "--device", disk720},
         27,
         "The floppy disk isn't a 1.2M, 1.44M or 2.88M disk!\n"},
        {{"floppy", dir.File("x.bif"), "--device", dir.File("missing")},
         1,
         "ISO action is Failed\n"},
        {{"floppy", dir.File("no/such/x.bif"), "--device", dir.Write("disk", Bytes(1474560, 1))},
         28,
         "Can't create the boot image file!\n"},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(result.err, c.message) << c.arguments[0] << " " << c.arguments[1];
    }
    // None of the refused floppy reads leaves a partial x.bif behind.
    EXPECT_FALSE(Exists(dir.File("x.bif")));
}

// An unparsable command line exits 64 with the named command's usage. When the problem is an
// unknown option or a value-less --device, one line naming it comes first.
TEST(CliConvert, CommandLinesThatCannotBeUnderstoodExit64) {
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;  // the line before the usage, if any
    };
    // Wrong argument counts and a repeated --device print the usage alone.
    const Case cases[] = {
        {{"iso2bin"}, ""},
        {{"iso2bin", "a.iso"}, ""},
        {{"iso2bin", "a.iso", "b.bin", "c"}, ""},
        {{"bin2iso", "a.bin", "b.iso", "--force"}, "neritiso-cli: unknown option --force\n"},
        {{"any2iso", "a.nrg", "b.iso", "--device", "x"}, "neritiso-cli: unknown option --device\n"},
        {{"floppy"}, ""},
        {{"floppy", "a.bif", "--device"}, "neritiso-cli: --device needs a value\n"},
        {{"floppy", "a.bif", "b.bif"}, ""},
        {{"floppy", "a.bif", "--device", "x", "--device", "y"}, ""},
    };
    for (const Case& c : cases) {
        const CliResult result = RunCli(c.arguments);
        EXPECT_EQ(result.status, 64) << c.arguments.size();
        EXPECT_TRUE(result.err.starts_with(c.problem + "usage: neritiso-cli " + c.arguments[0]))
            << result.err;
    }
}

TEST(CliConvert, FloppyDriveComesFromDeviceThenEnvironment) {
    const TempDir dir;
    // The two drives differ in size and in contents, so each saved image shows which drive was
    // read.
    Bytes disk(iso::kBootImage144MB, 0);
    disk[510] = 0x55;
    disk[511] = 0xAA;
    const std::string named = dir.Write("named", disk);
    const std::string other = dir.Write("other", Bytes(iso::kBootImage12MB, 7));
    ::setenv("NERITISO_FLOPPY", other.c_str(), 1);
    // NERITISO_FLOPPY names the other drive here, so a.bif matching disk shows that --device wins.
    EXPECT_EQ(RunCli({"floppy", dir.File("a.bif"), "--device", named}).status, 0);
    EXPECT_EQ(RunCli({"floppy", dir.File("b.bif")}).status, 0);
    ::unsetenv("NERITISO_FLOPPY");
    EXPECT_TRUE(ReadAll(dir.File("a.bif")) == disk);
    EXPECT_TRUE(ReadAll(dir.File("b.bif")) == Bytes(iso::kBootImage12MB, 7));
}

// Whether /proc/PID/status's mask on `field` holds SIGINT.
bool SigIntIn(pid_t pid, const std::string& field) {
    // Each mask field is a hexadecimal number after the colon and a tab, which stoull skips as
    // leading whitespace.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            // SIGINT sits at bit SIGINT - 1. With SIGINT = 2 that is bit 1, so
            // "SigCgt:\t0000000000000002" gives 2 & 2, true.
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) &
                    (1ULL << (SIGINT - 1))) != 0;
        }
    }
    // A missing field, or no status file once the process is gone, counts as not holding SIGINT.
    return false;
}

template <class Condition>
bool Eventually(const Condition& condition) {
    // Up to 100000 polls 100 µs apart, roughly ten seconds, before giving up.
    for (int tries = 0; tries < 100000; ++tries) {
        if (condition()) {
            return true;
        }
        ::usleep(100);
    }
    return false;
}

TEST(CliConvert, CtrlCStopsBeforeTheNextUnitWithStatus130AndNoCueSheet) {
    const TempDir dir;
    // Three units of 512 sectors make 1536, the total the single progress line must show.
    const std::string iso = dir.Write("a.iso", VolumeImage(3 * kConvertUnitSectors));
    // stderr is a pipe already full, so the first progress line holds the worker until the
    // signal has been handled; only then is the pipe read.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    const char filler[256] = {};
    while (::write(ends[1], filler, sizeof filler) > 0 || errno == EINTR) {
    }
    // Single bytes close the last gap, so not one more byte fits. O_NONBLOCK is then cleared on
    // the shared open file, so the child's first progress write blocks rather than failing.
    while (::write(ends[1], filler, 1) > 0 || errno == EINTR) {
    }
    ::fcntl(ends[1], F_SETFL, 0);
    const std::string command = NERIT_CLI;
    const std::string bin = dir.File("a.bin");
    const pid_t child = ::fork();
    // The child's stderr becomes the full pipe. It exits 127 if exec fails. The parent then closes
    // its write end so the drain below sees end of file once the child exits.
    if (child == 0) {
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execl(command.c_str(), command.c_str(), "iso2bin", iso.c_str(), bin.c_str(), "--progress",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    // SIGINT is sent only once the child catches it. Before that, the default action would kill
    // the child, and no exit status 130 would come.
    ASSERT_TRUE(Eventually([&] { return SigIntIn(child, "SigCgt"); }));
    ::kill(child, SIGINT);
    // Waits until SIGINT is pending for neither the thread nor the process, meaning it has been
    // delivered.
    ASSERT_TRUE(
        Eventually([&] { return !SigIntIn(child, "SigPnd") && !SigIntIn(child, "ShdPnd"); }));
    std::string err;
    char buffer[4096];
    // Reads until end of file, retrying reads interrupted by a signal and stopping on any other
    // error.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            err.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    // The filler's last byte is a zero. err ending in that zero plus "0/1536\n" means the first
    // progress line was the only one written.
    EXPECT_TRUE(err.ends_with(std::string(1, '\0') + "0/1536\n")) << err.size();
    // No sector reached the BIN, and no cue sheet was made.
    EXPECT_EQ(ReadAll(bin).size(), 0U);
    EXPECT_FALSE(Exists(dir.File("a.cue")));
}

}  // namespace
}  // namespace nerit::test
