/*
 * Supplies the conversion tests' inputs and tools. VolumeImage takes a PlainImage and overwrites
 * its system area, and every sector after the root, with xorshift bytes seeded by the sector
 * count. MakeGenisoimageVolume writes a three-file tree and images it. RunWorker joins a
 * CancelToken to a Job's progress callback. CheckRawSectors runs the external checker and keeps
 * its output, its exit status and its last line.
 */
#include "tests/convert/convert_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/iso9660.h"
#include "tests/support/sample_images.h"
#include "tests/support/temp_dir.h"

namespace nerit::test {

namespace {

// Noise starts at the sector after the root, so the descriptors and the root that PlainImage wrote
// stay readable.
constexpr std::uint32_t kFirstDataSector = kRootSector + 1;

// xorshift32: cheap bytes without a pattern the codes could cancel out.
class ByteStream {
  public:
    // Or-ing in 1 keeps the state nonzero, because xorshift started from zero stays zero forever;
    // a seed of 0 becomes 1.
    explicit ByteStream(std::uint32_t seed) : state_(seed | 1U) {}
    std::uint8_t Next() {
        state_ ^= state_ << 13U;
        state_ ^= state_ >> 17U;
        state_ ^= state_ << 5U;
        // Each call returns the top byte of the new state.
        return static_cast<std::uint8_t>(state_ >> 24U);
    }

  private:
    std::uint32_t state_;
};

// The sizes give a small file, a file spanning many sectors, and 2049 bytes, which is one past a
// 2048-byte sector so the last sector is part-filled. The distinct seeds make each file's bytes
// differ.
void WriteTree(const std::string& folder) {
    std::filesystem::create_directories(folder + "/docs/deep");
    const auto write = [](const std::string& path, std::size_t length, std::uint32_t seed) {
        ByteStream bytes(seed);
        std::ofstream out(path, std::ios::binary);
        for (std::size_t i = 0; i < length; ++i) {
            out.put(static_cast<char>(bytes.Next()));
        }
    };
    write(folder + "/readme.txt", 1000, 1);
    write(folder + "/docs/manual.bin", 300000, 2);
    write(folder + "/docs/deep/odd.dat", 2049, 3);
}

std::string LastLine(const std::string& text) {
    // Trailing newlines are skipped first. For "a\nb\n\n", end lands on 'b', the newline before it
    // is at 1, start is 2, and the result is "b". Empty text, or text made only of newlines, gives
    // an empty string.
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return {};
    }
    const std::size_t newline = text.rfind('\n', end);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

}  // namespace

Bytes VolumeImage(std::uint32_t sectors) {
    Bytes image = PlainImage({}, sectors).Image();
    // The seed is the sector count, so equal counts give equal images; tests rely on this to
    // compare a source with a fresh VolumeImage of the same size.
    ByteStream bytes(sectors);
    for (std::size_t i = 0; i < iso::kSystemAreaBytes; ++i) {
        image[i] = bytes.Next();
    }
    // The widening to std::size_t happens before the multiply, so the byte offset is computed in
    // the wider type.
    for (std::size_t i = std::size_t{kFirstDataSector} * iso::kSectorSize; i < image.size(); ++i) {
        image[i] = bytes.Next();
    }
    return image;
}

bool MakeGenisoimageVolume(const std::string& folder, const std::string& path) {
    WriteTree(folder);
    return RunCommand("genisoimage -quiet -R -J -V CONVERT -o " + ShellQuote(path) + " " +
                      ShellQuote(folder));
}

Outcome RunWorker(ConvertFunction convert, const std::string& source,
                  const std::string& destination, std::optional<std::uint64_t> cancelAt) {
    CancelToken cancel;
    // The callback cancels at the first report whose done reaches cancelAt; with cancelAt 1, the
    // first report after any progress cancels. Capturing cancel by reference is sound here because
    // convert runs and returns on this thread, inside this function.
    const Job job(cancel, [&](const JobProgress& progress) {
        if (cancelAt && progress.done >= *cancelAt) {
            cancel.Cancel();
        }
    });
    return convert(source, destination, job);
}

SectorCheck CheckRawSectors(const std::string& bin, const std::string& options) {
    SectorCheck check;
    // stderr is merged so the report shows the checker's errors too. The options are spliced in
    // unquoted, so several flags can be passed in one string.
    check.report = CommandOutput(
        ShellQuote(NERIT_SECTOR_CHECK) + " " + ShellQuote(bin) + " " + options + " 2>&1",
        &check.status);
    check.summary = LastLine(check.report);
    return check;
}

}  // namespace nerit::test
