/*
 * Implements the test folder and the shell helpers. TempDir makes a uniquely named folder under
 * the system temporary path, writes files into it, lists them, and removes it all when destroyed.
 * The free functions run shell commands, capture their output and exit status, quote arguments for
 * the shell, and check that the programs a test needs are on PATH.
 */
#include "tests/support/temp_dir.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace nerit::test {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "neritiso-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the made folder's path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload does not throw, which a destructor needs; a folder that cannot be
    // removed is simply left.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::span<const std::uint8_t> bytes) const {
    const std::string path = File(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a file that failed to open and a failed write both throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

std::vector<std::string> TempDir::EntryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no set order, so sorting makes two listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string CommandOutput(const std::string& command, int* exitStatus) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (exitStatus != nullptr) {
            *exitStatus = -1;
        }
        return output;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    if (exitStatus != nullptr) {
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return output;
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // A quote cannot appear inside single quotes, so each one closes the quoting, adds an
        // escaped quote and reopens it: it's becomes 'it'\''s'.
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

::testing::AssertionResult ToolsInstalled(std::initializer_list<std::string_view> tools) {
    for (const std::string_view tool : tools) {
        // command -v fails for a name it cannot find; its output is thrown away so only the status
        // counts.
        if (!RunCommand("command -v " + ShellQuote(tool) + " >/dev/null 2>&1")) {
            return ::testing::AssertionFailure()
                   << tool << " is not installed (scripts/setup.sh installs it)";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace nerit::test
