/*
 * Makes private, newly created temporary folders named after the current time, trying successive
 * names when one is taken. FileTimeNow turns the realtime clock into 100-nanosecond units since
 * 1601, WorkspaceFolderName formats that as 16 hex digits, and MakeWorkspaceFolderAt creates the
 * folder with mkdir, which fails rather than reuse an existing entry.
 */
#include "writer/workspace_folder.h"

#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace nerit {

namespace {

// 1970-01-01 in 100-nanosecond units since 1601-01-01.
constexpr std::int64_t kUnixEpochFileTime = 116444736000000000;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr std::int64_t kNanosecondsPerUnit = 100;

}  // namespace

std::uint64_t FileTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Example: tv_sec 1 and tv_nsec 500 give kUnixEpochFileTime + 10000000 + 5, the nanoseconds
    // truncated to whole units.
    const std::int64_t units = kUnixEpochFileTime +
                               std::int64_t{now.tv_sec} * kFileTimeUnitsPerSecond +
                               std::int64_t{now.tv_nsec} / kNanosecondsPerUnit;
    // A clock before 1601 would give a negative count, clamped to 0.
    return units < 0 ? 0 : static_cast<std::uint64_t>(units);
}

std::string WorkspaceFolderName(std::uint64_t fileTime) {
    char name[32];
    // Two 32-bit halves of eight digits each: 0x01D0000000000001 gives
    // "NeritISO_01D0000000000001".
    std::snprintf(name, sizeof name, "NeritISO_%08X%08X", static_cast<unsigned>(fileTime >> 32U),
                  static_cast<unsigned>(fileTime & 0xFFFFFFFFU));
    return name;
}

WorkspaceFolder MakeWorkspaceFolderAt(const std::string& parent, std::uint64_t fileTime) {
    if (parent.empty()) {
        return {};
    }
    std::string prefix = parent;
    // Trailing slashes are stripped so exactly one separator follows: "/tmp//" becomes "/tmp/".
    while (!prefix.empty() && prefix.back() == '/') {
        prefix.pop_back();
    }
    prefix += '/';
    for (int attempt = 1; attempt <= kWorkspaceAttempts; ++attempt) {
        const std::string path = prefix + WorkspaceFolderName(fileTime);
        // mkdir makes the folder or fails: a folder that already exists (or a link planted
        // under the name) is never taken over.
        if (::mkdir(path.c_str(), 0700) == 0) {
            return {path, attempt};
        }
        // Only a name clash moves on to the next name; any other error ends the search at once.
        if (errno != EEXIST) {
            return {};
        }
        // The next name is the next time unit, so the attempts cover fileTime through fileTime +
        // 15.
        ++fileTime;
    }
    return {};
}

WorkspaceFolder MakeWorkspaceFolder() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    // Without a temporary folder the result is an empty path with attempt 0.
    if (error) {
        return {};
    }
    return MakeWorkspaceFolderAt(temporary.string(), FileTimeNow());
}

}  // namespace nerit
