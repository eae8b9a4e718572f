// The observers an image document tells of its changes (core/document_observer.h), under one
// lock, since a disposal thread may tell them while the window adds or removes one.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "core/document_observer.h"

namespace nerit {

class DocumentObservers {
  public:
    void Add(DocumentObserver& observer);
    // Once it returns, the observer is told nothing more: a notice another thread is giving
    // finishes first.
    void Remove(DocumentObserver& observer);

    // Nothing is to be told: no observer, or a reset is under way. Cheap, since loading an image
    // changes the sector total once per node.
    bool Quiet() const {
        return count_.load(std::memory_order_relaxed) == 0 ||
               resets_.load(std::memory_order_relaxed) != 0;
    }

    // Gives notice(observer) to each observer, in the order they were added.
    template <class Notice>
    void Tell(const Notice& notice) {
        if (Quiet()) {
            return;
        }
        const std::lock_guard guard(lock_);
        if (resets_.load() != 0) {
            return;
        }
        for (DocumentObserver* observer : observers_) {
            notice(*observer);
        }
    }

    // A reset under way (Open, New, Close, which may call one another): the outermost one tells
    // AboutToReset when it starts and WasReset when it ends; nothing is told in between.
    class Reset {
      public:
        explicit Reset(DocumentObservers& observers);
        ~Reset();
        Reset(const Reset&) = delete;
        Reset& operator=(const Reset&) = delete;

      private:
        DocumentObservers& observers_;
    };

  private:
    // Recursive: what an observer does when told one thing (marking the document modified, say)
    // may make the document tell another on the same thread.
    std::recursive_mutex lock_;
    std::vector<DocumentObserver*> observers_;
    std::atomic<std::size_t> count_ = 0;
    std::atomic<int> resets_ = 0;
};

}  // namespace nerit
