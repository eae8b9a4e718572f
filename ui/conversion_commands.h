// The window's conversion commands: "ISO to BIN ...", "BIN to ISO ...", "Any format convert ..."
// (the convertor dialog, then the conversion in the progress dialog) and "Make boot image from
// floppy disk ..." (a file chooser, then the copy of the disk in the progress dialog). They
// work on files only, never on the open document; a failure is shown in the error box, a
// cancel is not.
#pragma once

#include <QString>

#include "core/job_task.h"

namespace nerit::ui {

class DocumentHost;
struct ConvertorSettings;

class ConversionCommands {
  public:
    explicit ConversionCommands(DocumentHost& host) : host_(host) {}

    void IsoToBin();
    void BinToIso();
    void AnyFormatToIso();
    // Reads the drive DefaultFloppyDevice() names.
    void MakeBootImageFromFloppy();

  private:
    using ConvertFunction = Outcome (*)(const std::string& source, const std::string& destination,
                                        const Job& job);

    void Convert(const ConvertorSettings& settings, ConvertFunction convert);
    void RunInProgressDialog(const QString& caption, JobTask::Worker worker);

    DocumentHost& host_;
};

}  // namespace nerit::ui
