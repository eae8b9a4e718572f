// Copying file data in the kernel where it can (copy_file_range, or splice through a large pipe
// at offsets that are not page aligned), through memory in large pieces otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace nerit {

// Copies length bytes from one open file to another at the given offsets in the kernel only;
// returns the bytes copied, fewer when the source ends early (errno is then 0) or the kernel
// cannot copy between the two or write (errno says why).
std::uint64_t KernelCopyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                              std::uint64_t length);

// Copies length bytes from one open file to another at the given offsets, through memory where
// the kernel cannot; returns the bytes copied, fewer only when the source ends early or a read
// or write fails.
std::uint64_t CopyFileRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                            std::uint64_t length);

// Starts writing length bytes of a file from offset on back to the disk, without waiting for
// them: whoever syncs the file later finds most of it written, while the copying went on.
void StartWriteBack(int descriptor, std::uint64_t offset, std::uint64_t length);

// Copies the file at source to target, replacing it; false when either cannot be opened or
// not all was copied.
bool CopyWholeFile(const std::string& source, const std::string& target);

}  // namespace nerit
