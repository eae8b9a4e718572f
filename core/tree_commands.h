// The edits of an image's tree as the command line and the window give them, each checking
// the rules it must meet first; each returns what its caller shows (the code with its cause,
// or a message of its own) and a refused one changes nothing.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/job.h"
#include "core/outcome.h"

namespace nerit {

class NeritISONodeObject;
class NeritISONodeTree;

// Success when folder holds no entry named name (letter case ignored: Joliet readers look
// names up so); else kAlreadyExists with "NAME has already been existed!" as the message.
Outcome NameClash(const NeritISONodeTree& folder, std::string_view name);

// New Folder: an empty folder named "New Folder", "New Folder 1", ..., whichever is free.
Outcome NewFolderIn(NeritISONodeTree& folder);
// An empty folder called name in folder.
Outcome MakeFolder(NeritISONodeTree& folder, std::string_view name);

// A new name for an entry, refused when an entry of its folder has it already (the entry
// itself included, in another letter case too); the root's name is the volume's.
Outcome RenameEntry(NeritISONodeObject& entry, std::string_view name);

// Takes an entry out of the image, a folder with everything in it; never the root.
Outcome RemoveEntry(NeritISONodeObject& entry);

// A copy of entry (a folder with everything in it) in folder, sharing its data. Refused into
// the entry itself or a folder inside it. A copy that could not take every entry along is
// taken out again, so that what is copied is whole.
Outcome CopyEntry(const NeritISONodeObject& entry, NeritISONodeTree& folder);
// Whether entries dragged out of source may be dropped on folder: refused on source itself,
// on one of the entries and on a folder inside one of them; success otherwise.
Outcome CheckFolderTarget(const NeritISONodeTree& folder, const NeritISONodeTree& source,
                          std::span<const NeritISONodeObject* const> entries);
// Entry into folder: a copy there, then the entry taken out, so a move that fails takes
// nothing out. Refused as a copy is, and into the folder that holds the entry already.
Outcome MoveEntry(NeritISONodeObject& entry, NeritISONodeTree& folder);

// A file, or a folder with everything in it, from disk into folder under its name on disk;
// refused when folder has an entry of that name.
Outcome AddEntryFromDisk(NeritISONodeTree& folder, const std::string& path, const Job& job = {});
// The add without the name check. An add that left anything out (a file that cannot be
// read, a named pipe, a folder that cannot be listed) fails, naming each entry and why on a
// "left out" line, since the image would otherwise hold less than was asked for; what it
// could add stays. The job hears of each entry as it is taken (kEntry, a folder before what
// it holds); a cancel, read between a folder's entries, adds nothing (kCancelled) and the
// sector total comes back once what was taken is given back.
Outcome AddFromDiskWhole(NeritISONodeTree& folder, const std::string& path, const Job& job = {});

}  // namespace nerit
