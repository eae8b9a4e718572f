/*
 * Sets up inputs for drive tests. MasterImage writes a noise file of the given size, passing that
 * size again cut to 32 bits as WriteNoise's third argument, then masters the folder with
 * genisoimage -R and any extra options. MakeDisc runs disc-new on a file in the folder and returns
 * its path even if the command failed; the failure is recorded through EXPECT, so callers should
 * check that the file is usable.
 */
#include "tests/cli/drive_fixtures.h"

#include <gtest/gtest.h>

#include "tests/cli/cli_runner.h"
#include "tests/support/file_contents.h"

namespace nerit::test {

std::string MasterImage(const TempDir& dir, const std::string& name, std::size_t bytes,
                        const std::string& options) {
    const std::string folder = dir.File(name + "-files");
    WriteNoise(folder + "/" + name + ".dat", bytes, static_cast<std::uint32_t>(bytes));
    const std::string image = dir.File(name + ".iso");
    EXPECT_TRUE(RunCommand("genisoimage -quiet -R " + options + " -o " + ShellQuote(image) + " " +
                           ShellQuote(folder)));
    return image;
}

std::string MakeDisc(const TempDir& dir, const std::string& name,
                     const std::vector<std::string>& kindAndOptions) {
    std::vector<std::string> arguments = {"disc-new", dir.File(name)};
    arguments.insert(arguments.end(), kindAndOptions.begin(), kindAndOptions.end());
    const CliResult made = RunCli(arguments);
    EXPECT_EQ(made.status, 0) << made.err;
    return dir.File(name);
}

}  // namespace nerit::test
