/*
 * Builds the cause texts that outcomes carry, and an outcome whose cause stands in for its code's
 * message.
 */
#include "core/outcome.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/disk_entry.h"

namespace nerit {

Outcome WithOwnMessage(ResultCode code, std::string message) {
    Outcome outcome(code, std::move(message));
    outcome.causeReplacesMessage = true;
    return outcome;
}

std::string PathCause(std::string_view action, const std::string& path, int error) {
    std::string text(action);
    text += ' ';
    text += path;
    text += ": ";
    // A path that is a folder, pipe or other special entry is described by its kind, which says
    // more than the errno text would.
    if (const EntryKind kind = KindOfPath(path); IsSpecialFile(kind)) {
        text += "it is ";
        text += EntryKindText(kind);
    } else {
        text += std::strerror(error);
    }
    return text;
}

std::string ExceptionCause(const std::exception& error) {
    // bad_alloc gets fixed words because its what() text varies from one standard library to
    // another.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return "Out of memory";
    }
    return std::string("Unexpected failure: ") + error.what();
}

}  // namespace nerit
