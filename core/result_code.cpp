/*
 * Maps each result code to the text shown for it, and turns a failed write's errno into a code.
 * Both are plain functions of their argument and keep no state.
 */
#include "core/result_code.h"

#include <cerrno>

namespace nerit {

std::string ResultMessage(ResultCode code) {
    // Codes with no case here (kBootRecordMisplaced, kInvalidBootCatalog, kCannotCreateBootFile,
    // kUnnamedEntry, kMissingParentBookkeeping, kExtentStillShared and kCancelled) fall to the
    // default and get an empty message. A new code shows no words unless it is given a case here.
    switch (code) {
        case ResultCode::kSuccess:
            return "ISO action is succeed";
        case ResultCode::kFailed:
            return "ISO action is Failed";
        case ResultCode::kNotImageFile:
            return "Can't find the file or file isn't CD image file!";
        case ResultCode::kSizeNotAligned:
            return "The ISO file size doesn't align with 2048";
        case ResultCode::kImageTooSmall:
            return "The ISO file size must be large 32K";
        case ResultCode::kReadFailed:
            return "Fail to read the ISO file";
        case ResultCode::kNoPrimaryVolume:
            return "Missing primary volumn in the ISO file";
        case ResultCode::kNoSupplementaryVolume:
            return "Missing supplement volumn in the ISO file";
        case ResultCode::kNoTerminator:
            return "Missing terminate volumn in the ISO file";
        case ResultCode::kCannotOpenFile:
            return "Can't open file";
        case ResultCode::kNoImage:
            return "No file has been opened!";
        case ResultCode::kInvalidDirectory:
            return "Found an invalid directory in the ISO file!";
        case ResultCode::kInvalidFileEntry:
            return "Found an invalid file entry in the ISO file!";
        case ResultCode::kCannotLoadFile:
            return "Can't load the specified file";
        case ResultCode::kFileTooLarge:
            return "Added file is too large";
        case ResultCode::kAlreadyExists:
            return "Added file has already been existed";
        case ResultCode::kNoSpace:
            return "No enough space to add file or directory!";
        case ResultCode::kNoBootVolume:
            return "Not found bootable volume!";
        case ResultCode::kInvalidBootImage:
            return "Invalid boot image file!";
        case ResultCode::kNoDiskSpace:
            return "No enough disk space!";
        case ResultCode::kNoSourceVolume:
            return "Can't find an ISO volume in the source image file!";
        case ResultCode::kUnknownFloppyMedia:
            return "The floppy disk isn't a 1.2M, 1.44M or 2.88M disk!";
        case ResultCode::kCannotCreateFloppyImage:
            return "Can't create the boot image file!";
        case ResultCode::kNoFloppyDisk:
            return "No disk in driver";
        case ResultCode::kCannotWriteImage:
            return "Can't write CD image file!";
        case ResultCode::kDiscWriteFailed:
            return "Fail to write the disc";
        case ResultCode::kVerifyFailed:
            return "The disc differs from the image";
        // The default also catches any value cast into the enum beyond its named codes, so every
        // input returns a string.
        default:
            return {};
    }
}

ResultCode FailedWriteResult(int error) {
    // ENOSPC is a full disk, EDQUOT a full quota and EFBIG a file grown past the largest size
    // allowed; all three mean space ran short, so they share kNoDiskSpace. Every other errno, 0
    // included, gives kFailed.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? ResultCode::kNoDiskSpace
                                                                : ResultCode::kFailed;
}

}  // namespace nerit
