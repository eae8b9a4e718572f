/*
 * Each position goes to the sink together with the range that SetRange last stored. Without a
 * sink, nothing is reported.
 */
#include "writer/convert_job.h"

namespace nerit {

void ConvertJob::SetRange(std::uint64_t range) {
    range_ = range;
    SetPosition(0);
}

void ConvertJob::SetPosition(std::uint64_t position) {
    if (progress_) {
        progress_(range_, position);
    }
}

}  // namespace nerit
