#include "writer/extraction.h"

#include <fcntl.h>

#include <exception>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"
#include "writer/data_copy.h"
#include "writer/extract_target.h"

namespace nerit {

namespace {

// What one ExtractTo call carries down the tree.
struct Extraction {
    bool overwrite;
    const ExtractProgressCallback& progress;
    ImageDataCopier copier;

    void Report(const NeritISONodeObject& node, std::uint64_t bytesDone) const {
        if (progress) {
            progress(node, bytesDone);
        }
    }
};

ResultCode ExtractNode(Extraction& run, const NeritISONodeObject& node, int folder);

ResultCode Verdict(TargetAction action) {
    return action == TargetAction::kSkip ? ResultCode::kSuccess : ResultCode::kFailed;
}

ResultCode ExtractDiskFile(Extraction& run, const NeritISONodeObject& node, int folder,
                           const std::string& name) {
    // The source is opened first so that a missing one leaves the destination untouched.
    UniqueFd source(::open(node.SourcePath().c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.Valid()) {
        return Verdict(ExistingEntryAction(folder, name, run.overwrite));
    }
    FileTarget target = OpenFileTarget(folder, name, run.overwrite);
    if (target.action != TargetAction::kWrite) {
        return Verdict(target.action);
    }
    run.Report(node, node.Size());
    const ResultCode copied = CopyDiskFile(source.Get(), target.file.Get());
    return target.file.Close() ? copied : ResultCode::kFailed;
}

ResultCode ExtractImageFile(Extraction& run, const NeritISONodeObject& node, int folder,
                            const std::string& name) {
    FileTarget target = OpenFileTarget(folder, name, run.overwrite);
    if (target.action != TargetAction::kWrite) {
        return Verdict(target.action);
    }
    // The extended attribute record's blocks come before the data.
    const std::uint64_t firstSector = std::uint64_t{node.Lba()} + node.ExtAttrLength();
    const ResultCode copied =
        run.copier.Copy(firstSector, node.Size(), target.file.Get(),
                        [&run, &node](std::uint64_t done) { run.Report(node, done); });
    if (!target.file.Close() && Succeeded(copied)) {
        return ResultCode::kFailed;
    }
    return copied;
}

ResultCode ExtractFile(Extraction& run, const NeritISONodeObject& node, int folder) {
    run.Report(node, 0);
    const std::string name = NeutralName(node.Name());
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
            return ResultCode::kFailed;
        }
        folder = own.Get();
    }
    const NeritISOControl& document = directory.Document();
    for (const auto& child : directory.Children()) {
        // Checked before every child, so a stop set while one was extracted ends the loop
        // as soon as that child is done.
        if (document.StopRequested()) {
            break;
        }
        if (const ResultCode result = ExtractNode(run, *child, folder); !Succeeded(result)) {
            return result;
        }
    }
    return ResultCode::kSuccess;
}

ResultCode ExtractNode(Extraction& run, const NeritISONodeObject& node, int folder) {
    if (node.IsDirectory()) {
        return ExtractDirectory(run, static_cast<const NeritISONodeTree&>(node), folder);
    }
    return ExtractFile(run, node, folder);
}

}  // namespace

ResultCode ExtractTo(const NeritISONodeObject& node, const std::string& folder, bool overwrite,
                     const ExtractProgressCallback& progress) {
    try {
        const UniqueFd destination(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!destination.Valid()) {
            return ResultCode::kFailed;
        }
        Extraction run{overwrite, progress, ImageDataCopier(node.Document())};
        return ExtractNode(run, node, destination.Get());
    } catch (const std::exception&) {
        return ResultCode::kFailed;
    }
}

ResultCode ExtractItems(const std::vector<const NeritISONodeObject*>& items,
                        const std::string& folder, bool overwrite,
                        const ExtractProgressCallback& progress) {
    ResultCode result = ResultCode::kSuccess;
    bool stopped = false;
    for (const NeritISONodeObject* item : items) {
        result = ExtractTo(*item, folder, overwrite, progress);
        stopped = item->Document().StopRequested();
        if (!Succeeded(result) || stopped) {
            break;
        }
    }
    // A cancelled extraction is not a failure, whatever the file it finished gave.
    return stopped ? ResultCode::kSuccess : result;
}

}  // namespace nerit
