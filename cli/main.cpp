// neritiso-cli: NeritISO's image operations from a terminal.
#include <cstdio>
#include <string_view>

#include "cli/cli_commands.h"

namespace {

constexpr const char* kUsage =
    "usage: neritiso-cli COMMAND ...\n"
    "  info IMAGE              volume descriptors, sector total and boot data\n"
    "  ls [-R] IMAGE [PATH]    the entries of a folder of the image (-R: all below it)\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return nerit::cli::kUsageError;
    }
    const std::string_view command = argv[1];
    const nerit::cli::Arguments arguments(argv + 2, argv + argc);
    if (command == "info") {
        return nerit::cli::InfoCommand(arguments);
    }
    if (command == "ls") {
        return nerit::cli::ListCommand(arguments);
    }
    std::fputs(kUsage, stderr);
    return nerit::cli::kUsageError;
}
