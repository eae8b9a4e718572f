/*
 * Reads whole files back for tests, as bytes or as text, and writes files of pseudo-random bytes
 * determined by a seed.
 */
#include "tests/support/file_contents.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nerit::test {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteNoise(const std::string& path, std::size_t length, std::uint32_t seed) {
    // The folders are made first, since std::ofstream does not create missing directories.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < length; ++i) {
        // The same generator as the copy test's Pattern, top byte kept, so seed 12345 writes the
        // same bytes as Pattern.
        seed = seed * 1103515245U + 12345U;
        out.put(static_cast<char>(seed >> 24U));
    }
}

}  // namespace nerit::test
