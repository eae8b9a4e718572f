// Where extracted entries land: the name an entry is written under, and files and folders
// opened relative to their parent folder's descriptor without ever following a symbolic link,
// so that nothing outside the destination folder is created, written or removed.
#pragma once

#include <string>
#include <string_view>

#include "core/posix_attributes.h"
#include "platform/unique_fd.h"

namespace nerit {

// An entry's name as one safe path component: each '/' and NUL becomes '_', and the names
// ".", ".." and "" become "_", "__" and "_".
std::string NeutralName(std::string_view name);

enum class TargetAction { kWrite, kSkip, kFail };

struct FileTarget {
    TargetAction action = TargetAction::kFail;
    UniqueFd file;  // open for writing, empty, when action is kWrite
};

// A new empty file `name` in folder. Something already there: a folder fails; anything else
// (a file, a symbolic link, a pipe) is skipped when overwrite is clear, and removed and made
// anew when it is set, so a link is replaced itself and never written through.
FileTarget OpenFileTarget(int folder, const std::string& name, bool overwrite);

// What OpenFileTarget would do about the entry now at `name`: kWrite when there is none;
// kFail, with errno EISDIR, for a folder.
TargetAction ExistingEntryAction(int folder, const std::string& name, bool overwrite);

// A symbolic link `name` in folder pointing at target, under the same rules as
// OpenFileTarget: whatever is replaced is removed first, never followed.
TargetAction MakeLinkTarget(int folder, const std::string& name, const std::string& target,
                            bool overwrite);

// Gives an extracted file or folder the entry's permission bits (without set-user-ID,
// set-group-ID and sticky, which an extracted file must not carry unasked) and its modify and
// access times; nothing for an entry without them.
void ApplyAttributes(int descriptor, const PosixAttributes& attributes);
// The times alone, for the link `name` in folder itself.
void ApplyLinkTimes(int folder, const std::string& name, const PosixAttributes& attributes);

// The folder `name` in parent, made when absent and used as it is when present; none when
// it cannot be made or something else is there (a symbolic link to a folder included).
UniqueFd OpenFolderTarget(int parent, const std::string& name);

}  // namespace nerit
