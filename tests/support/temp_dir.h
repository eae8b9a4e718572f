// A folder for one test's files, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

  private:
    std::string path_;
};

// Runs a shell command; true when it exits with status 0. Output goes to the test log.
bool RunCommand(const std::string& command);
// Runs a shell command and returns what it wrote to stdout; exitStatus gets its status.
std::string CommandOutput(const std::string& command, int* exitStatus = nullptr);
// Quotes a text for the shell.
std::string ShellQuote(std::string_view text);
bool ToolAvailable(std::string_view tool);

}  // namespace nerit::test
