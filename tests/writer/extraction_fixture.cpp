/*
 * Builds what the extraction tests share: pseudo-random file data, an image written into a test
 * folder and opened as a document, a path lookup inside that document, a recorder of progress
 * calls and a destination folder. Each helper reports trouble through gtest's non-fatal checks and
 * still returns something usable, so a test goes on after a failed step.
 */
#include "tests/writer/extraction_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/nerit_iso_node_tree.h"

namespace nerit::test {

Bytes Pattern(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    // The seed is mixed in and 1 is added so seed 0 still starts from state 1. Each byte is then
    // bits 16 to 23 of a linear congruential step, which varies more between bytes than the low
    // bits do.
    std::uint32_t state = seed * 2654435761U + 1;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<std::uint8_t>(state >> 16U);
    }
    return bytes;
}

std::string AsText(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

OpenedImage::OpenedImage(const TempDir& dir, const Bytes& image, std::string_view fileName)
    : opened_(document_.Open(dir.Write(fileName, image))) {
    EXPECT_EQ(opened_, ResultCode::kSuccess) << fileName;
}

const NeritISONodeObject& OpenedImage::Node(std::string_view path) const {
    const NeritISONodeObject* node = document_.Root();
    while (node != nullptr && !path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/" leaves the root and "/SUB/" finds SUB. A file met before
        // the path ends gives null, and the loop stops.
        if (!name.empty()) {
            node = node->IsDirectory() ? static_cast<const NeritISONodeTree*>(node)->FindChild(name)
                                       : nullptr;
        }
    }
    if (node == nullptr) {
        ADD_FAILURE() << "no entry " << path;
        // The root is handed back only so the caller still holds a valid reference after the
        // failure has been recorded.
        return *document_.Root();
    }
    return *node;
}

ProgressSink ProgressLog::Sink() {
    // The lambda captures this, so the log must outlive every job that is given this sink.
    return [this](const JobProgress& progress) {
        calls.emplace_back(progress.entry->Name(), progress.entryBytes);
    };
}

std::vector<std::uint64_t> ProgressLog::For(std::string_view name) const {
    std::vector<std::uint64_t> bytes;
    for (const auto& [node, done] : calls) {
        if (node == name) {
            bytes.push_back(done);
        }
    }
    return bytes;
}

std::string MakeDestination(const TempDir& dir) {
    const std::string path = dir.File("dest");
    // EXPECT rather than ASSERT, because a void-returning assertion cannot be used in a function
    // that returns the path.
    EXPECT_EQ(::mkdir(path.c_str(), 0755), 0);
    return path;
}

}  // namespace nerit::test
