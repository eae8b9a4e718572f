/*
 * Add and Remove keep count_ equal to the list's size so that Quiet can read it without the lock.
 * Reset objects nest through the resets_ counter.
 */
#include "core/document_observers.h"

namespace nerit {

void DocumentObservers::Add(DocumentObserver& observer) {
    const std::lock_guard guard(lock_);
    observers_.push_back(&observer);
    count_.store(observers_.size());
}

void DocumentObservers::Remove(DocumentObserver& observer) {
    const std::lock_guard guard(lock_);
    std::erase(observers_, &observer);
    count_.store(observers_.size());
}

DocumentObservers::Reset::Reset(DocumentObservers& observers) : observers_(observers) {
    const std::lock_guard guard(observers_.lock_);
    // Only the outermost reset, which finds the counter at zero, tells AboutToReset. The counter
    // rises afterwards, and from then on Tell stays silent.
    if (observers_.resets_.load() == 0) {
        for (DocumentObserver* observer : observers_.observers_) {
            observer->AboutToReset();
        }
    }
    observers_.resets_.fetch_add(1);
}

DocumentObservers::Reset::~Reset() {
    const std::lock_guard guard(observers_.lock_);
    // fetch_sub returns the old value, so 1 means this is the last reset to end, and only it tells
    // WasReset.
    if (observers_.resets_.fetch_sub(1) == 1) {
        for (DocumentObserver* observer : observers_.observers_) {
            observer->WasReset();
        }
    }
}

}  // namespace nerit
