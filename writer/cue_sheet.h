// The cue sheet written beside a BIN image: one data track of raw Mode 1 sectors. It names the
// BIN file relative to its own folder (they share it), so a moved pair keeps working.
#pragma once

#include <string>
#include <string_view>

namespace nerit {

// The BIN path with the extension of its file name replaced by "cue"; ".cue" is added to a
// file name without one.
std::string CueSheetPath(std::string_view binPath);
// Whether a cue sheet can name the BIN file: its name holds no quote and no line break.
bool CueSheetCanName(std::string_view binPath);
// The three lines of the cue sheet for the BIN file, each ending in CR LF.
std::string CueSheetText(std::string_view binPath);

}  // namespace nerit
