#include "ui/cdrom_progress_form.h"

#include <memory>

#include "drive/cd_image_jobs.h"
#include "ui/make_from_cdrom_form.h"

namespace nerit::ui {

TISOCDRomProgressForm::TISOCDRomProgressForm(const TISOMakeFromCDRomForm& from, QWidget* parent)
    : JobProgressDialog(parent), from_(from) {
    setObjectName(QStringLiteral("TISOCDRomProgressForm"));
    setWindowTitle(QStringLiteral("Import ISO from CDROM ...."));
}

std::optional<QString> TISOCDRomProgressForm::RunJob() {
    const auto read = from_.MakeCdImage() ? drive::MakeImageThread : drive::ExportBootThread;
    // The worker holds the drive's handle itself, and leaves the reader's result where this
    // thread finds it once the job has ended.
    auto result = std::make_shared<drive::CdImageResult>();
    const Outcome outcome =
        Run([read, result, handle = from_.SelectedDrive()->handle,
             output = from_.OutputPath().toStdString()](const Job& job) -> Outcome {
            *result = read(*handle, output, job);
            if (result->Ok()) {
                return ResultCode::kSuccess;
            }
            return result->cancelled ? ResultCode::kCancelled : ResultCode::kFailed;
        });
    if (outcome.Ok()) {
        return std::nullopt;
    }
    // An exception out of the reader leaves its result untouched and its cause in the outcome.
    const std::string& cause = result->cause.empty() ? outcome.cause : result->cause;
    QString text =
        QString::fromStdString(drive::CdImageMessage(static_cast<std::uint32_t>(result->code)));
    if (!cause.empty()) {
        text += QStringLiteral("\n") + QString::fromStdString(cause);
    }
    return text;
}

}  // namespace nerit::ui
