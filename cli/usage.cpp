/*
 * Checks a command's arguments against its known options and prints usage problems to stderr,
 * returning kUsageError so a command can return that result directly.
 */
#include "cli/usage.h"

#include <algorithm>
#include <cstdio>

namespace nerit::cli {

namespace {

bool Listed(std::initializer_list<std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string OptionProblem(const Arguments& arguments, std::initializer_list<std::string_view> flags,
                          std::initializer_list<std::string_view> withValue) {
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (Listed(withValue, argument)) {
            if (at + 1 == arguments.size()) {
                return argument + " needs a value";
            }
            // Skips the value so that a value beginning with '-' is not taken for an option.
            ++at;
        } else if (argument.size() > 1 && argument[0] == '-' && !Listed(flags, argument)) {
            return "unknown option " + argument;
        }
    }
    return {};
}

int ReportUsage(std::string_view usage, const std::string& problem) {
    if (!problem.empty()) {
        std::fprintf(stderr, "neritiso-cli: %s\n", problem.c_str());
    }
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return kUsageError;
}

}  // namespace nerit::cli
