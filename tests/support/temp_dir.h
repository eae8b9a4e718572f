// A folder for one test's files, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nerit::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
    // Writes bytes to name inside the folder and returns the file's path.
    std::string Write(std::string_view name, std::span<const std::uint8_t> bytes) const;
    // The names of the entries in the folder, sorted: what a test expects to find unchanged,
    // no temporary file left among them.
    std::vector<std::string> EntryNames() const;

  private:
    std::string path_;
};

// Runs a shell command; true when it exits with status 0. Output goes to the test log.
bool RunCommand(const std::string& command);
// Runs a shell command and returns what it wrote to stdout; exitStatus gets its status.
std::string CommandOutput(const std::string& command, int* exitStatus = nullptr);
// Quotes a text for the shell.
std::string ShellQuote(std::string_view text);
// Success when every one of the programs is on PATH, else a failure that names the first one
// missing. scripts/setup.sh installs every program the tests run, so a test asserts this
// rather than skipping: a missing peer is a broken setup.
::testing::AssertionResult ToolsInstalled(std::initializer_list<std::string_view> tools);

}  // namespace nerit::test
