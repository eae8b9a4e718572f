// libFuzzer target: arbitrary bytes opened as an image file whose name picks one container
// layout (NERIT_FUZZ_EXTENSION), which reaches the descriptors, the directory walk and the
// boot catalog.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/open_harness.h"

namespace {

// An in-memory file reached through a name with the wanted extension: a symbolic link to
// the memory file's /proc/self/fd entry.
class MemoryImage {
  public:
    MemoryImage() {
        descriptor_ = memfd_create("image", MFD_CLOEXEC);
        char folder[] = "/tmp/neritiso-fuzz-XXXXXX";
        if (descriptor_ < 0 || mkdtemp(folder) == nullptr) {
            std::abort();
        }
        folder_ = folder;
        path_ = folder_ + "/image." NERIT_FUZZ_EXTENSION;
        const std::string target = "/proc/self/fd/" + std::to_string(descriptor_);
        if (symlink(target.c_str(), path_.c_str()) != 0) {
            std::abort();
        }
    }
    ~MemoryImage() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
        close(descriptor_);
    }
    const std::string& Store(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(descriptor_, 0) != 0 ||
            (size > 0 && pwrite(descriptor_, data, size, 0) != static_cast<ssize_t>(size))) {
            std::abort();
        }
        return path_;
    }

  private:
    int descriptor_ = -1;
    std::string folder_;
    std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryImage image;
    nerit::fuzz::ExerciseOpen(image.Store(data, size));
    return 0;
}
