// Runs neritiso-cli from the tests and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace nerit::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

CliResult RunCli(const std::vector<std::string>& arguments);

}  // namespace nerit::test
