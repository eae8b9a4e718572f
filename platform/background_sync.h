// Flushes a file that is still being written to disk on a thread of its own, so that its final
// fsync finds little left to flush: the disk takes in the data while the writer goes on.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace nerit {

class BackgroundSync {
  public:
    explicit BackgroundSync(int descriptor);
    ~BackgroundSync();
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // More data was written: it is flushed once the flush under way, if any, ends.
    void Request();
    // Waits for every flush requested; the errno of the first that failed, or 0. Such an error
    // is reported once only, so a later fsync of the file may not see it again.
    int Finish();

  private:
    void Run();

    int descriptor_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool finishing_ = false;
    int error_ = 0;
    std::thread thread_;
};

}  // namespace nerit
