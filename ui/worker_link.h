// The way a job's worker thread reaches the dialog that runs it, shared by the two: a worker
// still running when the dialog goes (one left behind after the wait) finds it gone instead
// of dangling. Each call holds the link's lock, so the dialog cannot go while one is under way.
#pragma once

#include <memory>
#include <mutex>

#include "core/job_task.h"

namespace nerit::ui {

template <class Dialog>
class WorkerLink {
  public:
    explicit WorkerLink(Dialog* dialog) : dialog_(dialog) {}

    // action(dialog), unless the dialog has gone.
    template <class Action>
    void Reach(const Action& action) {
        const std::lock_guard lock(mutex_);
        if (dialog_ != nullptr) {
            action(*dialog_);
        }
    }
    // From the dialog's destructor: no call reaches it once this returns.
    void Cut() {
        const std::lock_guard lock(mutex_);
        dialog_ = nullptr;
    }

  private:
    std::mutex mutex_;
    Dialog* dialog_;
};

// Starts worker with its progress going to the dialog's takeProgress and its end to the
// dialog's WorkerDone signal, both on the worker's thread, through link.
template <class Dialog>
std::unique_ptr<JobTask> StartLinkedJob(const std::shared_ptr<WorkerLink<Dialog>>& link,
                                        JobTask::Worker worker,
                                        void (Dialog::*takeProgress)(const JobProgress&)) {
    return std::make_unique<JobTask>(
        std::move(worker),
        [link, takeProgress](const JobProgress& progress) {
            link->Reach([&](Dialog& dialog) { (dialog.*takeProgress)(progress); });
        },
        [link] { link->Reach([](Dialog& dialog) { emit dialog.WorkerDone(); }); });
}

}  // namespace nerit::ui
