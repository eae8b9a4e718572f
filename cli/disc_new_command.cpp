/*
 * Implements disc-new, which writes an emulated disc file from a kind and optional settings.
 * RecipeProblem checks the options, the FILE and KIND operands and their pairing, and fills an
 * EmulatedDiscRecipe through ReadOptions. It then checks that kinds needing one or two images got
 * them. DiscNewCommand reports any problem as usage and otherwise passes the recipe to
 * MakeEmulatedDisc.
 */
#include <cstdio>
#include <optional>

#include "cli/cli_commands.h"
#include "cli/usage.h"
#include "drive/emulated_disc_factory.h"

namespace nerit::cli {

namespace {

constexpr const char* kDiscNewUsage =
    "usage: neritiso-cli disc-new FILE KIND [--from IMAGE] [--second IMAGE2] [--size SECTORS]\n"
    "                             [--fault FAULT]... [--writer FEATURES]\n"
    "  KIND: empty, cdr, cdrw, closed-cdr, data, two-session, audio, mixed\n"
    "  FAULT: unreadable=LBA, write-error=LBA, corrupt=LBA, not-ready, unit-attention\n"
    "  FEATURES: no-test-write, no-speed-list, no-burn-proof, max-write=KBPS, joined by commas\n";

// Only plain decimal digits count, so signs, spaces and empty text are refused. Before each digit,
// value must be at most 429496728 so that value*10+9 cannot pass UINT32_MAX; this also turns away
// 4294967290 and above.
std::optional<std::uint32_t> SectorCount(const std::string& text) {
    std::uint32_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9' || value > (UINT32_MAX - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    }
    return text.empty() ? std::nullopt : std::optional<std::uint32_t>(value);
}

// The recipe from the options after FILE and KIND; a problem to report otherwise.
std::string ReadOptions(const Arguments& arguments, drive::EmulatedDiscRecipe& recipe) {
    // Options come as option-value pairs starting after FILE and KIND: indices 2 and 3, then 4 and
    // 5, and so on.
    for (std::size_t at = 2; at + 1 < arguments.size(); at += 2) {
        const std::string& option = arguments[at];
        const std::string& value = arguments[at + 1];
        if (option == "--from") {
            recipe.image = value;
        } else if (option == "--second") {
            recipe.secondImage = value;
        } else if (option == "--size") {
            const std::optional<std::uint32_t> sectors = SectorCount(value);
            if (!sectors) {
                return "--size needs a number of sectors";
            }
            recipe.sectors = *sectors;
        } else if (option == "--writer") {
            const std::optional<drive::EmulatedWriterFeatures> writer =
                drive::EmulatedWriterNamed(value);
            if (!writer) {
                return "unknown writer features " + value;
            }
            recipe.writer = *writer;
        } else {
            const std::optional<drive::EmulatedFault> fault = drive::EmulatedFaultNamed(value);
            if (!fault) {
                return "unknown fault " + value;
            }
            recipe.faults.push_back(*fault);
        }
    }
    return {};
}

std::string RecipeProblem(const Arguments& arguments, drive::EmulatedDiscRecipe& recipe) {
    if (std::string problem =
            OptionProblem(arguments, {}, {"--from", "--second", "--size", "--fault", "--writer"});
        !problem.empty()) {
        return problem;
    }
    // An odd count means an option lacks its value: FILE KIND --size gives three arguments and is
    // refused.
    if (arguments.size() < 2 || arguments[0].starts_with("-") || arguments[1].starts_with("-") ||
        arguments.size() % 2 != 0) {
        return "disc-new needs FILE and KIND, then options";
    }
    const std::optional<drive::EmulatedDiscKind> kind = drive::EmulatedDiscKindNamed(arguments[1]);
    if (!kind) {
        return "unknown disc kind " + arguments[1];
    }
    recipe.kind = *kind;
    if (std::string problem = ReadOptions(arguments, recipe); !problem.empty()) {
        return problem;
    }
    // These checks come after all the options are read, so --from may be given in any position.
    if (drive::NeedsImage(recipe.kind) && recipe.image.empty()) {
        return arguments[1] + " needs --from IMAGE";
    }
    if (drive::NeedsSecondImage(recipe.kind) && recipe.secondImage.empty()) {
        return arguments[1] + " needs --second IMAGE2";
    }
    return {};
}

}  // namespace

int DiscNewCommand(const Arguments& arguments) {
    drive::EmulatedDiscRecipe recipe;
    if (const std::string problem = RecipeProblem(arguments, recipe); !problem.empty()) {
        return ReportUsage(kDiscNewUsage, problem);
    }
    // A failure here is not a usage problem: its message goes to stderr with status 1.
    std::string error;
    if (!drive::MakeEmulatedDisc(arguments[0], recipe, error)) {
        std::fprintf(stderr, "neritiso-cli: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace nerit::cli
