// The commands of neritiso-cli. Each takes its arguments (after the command's name) and
// returns the process's exit status.
#pragma once

#include <string>
#include <vector>

namespace nerit::cli {

using Arguments = std::vector<std::string>;

// Exit status of a command line that cannot be understood.
inline constexpr int kUsageError = 64;

int InfoCommand(const Arguments& arguments);
int ListCommand(const Arguments& arguments);
int ExtractCommand(const Arguments& arguments);
int BootSaveCommand(const Arguments& arguments);
int SizeCommand(const Arguments& arguments);
int EditCommand(const Arguments& arguments);
int NewCommand(const Arguments& arguments);
int IsoToBinCommand(const Arguments& arguments);
int BinToIsoCommand(const Arguments& arguments);
int AnyToIsoCommand(const Arguments& arguments);
int FloppyCommand(const Arguments& arguments);
int DiscNewCommand(const Arguments& arguments);
int DrivesCommand(const Arguments& arguments);
int ReadCdCommand(const Arguments& arguments);
int BurnCommand(const Arguments& arguments);
int BlankCommand(const Arguments& arguments);

}  // namespace nerit::cli
