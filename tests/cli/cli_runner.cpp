#include "tests/cli/cli_runner.h"

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace nerit::test {

CliResult RunCli(const std::vector<std::string>& arguments) {
    const TempDir scratch;
    std::string command = ShellQuote(NERIT_CLI);
    for (const std::string& argument : arguments) {
        command += " " + ShellQuote(argument);
    }
    const std::string errFile = scratch.File("stderr");
    CliResult result;
    result.out = CommandOutput(command + " 2>" + ShellQuote(errFile), &result.status);
    std::ifstream err(errFile);
    std::ostringstream text;
    text << err.rdbuf();
    result.err = text.str();
    return result;
}

}  // namespace nerit::test
