/*
 * Maps each conversion command to dialog settings and a converter function, then runs the work in
 * a progress dialog. The three image conversions go through Convert, which asks for source and
 * output names in the convertor dialog. Only if that dialog is accepted does it capture the paths
 * as strings for the worker. The floppy command instead asks for a save path directly.
 * RunInProgressDialog shows the outcome in the error box only when it failed without being
 * cancelled.
 */
#include "ui/conversion_commands.h"

#include "ui/convert_progress_form.h"
#include "ui/convertor_form.h"
#include "ui/document_host.h"
#include "ui/file_filters.h"
#include "writer/conversion_to_iso.h"
#include "writer/floppy_device.h"
#include "writer/floppy_reader.h"
#include "writer/iso_to_bin.h"

namespace nerit::ui {

namespace {

FileChoice IsoChoice(const QString& title) {
    return {title, QStringLiteral("iso"), FilterList({IsoFilesFilter(), AllFilesFilter()})};
}

FileChoice BinChoice(const QString& title) {
    return {title, QStringLiteral("bin"), FilterList({BinFilesFilter(), AllFilesFilter()})};
}

const QString kSourceTitle = QStringLiteral("Choose source file");
const QString kOutputTitle = QStringLiteral("Choose output file");

}  // namespace

void ConversionCommands::IsoToBin() {
    Convert(
        {QStringLiteral("ISO to BIN Convertor"), IsoChoice(kSourceTitle), BinChoice(kOutputTitle)},
        ConvertIsoToBin);
}

void ConversionCommands::BinToIso() {
    Convert(
        {QStringLiteral("BIN to ISO Convertor"), BinChoice(kSourceTitle), IsoChoice(kOutputTitle)},
        ConvertBinToIso);
}

void ConversionCommands::AnyFormatToIso() {
    Convert({QStringLiteral("Any format to ISO Convertor"),
             {kSourceTitle, QString(), FilterList({ConvertibleImagesFilter(), AllFilesFilter()})},
             IsoChoice(kOutputTitle)},
            ConvertAnyToIso);
}

void ConversionCommands::MakeBootImageFromFloppy() {
    // The final true, unlike the convertor dialog's false, has the chooser confirm before
    // replacing an existing file.
    const std::optional<QString> output =
        host_.Prompts().ChooseFileToSave(host_.Window(),
                                         {QStringLiteral("Save Boot Image"), QString(),
                                          FilterList({BootImageFilter(), AllFilesFilter()})},
                                         true);
    // A cancelled chooser ends the command before any progress dialog appears.
    if (!output) {
        return;
    }
    // The device and path are captured by value, so the worker owns its own copies independent of
    // this frame.
    RunInProgressDialog(QStringLiteral("Make boot image file from disk ..."),
                        [device = DefaultFloppyDevice(), path = output->toStdString()](
                            const Job& job) { return ReadFloppyNt(device, path, job); });
}

void ConversionCommands::Convert(const ConvertorSettings& settings, ConvertFunction convert) {
    TISOConvertorForm names(settings, host_.Prompts(), host_.Window());
    if (names.exec() != QDialog::Accepted) {
        return;
    }
    // Paths become std::string before the worker starts, so the worker never touches the dialog's
    // widgets.
    RunInProgressDialog(QStringLiteral("Convert ..."),
                        [convert, source = names.SourcePath().toStdString(),
                         output = names.OutputPath().toStdString()](const Job& job) {
                            return convert(source, output, job);
                        });
}

void ConversionCommands::RunInProgressDialog(const QString& caption, JobTask::Worker worker) {
    TISOConvertProgressForm progress(host_.Window());
    progress.setWindowTitle(caption);
    const Outcome outcome = progress.Run(std::move(worker));
    // A cancel is an expected end, so only a real failure reaches the error box.
    if (!outcome.Ok() && !outcome.Cancelled()) {
        host_.ShowResultError(outcome);
    }
}

}  // namespace nerit::ui
