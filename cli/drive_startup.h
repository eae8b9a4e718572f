// The drive layer's start-up as the command line does it: the layer made ready, no drive kept
// open until a command asks for the list.
#pragma once

namespace nerit::cli {

void StartDriveLayer();

}  // namespace nerit::cli
