/*
 * Carries out the tree edits by checking each rule, with its own message, before the tree is
 * touched, then calling the folder's NewFolder, CopyChild, RemoveChild or AddFromDisk, or the
 * entry's Rename. Copy and move share PlacementRefusal and CopyWhole, and a move is a whole copy
 * followed by RemoveEntry, so the source is taken out only once its copy is in place. An add from
 * disk clears the document's left-out notes first, runs with the job set on the document, and then
 * turns whatever was noted into the cause of its failure.
 */
#include "core/tree_commands.h"

#include <cstdint>
#include <vector>

#include "core/nerit_iso_control.h"
#include "core/nerit_iso_node_tree.h"

namespace nerit {

namespace {

// How a message names an entry: its path from the root, "/" for the root itself.
std::string ShownPath(const NeritISONodeObject& entry) {
    const std::string path = entry.PathFromRoot();
    return path.empty() ? std::string("/") : path;
}

bool IsInside(const NeritISONodeTree& folder, const NeritISONodeObject& entry) {
    // Walks from folder's parent up to the root; folder itself is compared apart in
    // PlacementRefusal. Only a folder can be above another, so for a file entry this is always
    // false.
    for (const NeritISONodeTree* above = folder.Parent(); above != nullptr;
         above = above->Parent()) {
        if (above == &entry) {
            return true;
        }
    }
    return false;
}

// Why entry cannot go into folder at all, copied or moved; success when it can.
Outcome PlacementRefusal(const NeritISONodeObject& entry, const NeritISONodeTree& folder) {
    if (&entry == &folder) {
        return {ResultCode::kFailed, ShownPath(entry) + " cannot go into itself"};
    }
    if (IsInside(folder, entry)) {
        return {ResultCode::kFailed,
                ShownPath(entry) + " cannot go into " + ShownPath(folder) + ", a folder inside it"};
    }
    return {};
}

// The entry and everything below it.
std::uint64_t EntriesIn(const NeritISONodeObject& entry) {
    std::uint64_t count = 0;
    // An explicit stack rather than recursion, so a deep tree does not deepen the call stack; a
    // folder holding two files and an empty folder counts 4.
    std::vector<const NeritISONodeObject*> pending{&entry};
    while (!pending.empty()) {
        const NeritISONodeObject* node = pending.back();
        pending.pop_back();
        ++count;
        if (node->IsDirectory()) {
            // The cast holds because a node that says it is a directory is a NeritISONodeTree.
            for (const auto& child : static_cast<const NeritISONodeTree*>(node)->Children()) {
                pending.push_back(child.get());
            }
        }
    }
    return count;
}

// A folder's copy leaves out what it has no room for and still succeeds; a move would then
// lose what was left out, so only a whole copy counts. One that is not whole is taken out
// again, and the sector total goes back to what it was once its disposal is done.
Outcome CopyWhole(const NeritISONodeObject& entry, NeritISONodeTree& folder) {
    const AddedNode copy = folder.CopyChild(&entry);
    if (!Succeeded(copy.result)) {
        return copy.result;
    }
    // A folder of 10 entries whose copy holds 9 had one child that could not be copied, so the
    // copy is refused as not whole.
    if (EntriesIn(*copy.node) == EntriesIn(entry)) {
        return {};
    }
    // The removal's result is not looked at; the answer is kNoSpace either way.
    folder.RemoveChild(copy.node);
    return {ResultCode::kNoSpace, ShownPath(entry) + " could not be copied whole"};
}

// The add from disk with the job set for the entries to tell, for as long as it runs.
ResultCode AddFollowed(NeritISONodeTree& folder, const std::string& path, const Job& job) {
    // The guard clears the add job on every way out, so no later add or copy reads a job that has
    // ended.
    struct Following {
        NeritISOControl& document;
        ~Following() { document.SetAddJob(nullptr); }
    } following{folder.Document()};
    following.document.SetAddJob(&job);
    return folder.AddFromDisk(path).result;
}

}  // namespace

Outcome NameClash(const NeritISONodeTree& folder, std::string_view name) {
    if (!folder.HasChildNamed(name)) {
        return {};
    }
    return WithOwnMessage(ResultCode::kAlreadyExists,
                          std::string(name) + " has already been existed!");
}

Outcome NewFolderIn(NeritISONodeTree& folder) {
    // No clash check is needed here: NewFolder picks a free name itself.
    return folder.NewFolder().result;
}

Outcome MakeFolder(NeritISONodeTree& folder, std::string_view name) {
    if (name.empty()) {
        return {ResultCode::kFailed, "a folder needs a name"};
    }
    // Checked before the folder is made, so a clash never leaves a "New Folder" behind.
    if (Outcome clash = NameClash(folder, name); !clash.Ok()) {
        return clash;
    }
    const AddedNode made = folder.NewFolder();
    if (!Succeeded(made.result)) {
        return made.result;
    }
    // The folder is made under a free "New Folder" name and then renamed; when the rename fails it
    // is taken out again, so nothing half-made stays.
    const ResultCode renamed = made.node->Rename(name);
    if (!Succeeded(renamed)) {
        folder.RemoveChild(made.node);
    }
    return renamed;
}

Outcome RenameEntry(NeritISONodeObject& entry, std::string_view name) {
    NeritISONodeTree* folder = entry.Parent();
    // Only the root has no parent; its rename sets the volume name, with no clash check.
    if (folder == nullptr) {
        return entry.Document().SetVolumeName(name);
    }
    // The entry's own name counts as a clash, so the same name, or one differing only in letter
    // case, is refused.
    if (Outcome clash = NameClash(*folder, name); !clash.Ok()) {
        return clash;
    }
    return entry.Rename(name);
}

Outcome RemoveEntry(NeritISONodeObject& entry) {
    NeritISONodeTree* folder = entry.Parent();
    if (folder == nullptr) {
        return {ResultCode::kFailed, "the root cannot be removed"};
    }
    return folder->RemoveChild(&entry);
}

Outcome CopyEntry(const NeritISONodeObject& entry, NeritISONodeTree& folder) {
    if (Outcome refused = PlacementRefusal(entry, folder); !refused.Ok()) {
        return refused;
    }
    // An entry already has its own name in its folder, so a copy into the folder that holds it is
    // always refused as a clash.
    if (Outcome clash = NameClash(folder, entry.Name()); !clash.Ok()) {
        return clash;
    }
    return CopyWhole(entry, folder);
}

Outcome CheckFolderTarget(const NeritISONodeTree& folder, const NeritISONodeTree& source,
                          std::span<const NeritISONodeObject* const> entries) {
    // Dropping on the folder the entries came from is refused before any entry is looked at; names
    // are not checked here, each copy or move checks its own.
    if (&folder == &source) {
        return {ResultCode::kFailed, ShownPath(folder) + " holds the entries already"};
    }
    for (const NeritISONodeObject* entry : entries) {
        if (Outcome refused = PlacementRefusal(*entry, folder); !refused.Ok()) {
            return refused;
        }
    }
    return {};
}

Outcome MoveEntry(NeritISONodeObject& entry, NeritISONodeTree& folder) {
    if (Outcome refused = PlacementRefusal(entry, folder); !refused.Ok()) {
        return refused;
    }
    // Tested before the name check, which would otherwise refuse with the less telling clash
    // message.
    if (entry.Parent() == &folder) {
        return {ResultCode::kFailed, ShownPath(entry) + " is in " + ShownPath(folder) + " already"};
    }
    if (Outcome clash = NameClash(folder, entry.Name()); !clash.Ok()) {
        return clash;
    }
    // A copy that is refused, or taken out again as not whole, leaves the entry where it was.
    if (Outcome copied = CopyWhole(entry, folder); !copied.Ok()) {
        return copied;
    }
    // The root never gets here: every folder lies inside it, so PlacementRefusal has refused it
    // already.
    return RemoveEntry(entry);
}

Outcome AddEntryFromDisk(NeritISONodeTree& folder, const std::string& path, const Job& job) {
    if (Outcome clash = NameClash(folder, NameOfPath(path)); !clash.Ok()) {
        return clash;
    }
    return AddFromDiskWhole(folder, path, job);
}

Outcome AddFromDiskWhole(NeritISONodeTree& folder, const std::string& path, const Job& job) {
    NeritISOControl& document = folder.Document();
    // Notes left from before are taken and dropped, so only this add's are reported.
    document.TakeLeftOut();
    const ResultCode added = AddFollowed(folder, path, job);
    std::uint32_t count = 0;
    const std::vector<std::string> leftOut = document.TakeLeftOut(count);
    // A cancel is returned as it is, without the notes; a success with nothing noted is a plain
    // success.
    if (added == ResultCode::kCancelled || (Succeeded(added) && count == 0)) {
        return added;
    }
    std::string cause;
    // Each note becomes a "left out" line; two notes with a count of 5 give two lines and then
    // "left out 3 more".
    for (const std::string& line : leftOut) {
        cause += (cause.empty() ? "left out " : "\nleft out ") + line;
    }
    if (count > leftOut.size()) {
        cause += "\nleft out " + std::to_string(count - leftOut.size()) + " more";
    }
    // A success that left anything out becomes kCannotLoadFile; a failure keeps its own code, with
    // the notes as cause, which is empty when nothing was noted.
    return {Succeeded(added) ? ResultCode::kCannotLoadFile : added, cause};
}

}  // namespace nerit
