// What the extraction tests share: patterned file data, an opened image document, a record
// of the progress calls, and a destination folder inside a test's own folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/nerit_iso_control.h"
#include "tests/support/image_builder.h"
#include "tests/support/temp_dir.h"
#include "writer/extraction.h"

namespace nerit::test {

// Bytes that differ from one offset to the next and from one seed to another.
Bytes Pattern(std::size_t length, std::uint32_t seed);
std::string AsText(const Bytes& bytes);

// An image written into a test folder and opened.
class OpenedImage {
  public:
    OpenedImage(const TempDir& dir, const Bytes& image, std::string_view fileName = "image.iso");

    NeritISOControl& Document() { return document_; }
    ResultCode OpenResult() const { return opened_; }
    // The entry a '/'-separated path names; the root for "/". Fails the test when absent.
    const NeritISONodeObject& Node(std::string_view path) const;

  private:
    NeritISOControl document_;
    ResultCode opened_;
};

// Every progress call, in order, as (node name, bytes done).
struct ProgressLog {
    std::vector<std::pair<std::string, std::uint64_t>> calls;

    ProgressSink Sink();
    // The byte counts reported for one name.
    std::vector<std::uint64_t> For(std::string_view name) const;
};

// Makes the folder "dest" in dir and returns its path.
std::string MakeDestination(const TempDir& dir);

}  // namespace nerit::test
