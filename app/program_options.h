// The options neritiso answers in the terminal without opening a window: --help and --version.
#pragma once

#include <optional>

namespace nerit::app {

// The exit status after printing what the first argument asked for; none when the window is
// to open (no argument, or an image file to open).
std::optional<int> AnswerTerminalOption(int argc, const char* const* argv);

}  // namespace nerit::app
