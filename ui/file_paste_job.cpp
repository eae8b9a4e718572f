/*
 * Carries out a paste's copies and moves on a job's thread. RunFilePaste first sums the bytes of
 * every source so progress has a total, then handles the items in order and stops at the first
 * failure or cancel. MoveItem tries a rename and, across file systems, falls back to CopyItem and
 * then removes the source. One Progress is shared by all items: it adds up copied bytes and turns
 * a cancel request into a stop for CopyTree.
 */
#include "ui/file_paste_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/tree_copy.h"
#include "writer/workspace_folder.h"

namespace nerit::ui {

namespace {

// Removes a file, a symbolic link or a whole folder; a link is never followed.
bool RemoveEntry(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // A path that is already gone counts as removed.
        return errno == ENOENT;
    }
    if (S_ISDIR(status.st_mode)) {
        return RemoveFolderTree(path) == ResultCode::kSuccess;
    }
    return ::unlink(path.c_str()) == 0;
}

struct Progress {
    const Job& job;
    std::uint64_t done = 0;
    std::uint64_t total = 0;

    bool Copied(std::uint64_t bytes) {
        done += bytes;
        job.Report({JobProgress::Kind::kUnits, done, total});
        return !job.CancelRequested();
    }
};

Outcome CopyItem(const PasteItem& item, Progress& progress) {
    const auto stop = CopyTree(item.source, item.target,
                               [&progress](std::uint64_t bytes) { return progress.Copied(bytes); });
    if (!stop) {
        return ResultCode::kSuccess;
    }
    // A stopped copy takes away whatever part of the target it made, whether it was cancelled or
    // failed.
    RemoveEntry(item.target);
    // A stop with no error number is treated as the cancel the byte callback asked for.
    if (stop->error == 0) {
        return ResultCode::kCancelled;
    }
    // The failure is put down to reading when the failing path is the source or lies under it,
    // e.g. source /a with /a/b failing; the added '/' keeps /ab from counting as under /a.
    const bool reading = stop->path == item.source || stop->path.starts_with(item.source + '/');
    return {reading ? ResultCode::kReadFailed : FailedWriteResult(stop->error),
            PathCause(reading ? "Can't read" : "Can't write", stop->path, stop->error)};
}

Outcome MoveItem(const PasteItem& item, Progress& progress) {
    if (std::rename(item.source.c_str(), item.target.c_str()) == 0) {
        // A rename copies no bytes, so the whole tree's size is credited at once to keep done in
        // step with total.
        return progress.Copied(TreeBytes(item.target)) ? Outcome()
                                                       : Outcome(ResultCode::kCancelled);
    }
    if (errno != EXDEV) {
        return {ResultCode::kFailed, PathCause("Can't move", item.source, errno)};
    }
    if (Outcome copied = CopyItem(item, progress); !copied.Ok()) {
        return copied;
    }
    if (!RemoveEntry(item.source)) {
        return {ResultCode::kFailed, PathCause("Can't delete", item.source, errno)};
    }
    return ResultCode::kSuccess;
}

}  // namespace

Outcome RunFilePaste(const std::vector<PasteItem>& items, bool move, const Job& job) {
    return Guarded([&]() -> Outcome {
        Progress progress{job};
        for (const PasteItem& item : items) {
            progress.total += TreeBytes(item.source);
        }
        job.Report({JobProgress::Kind::kUnits, 0, progress.total});
        for (const PasteItem& item : items) {
            if (job.CancelRequested()) {
                return ResultCode::kCancelled;
            }
            Outcome outcome = move ? MoveItem(item, progress) : CopyItem(item, progress);
            if (!outcome.Ok()) {
                return outcome;
            }
        }
        return ResultCode::kSuccess;
    });
}

}  // namespace nerit::ui
