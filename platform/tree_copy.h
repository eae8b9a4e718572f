// Copying files and whole folders on the local disk, as a file manager's paste does: the
// modes and modification times go along, symbolic links are copied as links, never followed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace nerit {

// Where a copy stopped: the path it could not read or write and the system's reason, or
// error 0 when the caller's watch asked it to stop.
struct TreeCopyStop {
    std::string path;
    int error = 0;
};

// Told of each file's bytes once they are copied; false stops the copy before the next entry.
using TreeCopyWatch = std::function<bool(std::uint64_t bytes)>;

// The bytes of the files at and below path, symbolic links not followed; a stop request ends
// the walk early with the bytes counted so far.
std::uint64_t TreeBytes(const std::string& path, const std::stop_token& stop = {});

// Copies the file, folder or symbolic link at source to target, which must not exist yet; a
// named pipe, a socket or a device is refused. What was copied before a stop stays.
std::optional<TreeCopyStop> CopyTree(const std::string& source, const std::string& target,
                                     const TreeCopyWatch& watch);

}  // namespace nerit
