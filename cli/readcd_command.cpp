/*
 * Copies the data disc in a drive into an image file, or with --boot into the disc's floppy boot
 * image. ParseReadCd takes DRIVE, OUT and two flags, FindDrive turns DRIVE into a drive record,
 * and one of two drive jobs runs with a Ctrl-C stop token and optional progress. A failure exits
 * with the numeric code of the job's result.
 */
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/conversion_run.h"
#include "cli/drive_argument.h"
#include "cli/stop_signals.h"
#include "cli/usage.h"
#include "drive/cd_image_jobs.h"

namespace nerit::cli {

namespace {

constexpr const char* kReadCdUsage = "usage: neritiso-cli readcd DRIVE OUT [--boot] [--progress]\n";

struct ReadCdRequest {
    std::string drive;
    std::string output;
    bool boot = false;
    bool progress = false;
};

bool ParseReadCd(const Arguments& arguments, ReadCdRequest& request) {
    std::vector<std::string> operands;
    for (const std::string& argument : arguments) {
        if (argument == "--boot") {
            request.boot = true;
        } else if (argument == "--progress") {
            request.progress = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return false;
        } else {
            operands.push_back(argument);
        }
    }
    // Exactly DRIVE and OUT are required; a third operand fails like a missing one.
    if (operands.size() != 2) {
        return false;
    }
    request.drive = operands[0];
    request.output = operands[1];
    return true;
}

void PrintProgress(const JobProgress& progress) {
    std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(progress.done),
                 static_cast<unsigned long long>(progress.total));
}

int ReportResult(const drive::CdImageResult& result) {
    // The same number picks the message and becomes the exit status, so each result code exits
    // with its own status.
    PrintFailure(drive::CdImageMessage(static_cast<std::uint32_t>(result.code)), result.cause);
    return static_cast<int>(result.code);
}

}  // namespace

int ReadCdCommand(const Arguments& arguments) {
    ReadCdRequest request;
    if (!ParseReadCd(arguments, request)) {
        return ReportUsage(kReadCdUsage, OptionProblem(arguments, {"--boot", "--progress"}));
    }
    const drive::CDC_CDROM_INFO found = FindDrive(request.drive);
    // A drive the program cannot talk to answers no TEST UNIT READY: as the readers see it,
    // there is no disc, and the cause says why.
    if (!found.Usable()) {
        return ReportResult({drive::CdImageCode::kNoDisc, found.path + ": " + found.unusable});
    }
    // Armed only once a usable drive has been found, just before the job starts.
    CancelOnCtrlC();
    const Job job(StopToken(), request.progress ? ProgressSink(PrintProgress) : nullptr);
    const drive::CdImageResult result =
        request.boot ? drive::ExportBootThread(*found.handle, request.output, job)
                     : drive::MakeImageThread(*found.handle, request.output, job);
    // A cancelled job is tested first and exits with kInterruptedStatus, not as a failure.
    if (result.cancelled) {
        return kInterruptedStatus;
    }
    return result.Ok() ? 0 : ReportResult(result);
}

}  // namespace nerit::cli
