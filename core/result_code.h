// The result codes that every operation of the image core, the writer and the conversions
// returns, and the message the program shows for each.
#pragma once

#include <cstdint>
#include <string>

namespace nerit {

enum class ResultCode : std::uint32_t {
    kSuccess = 0,
    kFailed = 1,
    kNotImageFile = 2,
    kSizeNotAligned = 3,
    kImageTooSmall = 4,
    kReadFailed = 5,
    kNoPrimaryVolume = 6,
    kNoSupplementaryVolume = 7,
    kNoTerminator = 8,
    kCannotOpenFile = 9,
    kNoImage = 10,
    kInvalidDirectory = 11,
    kInvalidFileEntry = 12,
    kCannotLoadFile = 13,
    kFileTooLarge = 14,
    kAlreadyExists = 15,
    kNoSpace = 16,
    kNoBootVolume = 17,
    kBootRecordMisplaced = 18,
    kInvalidBootCatalog = 19,
    kInvalidBootImage = 20,
    kCannotCreateBootFile = 21,
    kUnnamedEntry = 22,
    kMissingParentBookkeeping = 23,
    kNoDiskSpace = 24,
    kExtentStillShared = 25,
    kNoSourceVolume = 26,
    kUnknownFloppyMedia = 27,
    kCannotCreateFloppyImage = 28,
    kNoFloppyDisk = 29,
    // Stopped at the user's request; nothing to show.
    kCancelled = 30,
    kCannotWriteImage = 31,
    // The drive refused to write a sector of the disc.
    kDiscWriteFailed = 32,
    // A burned disc read back differs from its image.
    kVerifyFailed = 33,
};

inline constexpr bool Succeeded(ResultCode code) {
    return code == ResultCode::kSuccess;
}
inline constexpr std::uint32_t CodeNumber(ResultCode code) {
    return static_cast<std::uint32_t>(code);
}

// The message of a code; empty for codes that have none.
std::string ResultMessage(ResultCode code);

// The code of a write that failed with this errno: kNoDiskSpace when the disk or the quota is
// full or the file would grow too large, kFailed otherwise.
ResultCode FailedWriteResult(int error);

}  // namespace nerit
