// What neritiso-cli says about a command line it cannot take: the problem, named, and the
// command's usage.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "cli/cli_commands.h"

namespace nerit::cli {

// The first argument that looks like an option ('-' and more) but is none of flags, nor of
// withValue (which take the next argument as their value), as "unknown option X"; or a
// withValue option last, as "X needs a value". Empty when there is none.
std::string OptionProblem(const Arguments& arguments, std::initializer_list<std::string_view> flags,
                          std::initializer_list<std::string_view> withValue = {});

// "neritiso-cli: PROBLEM" (when there is one) and the usage on stderr; kUsageError.
int ReportUsage(std::string_view usage, const std::string& problem = {});

}  // namespace nerit::cli
