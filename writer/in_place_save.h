// Rewriting the document's own image file (the work of Save): the new tree goes only where
// the image as opened has nothing, the descriptors last, so that until they are written the
// file still holds the old image whole, and a failure leaves it so.
#pragma once

#include "core/job.h"

namespace nerit {

class NeritISOControl;

// The job's cancel is read until the descriptors are written: a cancel before that leaves the
// old image as it was (kCancelled). The document itself is not changed.
Outcome SaveInPlace(NeritISOControl& document, const Job& job);

}  // namespace nerit
