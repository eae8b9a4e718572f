/*
 * KindLetter and ExecuteLetter give the places that depend on more than one bit, and ModeText
 * fills the other seven straight from single permission bits of mode.
 */
#include "core/mode_text.h"

#include <sys/stat.h>

namespace nerit {

namespace {

// Kinds not listed here, regular files among them, show as '-'.
char KindLetter(std::uint32_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return 'd';
        case S_IFLNK:
            return 'l';
        case S_IFIFO:
            return 'p';
        case S_IFCHR:
            return 'c';
        case S_IFBLK:
            return 'b';
        case S_IFSOCK:
            return 's';
        default:
            return '-';
    }
}

// The execute place of one class of rights, with its special bit: lower case where execute is
// set too.
char ExecuteLetter(std::uint32_t mode, std::uint32_t execute, std::uint32_t special,
                   char specialLetter) {
    const bool canExecute = (mode & execute) != 0;
    if ((mode & special) == 0) {
        return canExecute ? 'x' : '-';
    }
    // A special bit without execute shows in upper case: mode 04644 gives 'S' in the owner's
    // execute place, and 04755 gives 's'.
    return canExecute ? specialLetter : static_cast<char>(specialLetter - 'a' + 'A');
}

}  // namespace

std::string ModeText(std::uint32_t mode) {
    std::string text(10, '-');
    text[0] = KindLetter(mode);
    text[1] = (mode & S_IRUSR) != 0 ? 'r' : '-';
    text[2] = (mode & S_IWUSR) != 0 ? 'w' : '-';
    text[3] = ExecuteLetter(mode, S_IXUSR, S_ISUID, 's');
    text[4] = (mode & S_IRGRP) != 0 ? 'r' : '-';
    text[5] = (mode & S_IWGRP) != 0 ? 'w' : '-';
    text[6] = ExecuteLetter(mode, S_IXGRP, S_ISGID, 's');
    text[7] = (mode & S_IROTH) != 0 ? 'r' : '-';
    text[8] = (mode & S_IWOTH) != 0 ? 'w' : '-';
    // The sticky bit takes 't' or 'T': a directory of mode 01777 reads drwxrwxrwt.
    text[9] = ExecuteLetter(mode, S_IXOTH, S_ISVTX, 't');
    return text;
}

}  // namespace nerit
