/*
 * Prints a summary of an opened image on stdout as "key: value" lines. InfoCommand opens the
 * shared document and writes the container, volume, Joliet and descriptor lines. WriteBoot and
 * WriteCatalogEntries then add the boot data, catalog entries and system area kind, and the Rock
 * Ridge flag comes last. Every line goes through one BufferedOut.
 */
#include <cstdio>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/open_image.h"
#include "cli/usage.h"
#include "core/el_torito_catalog.h"
#include "core/nerit_iso_control.h"
#include "core/system_area.h"

namespace nerit::cli {

namespace {

void WriteBoot(const NeritISOControl& document, BufferedOut& out) {
    const BootData& boot = document.Boot();
    // A boot without a catalog extent is printed as "none", the same as no boot at all.
    if (!document.HasBoot() || boot.catalogExtent == nullptr) {
        out << "boot: none\n";
        return;
    }
    out << "boot: catalog=" << boot.catalogLba << " image=" << boot.bootImageLba
        << " size=" << boot.bootImageSize << "\n";
    // Each extra section image gets its own line after the main boot image.
    for (const SectionImage& section : boot.sections) {
        out << "section: image=" << section.lba << " size=" << section.size << "\n";
    }
}

// Every catalog entry, floppy or not, and what the system area holds.
void WriteCatalogEntries(const NeritISOControl& document, BufferedOut& out) {
    // Entries are printed whenever a parsed catalog exists, even when WriteBoot printed "none";
    // the system area line always follows.
    if (const auto& catalog = document.Boot().catalog) {
        for (const BootCatalogEntry& entry : catalog->entries) {
            out << "entry: " << BootEntryText(entry) << "\n";
        }
    }
    out << "systemarea: " << SystemAreaKindName(document.SourceSystemArea().kind) << "\n";
}

}  // namespace

int InfoCommand(const Arguments& arguments) {
    // Every option is refused, and exactly one operand, the image, is required.
    if (const std::string problem = OptionProblem(arguments, {});
        !problem.empty() || arguments.size() != 1) {
        return ReportUsage("usage: neritiso-cli info IMAGE\n", problem);
    }
    NeritISOControl& document = CommandDocument();
    if (const Outcome opened = OpenImage(document, arguments[0]); !opened.Ok()) {
        return ReportFailure(opened);
    }
    const VolumeDescriptorSet& descriptors = document.Descriptors();
    BufferedOut out(stdout);
    out << "container: " << document.Source()->KindName() << "\n"
        << "volume: " << EscapeName(document.VolumeName(), false) << "\n"
        << "joliet: " << (document.Joliet() ? "1" : "0") << "\n"
        << "primary: " << descriptors.primaryIndex << "\n"
        << "supplementary: " << descriptors.supplementaryIndex << "\n"
        << "bootrecord: " << descriptors.bootRecordIndex << "\n"
        << "terminator: " << descriptors.terminatorIndex << "\n"
        << "usedSectors: " << document.UsedSectors() << "\n";
    WriteBoot(document, out);
    WriteCatalogEntries(document, out);
    out << "rockridge: " << (document.RockRidge() ? "1" : "0") << "\n";
    return 0;
}

}  // namespace nerit::cli
