// The window's command "Make ISO from CDROM": the choice of drive, output and option, then the
// read in the progress dialog. A failure or a cancel is shown in the error box; a made file is
// not opened.
#pragma once

namespace nerit::ui {

class DocumentHost;

class CdImageCommands {
  public:
    explicit CdImageCommands(DocumentHost& host) : host_(host) {}

    void MakeISOfromCDROM1Click();

  private:
    DocumentHost& host_;
};

}  // namespace nerit::ui
