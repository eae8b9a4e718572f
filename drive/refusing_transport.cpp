/*
 * Refuses every command, leaving it untouched.
 */
#include "drive/refusing_transport.h"

namespace nerit::drive {

bool RefusingTransport::Execute(CDC_COMMAND& /*command*/) {
    return false;
}

}  // namespace nerit::drive
