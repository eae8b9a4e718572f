/*
 * Names and writes the cue sheet for a BIN image: its path beside the image, and a one-track text
 * that names the image's file.
 */
#include "writer/cue_sheet.h"

namespace nerit {

namespace {

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string CueSheetPath(std::string_view binPath) {
    const std::size_t nameStart = binPath.size() - FileName(binPath).size();
    const std::size_t dot = binPath.rfind('.');
    // A dot counts only inside the file name. For a.b/c, nameStart is 4 and the dot at 1 lies
    // before it, giving a.b/c.cue.
    if (dot == std::string_view::npos || dot < nameStart) {
        return std::string(binPath) + ".cue";
    }
    return std::string(binPath.substr(0, dot + 1)) + "cue";
}

bool CueSheetCanName(std::string_view binPath) {
    // A quote or line break would end the quoted FILE name early.
    return FileName(binPath).find_first_of("\"\r\n") == std::string_view::npos;
}

std::string CueSheetText(std::string_view binPath) {
    return "FILE \"" + std::string(FileName(binPath)) +
           "\" BINARY\r\n"
           "  TRACK 01 MODE1/2352\r\n"
           "    INDEX 01 00:00:00\r\n";
}

}  // namespace nerit
