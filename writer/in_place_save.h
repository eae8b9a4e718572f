// Rewriting the document's own image file (the work of Save): the new tree goes only where
// the image as opened has nothing, the descriptors last, so that until they are written the
// file still holds the old image whole, and a failure leaves it so.
#pragma once

#include "core/result_code.h"
#include "writer/save_progress.h"

namespace nerit {

class NeritISOControl;

ResultCode SaveInPlace(NeritISOControl& document, const SaveProgressCallback& progress);

}  // namespace nerit
