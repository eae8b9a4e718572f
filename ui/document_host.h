// What the document commands need of the main window: the document it holds, adopting a new
// one, the error box and the Reopen submenu.
#pragma once

#include <memory>

#include "core/outcome.h"

class QWidget;

namespace nerit {
class NeritISOControl;
}

namespace nerit::ui {

class UserPrompts;

class DocumentHost {
  public:
    virtual ~DocumentHost() = default;

    virtual NeritISOControl& Document() const = 0;
    virtual void SetDocument(std::unique_ptr<NeritISOControl> document) = 0;
    virtual void ShowResultError(const Outcome& outcome) = 0;
    virtual void ReopenListChanged() = 0;
    virtual UserPrompts& Prompts() const = 0;
    virtual QWidget* Window() = 0;
};

}  // namespace nerit::ui
