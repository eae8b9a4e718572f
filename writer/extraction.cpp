#include "writer/extraction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "platform/plain_file.h"
#include "writer/data_copy.h"
#include "writer/extract_target.h"

namespace nerit {

namespace {

// What one ExtractTo call carries down the tree.
struct Extraction {
    const std::string& destination;
    const NeritISONodeObject& item;
    bool overwrite;
    const Job& job;
    ImageDataCopier copier;
    std::string cause;

    void Report(const NeritISONodeObject& node, std::uint64_t bytesDone) const {
        job.Report({JobProgress::Kind::kEntry, 0, 0, &node, bytesDone});
    }
    // Where node lands on disk, for messages: the destination, then the item's own name
    // (none for the root) and the names below it.
    std::string TargetOf(const NeritISONodeObject& node) const {
        const std::string above = item.Parent() == nullptr ? "" : item.Parent()->PathFromRoot();
        return destination + node.PathFromRoot().substr(above.size());
    }
    ResultCode Fail(ResultCode code, std::string why) {
        cause = std::move(why);
        return code;
    }
};

ResultCode ExtractNode(Extraction& run, const NeritISONodeObject& node, int folder);

// A file that cannot be made, or a folder where it goes.
ResultCode TargetRefused(Extraction& run, const NeritISONodeObject& node, TargetAction action,
                         int error) {
    if (action == TargetAction::kSkip) {
        return ResultCode::kSuccess;
    }
    return run.Fail(ResultCode::kFailed, PathCause("Can't create", run.TargetOf(node), error));
}

// What a copy that failed part-way left is no file of the image: it goes.
ResultCode CopyFailed(Extraction& run, int folder, const std::string& name, ResultCode code,
                      std::string why) {
    ::unlinkat(folder, name.c_str(), 0);
    return run.Fail(code, std::move(why));
}

ResultCode ExtractDiskFile(Extraction& run, const NeritISONodeObject& node, int folder,
                           const std::string& name) {
    // The source is opened first so that a missing one leaves the destination untouched.
    const std::string& path = node.SourcePath();
    const UniqueFd source = OpenExistingFile(path, O_RDONLY);
    if (!source.Valid()) {
        const int error = errno;
        if (ExistingEntryAction(folder, name, run.overwrite) == TargetAction::kSkip) {
            return ResultCode::kSuccess;
        }
        return run.Fail(ResultCode::kFailed, PathCause("Can't read", path, error));
    }
    FileTarget target = OpenFileTarget(folder, name, run.overwrite);
    if (target.action != TargetAction::kWrite) {
        return TargetRefused(run, node, target.action, errno);
    }
    run.Report(node, node.DataSize());
    errno = 0;
    if (!Succeeded(CopyDiskFile(source.Get(), target.file.Get())) || !target.file.Close()) {
        return CopyFailed(run, folder, name, ResultCode::kFailed,
                          errno == 0 ? path + " ended while it was copied"
                                     : PathCause("Can't copy", path, errno));
    }
    return ResultCode::kSuccess;
}

ResultCode ExtractImageFile(Extraction& run, const NeritISONodeObject& node, int folder,
                            const std::string& name) {
    FileTarget target = OpenFileTarget(folder, name, run.overwrite);
    if (target.action != TargetAction::kWrite) {
        return TargetRefused(run, node, target.action, errno);
    }
    errno = 0;
    const ResultCode copied =
        run.copier.Copy(node.DataExtents(), target.file.Get(),
                        [&run, &node](std::uint64_t done) { run.Report(node, done); });
    const int error = errno;
    if (Succeeded(copied)) {
        ApplyAttributes(target.file.Get(), node.Posix());
    }
    if (copied == ResultCode::kFailed || (Succeeded(copied) && !target.file.Close())) {
        return CopyFailed(run, folder, name, ResultCode::kFailed,
                          PathCause("Can't write", run.TargetOf(node), error != 0 ? error : errno));
    }
    if (!Succeeded(copied)) {
        return CopyFailed(run, folder, name, copied,
                          "Can't read " + node.PathFromRoot() + " from " +
                              node.Document().FileName() +
                              ": its data runs past the end of the image");
    }
    return ResultCode::kSuccess;
}

// A link, of the image or added from disk, is made as a link: its target is only text, never
// followed here.
ResultCode ExtractLink(Extraction& run, const NeritISONodeObject& node, int folder,
                       const std::string& name) {
    const TargetAction action = MakeLinkTarget(folder, name, node.LinkTarget(), run.overwrite);
    if (action != TargetAction::kWrite) {
        return TargetRefused(run, node, action, errno);
    }
    ApplyLinkTimes(folder, name, node.Posix());
    return ResultCode::kSuccess;
}

ResultCode ExtractFile(Extraction& run, const NeritISONodeObject& node, int folder) {
    run.Report(node, 0);
    const std::string name = NeutralName(node.Name());
    if (node.IsSymbolicLink() && !node.LinkTarget().empty()) {
        return ExtractLink(run, node, folder, name);
    }
    return node.FromDisk() ? ExtractDiskFile(run, node, folder, name)
                           : ExtractImageFile(run, node, folder, name);
}

// The root has no folder of its own: its entries go straight into the destination.
ResultCode ExtractDirectory(Extraction& run, const NeritISONodeTree& directory, int folder) {
    run.Report(directory, 0);
    UniqueFd own;
    if (directory.Parent() != nullptr) {
        own = OpenFolderTarget(folder, NeutralName(directory.Name()));
        if (!own.Valid()) {
            return run.Fail(ResultCode::kFailed,
                            PathCause("Can't create folder", run.TargetOf(directory), errno));
        }
        folder = own.Get();
    }
    for (const auto& child : directory.Children()) {
        if (const ResultCode result = ExtractNode(run, *child, folder); !Succeeded(result)) {
            return result;
        }
    }
    // Last, since making the entries inside changed the folder's times.
    if (own.Valid()) {
        ApplyAttributes(own.Get(), directory.Posix());
    }
    return ResultCode::kSuccess;
}

// The cancel is read before each entry begins, so one that comes while a file is copied ends
// the work as soon as that file is whole.
ResultCode ExtractNode(Extraction& run, const NeritISONodeObject& node, int folder) {
    if (run.job.CancelRequested()) {
        return ResultCode::kCancelled;
    }
    if (node.IsDirectory()) {
        return ExtractDirectory(run, static_cast<const NeritISONodeTree&>(node), folder);
    }
    return ExtractFile(run, node, folder);
}

}  // namespace

Outcome ExtractTo(const NeritISONodeObject& node, const std::string& folder, bool overwrite,
                  const Job& job) {
    const Outcome result = Guarded([&]() -> Outcome {
        const UniqueFd destination(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!destination.Valid()) {
            return {ResultCode::kFailed, PathCause("Can't open folder", folder, errno)};
        }
        Extraction run{folder, node, overwrite, job, ImageDataCopier(node.Document()), {}};
        const ResultCode extracted = ExtractNode(run, node, destination.Get());
        return {extracted, Succeeded(extracted) ? std::string() : run.cause};
    });
    // A cancel ends the work as such, whatever the file it let finish gave.
    return job.CancelRequested() ? Outcome(ResultCode::kCancelled) : result;
}

Outcome ExtractItems(const std::vector<const NeritISONodeObject*>& items, const std::string& folder,
                     bool overwrite, const Job& job) {
    for (const NeritISONodeObject* item : items) {
        if (Outcome result = ExtractTo(*item, folder, overwrite, job); !result.Ok()) {
            return result;
        }
    }
    return {};
}

}  // namespace nerit
