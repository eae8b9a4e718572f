#include "ui/cd_image_commands.h"

#include "ui/cdrom_progress_form.h"
#include "ui/document_host.h"
#include "ui/make_from_cdrom_form.h"
#include "ui/user_prompts.h"

namespace nerit::ui {

void CdImageCommands::MakeISOfromCDROM1Click() {
    // The choice dialog lives until the read has ended: it keeps the drives open.
    TISOMakeFromCDRomForm choice(host_.Prompts(), host_.Window());
    if (choice.exec() != QDialog::Accepted) {
        return;
    }
    TISOCDRomProgressForm progress(choice, host_.Window());
    if (const std::optional<QString> error = progress.RunJob()) {
        host_.Prompts().ShowError(host_.Window(), *error);
    }
}

}  // namespace nerit::ui
