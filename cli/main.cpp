// neritiso-cli: NeritISO's image operations from a terminal.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/cli_commands.h"
#include "cli/stop_signals.h"
#include "cli/usage.h"

namespace {

// The text printed for --help and on usage errors; it lists every command that main dispatches,
// and each command has its own shorter usage line for its own errors.
constexpr const char* kUsage =
    "usage: neritiso-cli COMMAND ...\n"
    "  info IMAGE              volume descriptors, sector total and boot data\n"
    "  ls [-R] [-l] IMAGE [PATH]\n"
    "                          the entries of a folder of the image (-R: all below it, -l:\n"
    "                          mode, owner, group and link targets too)\n"
    "  extract IMAGE DEST [PATH...] [--overwrite] [--progress]\n"
    "                          entries of the image (all without PATH) into folder DEST\n"
    "  boot-save IMAGE OUT     the image's floppy boot image into file OUT\n"
    "  size PATH...            the sectors a new image of these files and folders needs\n"
    "                          (usedSectors: N)\n"
    "  edit IMAGE [OPS...] (--save | --saveas OUT) [--no-rock-ridge] [--progress]\n"
    "  new [OPS...] --saveas OUT [--no-rock-ridge] [--progress]\n"
    "                          edits an image, or makes a new one, and saves it. OPS in order:\n"
    "                          --add IMAGEDIR=HOSTPATH  --mkdir IMAGEDIR/NAME  --rm PATH\n"
    "                          --rename PATH=NEWNAME  --copy PATH=IMAGEDIR  --boot-load FILE\n"
    "                          --boot-clear  --label NAME\n"
    "                          (--no-rock-ridge: without POSIX names, modes, owners, times and\n"
    "                          links)\n"
    "  iso2bin ISO BIN [--progress]\n"
    "                          raw Mode 1 sectors into BIN, with a cue sheet beside it\n"
    "  bin2iso BIN ISO [--progress]\n"
    "                          the user data of a raw BIN image as a plain ISO image\n"
    "  any2iso IMAGE ISO [--progress]\n"
    "                          any image the containers read (.bin, .nrg, .mdf, ...) as ISO\n"
    "  floppy OUT [--device PATH] [--progress]\n"
    "                          the floppy disk (default $NERITISO_FLOPPY or /dev/fd0) into\n"
    "                          boot image file OUT\n"
    "  disc-new FILE KIND [--from IMAGE] [--second IMAGE2] [--size SECTORS] [--fault FAULT]...\n"
    "           [--writer FEATURES]\n"
    "                          an emulated drive's disc state file; KIND is empty, cdr, cdrw,\n"
    "                          closed-cdr, data, two-session, audio or mixed; FAULT is\n"
    "                          unreadable=LBA, write-error=LBA, corrupt=LBA, not-ready or\n"
    "                          unit-attention; FEATURES (no-test-write, no-speed-list,\n"
    "                          no-burn-proof, max-write=KBPS) make an older writer;\n"
    "                          real-time, one that writes at the speed set\n"
    "  drives                  the optical drives: INDEX, NAME, PATH and STATUS (ok, or\n"
    "                          unusable: REASON) on a line each, tab-separated\n"
    "  readcd DRIVE OUT [--boot] [--progress]\n"
    "                          the data disc in DRIVE (an index of drives, a device path or\n"
    "                          an emulated disc file) into image OUT; --boot: its floppy\n"
    "                          boot image. A drive also opens in place of IMAGE above\n"
    "  burn DRIVE IMAGE [--speed KBPS] [--test] [--burn-proof] [--verify] [--progress]\n"
    "                          the image onto the blank CD-R/RW in DRIVE as one data track,\n"
    "                          its session closed; the disc is ejected at the end\n"
    "  blank DRIVE             minimal blanking of the CD-RW in DRIVE\n"
    "  --help                  this text\n"
    "  --version               the program's version\n";

}  // namespace

// The first argument picks the command and the rest go to it unchanged, and the command's return
// value becomes the exit status.
int main(int argc, char** argv) {
    if (argc < 2) {
        // Without a command, the usage goes out through ReportUsage with no problem text.
        return nerit::cli::ReportUsage(kUsage);
    }
    const std::string_view command = argv[1];
    // Asking for help writes the usage to stdout with status 0. An error prints the usage through
    // ReportUsage instead.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        // NERIT_VERSION must be a string literal macro, since it is joined to the text at compile
        // time.
        std::puts("neritiso-cli " NERIT_VERSION);
        return 0;
    }
    // Called once before any command runs, and skipped for help and version, which need no output
    // files.
    nerit::cli::IgnoreFileSizeSignal();
    // argv[2] onward: the command name is left out, so a command's arguments[0] is its first
    // operand.
    const nerit::cli::Arguments arguments(argv + 2, argv + argc);
    // Each name must match exactly; there are no abbreviations, and only "--help", "-h" and "help"
    // have aliases.
    if (command == "info") {
        return nerit::cli::InfoCommand(arguments);
    }
    if (command == "ls") {
        return nerit::cli::ListCommand(arguments);
    }
    if (command == "extract") {
        return nerit::cli::ExtractCommand(arguments);
    }
    if (command == "boot-save") {
        return nerit::cli::BootSaveCommand(arguments);
    }
    // size takes host paths, not an image.
    if (command == "size") {
        return nerit::cli::SizeCommand(arguments);
    }
    if (command == "edit") {
        return nerit::cli::EditCommand(arguments);
    }
    if (command == "new") {
        return nerit::cli::NewCommand(arguments);
    }
    if (command == "iso2bin") {
        return nerit::cli::IsoToBinCommand(arguments);
    }
    if (command == "bin2iso") {
        return nerit::cli::BinToIsoCommand(arguments);
    }
    if (command == "any2iso") {
        return nerit::cli::AnyToIsoCommand(arguments);
    }
    if (command == "floppy") {
        return nerit::cli::FloppyCommand(arguments);
    }
    // disc-new, drives, readcd, burn and blank all work on drives, real or emulated.
    if (command == "disc-new") {
        return nerit::cli::DiscNewCommand(arguments);
    }
    if (command == "drives") {
        return nerit::cli::DrivesCommand(arguments);
    }
    if (command == "readcd") {
        return nerit::cli::ReadCdCommand(arguments);
    }
    if (command == "burn") {
        return nerit::cli::BurnCommand(arguments);
    }
    if (command == "blank") {
        return nerit::cli::BlankCommand(arguments);
    }
    // An unmatched name gets the full usage with "unknown command NAME" as its problem.
    return nerit::cli::ReportUsage(kUsage, "unknown command " + std::string(command));
}
