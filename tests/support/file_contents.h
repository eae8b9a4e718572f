// Whole files as the tests read them back (as bytes or as text) and files of reproducible
// noise they write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nerit::test {

// Empty when the file cannot be read.
std::vector<std::uint8_t> ReadAll(const std::string& path);
std::string FileText(const std::string& path);
// length bytes that depend on seed only, with the folders above path made.
void WriteNoise(const std::string& path, std::size_t length, std::uint32_t seed);

}  // namespace nerit::test
