// Does away with what the window no longer holds (a removed folder with its sectors, a
// replaced document) on one background thread, so the window never waits for it. The program
// drains it before it exits, so no thread outlives the process's teardown.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace nerit {

class DisposalService {
  public:
    static DisposalService& Shared();

    DisposalService() = default;
    ~DisposalService();
    DisposalService(const DisposalService&) = delete;
    DisposalService& operator=(const DisposalService&) = delete;

    // Runs the job on the background thread, after the jobs handed over before it.
    void Dispose(std::function<void()> job);
    // Waits until every job handed over so far has run.
    void Drain();

  private:
    void Work();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace nerit
