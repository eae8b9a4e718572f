// Opening the image a command works on, with the damaged entries reported on stderr.
#pragma once

#include <string>

#include "core/nerit_iso_control.h"

namespace nerit::cli {

ResultCode OpenImage(NeritISOControl& document, const std::string& fileName);

}  // namespace nerit::cli
