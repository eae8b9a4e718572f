// Runs neritiso-cli from the tests and captures what it prints.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nerit::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

// asOrdinaryUser: as user nobody when the tests run as root, so file permissions count.
CliResult RunCli(const std::vector<std::string>& arguments, bool asOrdinaryUser = false);

// Runs the command with its stderr in a pipe of one page, hands the first line to
// onFirstLine, then reads the rest; returns the exit status (-1 when a signal ended it) and
// everything read.
std::pair<int, std::string> RunWithSmallPipe(const std::vector<std::string>& arguments,
                                             const std::function<void(pid_t)>& onFirstLine);

}  // namespace nerit::test
