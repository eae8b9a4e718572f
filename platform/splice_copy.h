// Moving file data between two files through a large pipe of the calling thread's own, for
// offsets at which the kernel's own copy between files would move it in small pieces.
#pragma once

#include <cstdint>

namespace nerit {

// Copies up to length bytes from one open file to another at the given offsets; returns the
// bytes written. Fewer are written when the source ends (errno is then 0) or when splicing
// fails (errno says why, and the caller may go on another way from there).
std::uint64_t SpliceFileRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                              std::uint64_t length);

}  // namespace nerit
