/*
 * Only argv[1] is examined. "--help" or "-h" prints the usage text, and "--version" prints the
 * name with the NERIT_VERSION build value; both give status 0. Anything else, an image path
 * included, gives no status.
 */
#include "app/program_options.h"

#include <cstdio>
#include <string_view>

namespace nerit::app {

namespace {

constexpr const char* kUsage =
    "usage: neritiso [IMAGE]\n"
    "The NeritISO editor's window, with image file IMAGE (.iso, .bin, .nrg, .mdf, .cif, .vcd,\n"
    ".fcd) open when given.\n"
    "  --help     this text\n"
    "  --version  the program's version\n"
    "neritiso-cli does the same work from a terminal.\n";

}  // namespace

std::optional<int> AnswerTerminalOption(int argc, const char* const* argv) {
    // With no arguments at all, the window opens empty.
    if (argc < 2) {
        return std::nullopt;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (first == "--version") {
        std::puts("neritiso " NERIT_VERSION);
        return 0;
    }
    return std::nullopt;
}

}  // namespace nerit::app
