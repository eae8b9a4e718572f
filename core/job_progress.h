// What a job tells whoever shows its progress, on the job's own thread: how far the whole job
// is, and for the jobs that go entry by entry (saves, extraction) the entry in hand.
#pragma once

#include <cstdint>
#include <functional>

namespace nerit {

class NeritISONodeObject;

struct JobProgress {
    enum class Kind : std::uint8_t {
        // done of total units (sectors, or bytes) of the whole job.
        kUnits,
        // The job turns to entry, or has copied entryBytes of it. A save names a folder after
        // its children and a file before its data, then none once the whole tree is written;
        // it still says how far it is in done and total.
        kEntry,
    };
    Kind kind = Kind::kUnits;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    const NeritISONodeObject* entry = nullptr;
    std::uint64_t entryBytes = 0;
};

using ProgressSink = std::function<void(const JobProgress&)>;

}  // namespace nerit
