/*
 * Turns the document's observer calls into Qt signals. Tree notices are emitted at once, inside a
 * PassingOn guard that counts them in passing_, so Passing() tells slots they are running within a
 * notice. Sector and modified changes go through PostState, which emits statePosted over a queued
 * connection; TakeState then emits stateChanged on the adapter's thread. Watch moves the observer
 * registration from one document to the next and brackets the switch as a reset.
 */
#include "ui/document_signals.h"

#include <QThread>

#include "core/nerit_iso_control.h"

namespace nerit::ui {

// Counts a document notice being passed on; tree notices come on the thread that edits the
// tree, which must be the window's.
class DocumentSignals::PassingOn {
  public:
    explicit PassingOn(DocumentSignals& adapter) : adapter_(adapter) {
        // The thread check holds only in debug builds.
        Q_ASSERT(QThread::currentThread() == adapter_.thread());
        // A counter rather than a flag: a notice passed on while another is still passing keeps
        // Passing true until the outer one ends.
        ++adapter_.passing_;
    }
    ~PassingOn() { --adapter_.passing_; }
    PassingOn(const PassingOn&) = delete;
    PassingOn& operator=(const PassingOn&) = delete;

  private:
    DocumentSignals& adapter_;
};

DocumentSignals::DocumentSignals(QObject* parent) : QObject(parent) {
    // The connection is queued to this object itself, so TakeState runs in the event loop of this
    // object's thread, whichever thread emitted statePosted.
    connect(this, &DocumentSignals::statePosted, this, &DocumentSignals::TakeState,
            Qt::QueuedConnection);
}

DocumentSignals::~DocumentSignals() {
    // The document would otherwise go on calling an observer that no longer exists.
    if (document_ != nullptr) {
        document_->Observers().Remove(*this);
    }
}

void DocumentSignals::Watch(NeritISOControl* document) {
    // aboutToReset comes while document_ is still the old document, so listeners can still read
    // it.
    emit aboutToReset();
    if (document_ != nullptr) {
        document_->Observers().Remove(*this);
    }
    document_ = document;
    if (document_ != nullptr) {
        document_->Observers().Add(*this);
    }
    // stateChanged follows the reset so that summaries read the new document's sector total and
    // modified state.
    emit wasReset();
    emit stateChanged();
}

bool DocumentSignals::Takes(const NeritISONodeTree& folder, int first, int last,
                            const NeritISONodeObject& node) {
    const NeritISONodeObject* below = &node;
    // Climbs from node to the ancestor whose parent is folder. When node is not below folder, or
    // is folder itself, the climb reaches null. Example: folder F holds rows 0 to 2, which are A,
    // B and C, and node X lies inside B. The climb goes from X to B, whose parent is F; row 1 lies
    // in 0 to 2, so the result is true.
    while (below != nullptr && below->Parent() != &folder) {
        below = below->Parent();
    }
    if (below == nullptr) {
        return false;
    }
    // first and last must be valid rows of folder's children; the index is not checked.
    for (int row = first; row <= last; ++row) {
        if (folder.Children()[static_cast<std::size_t>(row)].get() == below) {
            return true;
        }
    }
    return false;
}

void DocumentSignals::ChildrenAboutToBeInserted(const NeritISONodeTree& folder, std::uint32_t first,
                                                std::uint32_t last) {
    const PassingOn passing(*this);
    // The unsigned rows become int for Qt's model rows.
    emit childrenAboutToBeInserted(folder, static_cast<int>(first), static_cast<int>(last));
}

void DocumentSignals::ChildrenInserted(const NeritISONodeTree& folder, std::uint32_t first,
                                       std::uint32_t last) {
    const PassingOn passing(*this);
    emit childrenInserted(folder, static_cast<int>(first), static_cast<int>(last));
}

void DocumentSignals::ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                                               std::uint32_t last) {
    const PassingOn passing(*this);
    emit childrenAboutToBeRemoved(folder, static_cast<int>(first), static_cast<int>(last));
}

void DocumentSignals::ChildrenRemoved(const NeritISONodeTree& folder, std::uint32_t first,
                                      std::uint32_t last) {
    const PassingOn passing(*this);
    emit childrenRemoved(folder, static_cast<int>(first), static_cast<int>(last));
}

// A name shows as it is when asked for: only the change needs passing on.
void DocumentSignals::NodeAboutToBeRenamed(const NeritISONodeObject& /*node*/) {}

void DocumentSignals::NodeRenamed(const NeritISONodeObject& node) {
    const PassingOn passing(*this);
    emit nodeRenamed(node);
}

void DocumentSignals::ChildrenAboutToBeReordered(const NeritISONodeTree& folder) {
    const PassingOn passing(*this);
    emit childrenAboutToBeReordered(folder);
}

void DocumentSignals::ChildrenReordered(const NeritISONodeTree& folder,
                                        std::span<const std::uint32_t> order) {
    const PassingOn passing(*this);
    emit childrenReordered(folder, order);
}

void DocumentSignals::UsedSectorsChanged(std::uint32_t /*sectors*/) {
    PostState();
}

void DocumentSignals::ModifiedChanged(bool /*modified*/) {
    PostState();
}

void DocumentSignals::AboutToReset() {
    const PassingOn passing(*this);
    emit aboutToReset();
}

void DocumentSignals::WasReset() {
    const PassingOn passing(*this);
    emit wasReset();
    emit stateChanged();
}

// Any thread. Adding a thousand files posts once; the window reads the document when it takes
// the posting, so it shows the latest state, and a change after that posts again.
void DocumentSignals::PostState() {
    // exchange returns the value it replaced, so only the first change after a take emits; later
    // ones find true and do nothing.
    if (!statePending_.exchange(true)) {
        emit statePosted();
    }
}

void DocumentSignals::TakeState() {
    // Cleared before emitting, so a change made in a stateChanged slot, or on another thread
    // meanwhile, posts again instead of being lost.
    statePending_.store(false);
    emit stateChanged();
}

}  // namespace nerit::ui
