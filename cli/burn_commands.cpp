/*
 * Parses the burn and blank command lines, finds the drive that DRIVE names and runs the burn or
 * the erase on it. BurnCommand parses the options into a BurnRequest, checks that the drive is
 * usable and copies its transfer limit into the settings. It then hands both to BurnThread with a
 * Job that Ctrl-C can stop and, with --progress, printers for steps and stages on stderr. Usage
 * problems, unusable drives and failures each end the command through ReportUsage or ReportFailure
 * with their own status.
 */
#include <charconv>
#include <cstdio>
#include <string>

#include "cli/cli_commands.h"
#include "cli/cli_output.h"
#include "cli/conversion_run.h"
#include "cli/drive_argument.h"
#include "cli/stop_signals.h"
#include "cli/usage.h"
#include "drive/burn_jobs.h"

namespace nerit::cli {

namespace {

constexpr const char* kBurnUsage =
    "usage: neritiso-cli burn DRIVE IMAGE [--speed KBPS] [--test] [--burn-proof] [--verify]\n"
    "                         [--progress]\n";
constexpr const char* kBlankUsage = "usage: neritiso-cli blank DRIVE\n";

struct BurnRequest {
    std::string drive;
    drive::BurnSettings settings;
    bool progress = false;
};

// Accepts only a whole decimal number that fits 16 bits and is not zero: "0", "12x" and "70000"
// all fail, the last as out of range.
bool ParseSpeed(const std::string& text, std::uint16_t& speed) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, speed);
    return error == std::errc() && stop == end && speed != 0;
}

// The request, or the problem with the arguments.
std::string ParseBurn(const Arguments& arguments, BurnRequest& request) {
    // The arguments are checked against these flags and --speed first. The loop below then sorts
    // them, taking everything that matches none of them as an operand, in order.
    if (std::string problem = OptionProblem(
            arguments, {"--test", "--burn-proof", "--verify", "--progress"}, {"--speed"});
        !problem.empty()) {
        return problem;
    }
    std::vector<std::string> operands;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--speed") {
            if (!ParseSpeed(arguments[++at], request.settings.writeSpeed)) {
                return "--speed needs kB/s from 1 to 65535";
            }
        } else if (argument == "--test") {
            request.settings.testWrite = true;
        } else if (argument == "--burn-proof") {
            request.settings.burnProof = true;
        } else if (argument == "--verify") {
            request.settings.verify = true;
        } else if (argument == "--progress") {
            request.progress = true;
        } else {
            operands.push_back(argument);
        }
    }
    // Flags may appear anywhere, but exactly two operands must remain: the first is the drive, the
    // second the image.
    if (operands.size() != 2) {
        return "burn needs DRIVE and IMAGE";
    }
    request.drive = operands[0];
    request.settings.imagePath = operands[1];
    return {};
}

void PrintProgress(const JobProgress& progress) {
    std::fprintf(stderr, "%llu/%llu\n", static_cast<unsigned long long>(progress.done),
                 static_cast<unsigned long long>(progress.total));
}

void PrintStage(drive::BurnStage stage) {
    switch (stage) {
        case drive::BurnStage::kWriting:
            std::fputs("Writing ...\n", stderr);
            break;
        case drive::BurnStage::kClosingSession:
            std::fputs("Close Session ...\n", stderr);
            break;
        case drive::BurnStage::kVerifying:
            std::fputs("Verifying ...\n", stderr);
            break;
    }
}

// The drive, or the failure that says why there is none to use.
std::optional<drive::CDC_CDROM_INFO> UsableDrive(const std::string& text, int& status) {
    drive::CDC_CDROM_INFO found = FindDrive(text);
    // status receives ReportFailure's exit code, which the caller returns unchanged; a drive index
    // that is out of range arrives here as an entry without a handle.
    if (!found.Usable()) {
        status = ReportFailure({ResultCode::kFailed, found.path + ": " + found.unusable});
        return std::nullopt;
    }
    return found;
}

}  // namespace

int BurnCommand(const Arguments& arguments) {
    BurnRequest request;
    if (const std::string problem = ParseBurn(arguments, request); !problem.empty()) {
        return ReportUsage(kBurnUsage, problem);
    }
    int status = 0;
    const std::optional<drive::CDC_CDROM_INFO> found = UsableDrive(request.drive, status);
    if (!found) {
        return status;
    }
    // The drive's transfer limit goes into the settings before the burn starts.
    request.settings.maxTransfer = found->maxTransfer;
    CancelOnCtrlC();
    // Ctrl-C is hooked first so that the stop token the job reads can be set. Without --progress
    // the job gets no sink and the burn no stage callback.
    const Job job(StopToken(), request.progress ? ProgressSink(PrintProgress) : nullptr);
    const drive::BurnResult result =
        drive::BurnThread(*found->handle, request.settings, job,
                          request.progress ? PrintStage : std::function<void(drive::BurnStage)>{});
    // A cancelled burn returns 130 before the other outcomes are checked, so a stopped burn is
    // never reported as a plain failure.
    if (result.outcome.Cancelled()) {
        return kInterruptedStatus;
    }
    if (!result.outcome.Ok()) {
        return ReportFailure(result.outcome);
    }
    if (result.verified) {
        std::printf("verified %u sectors\n", result.sectors);
    }
    return 0;
}

int BlankCommand(const Arguments& arguments) {
    if (arguments.size() != 1 || arguments[0].starts_with("-")) {
        return ReportUsage(kBlankUsage, OptionProblem(arguments, {}));
    }
    int status = 0;
    const std::optional<drive::CDC_CDROM_INFO> found = UsableDrive(arguments[0], status);
    if (!found) {
        return status;
    }
    const Outcome erased = drive::EraseThread(*found->handle);
    return erased.Ok() ? 0 : ReportFailure(erased);
}

}  // namespace nerit::cli
