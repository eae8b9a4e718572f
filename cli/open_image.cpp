#include "cli/open_image.h"

#include <cstdio>

#include "cli/cli_output.h"

namespace nerit::cli {

NeritISOControl& CommandDocument() {
    static NeritISOControl* const document = new NeritISOControl;
    return *document;
}

ResultCode OpenImage(NeritISOControl& document, const std::string& fileName) {
    const ResultCode result = document.Open(fileName);
    if (!Succeeded(result)) {
        return result;
    }
    for (const std::string& damage : document.LoadDiagnostics()) {
        std::fprintf(stderr, "neritiso-cli: left out %s\n", EscapeName(damage, false).c_str());
    }
    const std::size_t unlisted = document.DamagedEntries() - document.LoadDiagnostics().size();
    if (unlisted > 0) {
        std::fprintf(stderr, "neritiso-cli: left out %zu more damaged entries\n", unlisted);
    }
    return result;
}

}  // namespace nerit::cli
