// The window's command "Burn CD with ISO ...": the burn dialog, shown modally and destroyed
// when it closes; also what "/cdburner" on the command line runs.
#pragma once

namespace nerit::ui {

class DocumentHost;

class BurnCommands {
  public:
    explicit BurnCommands(DocumentHost& host) : host_(host) {}

    void BurnCDfromISOClick();

  private:
    DocumentHost& host_;
};

}  // namespace nerit::ui
