/*
 * Runs the burn dialog modally on the stack, so closing it also destroys it.
 */
#include "ui/burn_commands.h"

#include "ui/document_host.h"
#include "ui/iso_burn_cd_form.h"

namespace nerit::ui {

void BurnCommands::BurnCDfromISOClick() {
    TISOBurnCDForm form(host_.Prompts(), host_.Window());
    form.exec();
}

}  // namespace nerit::ui
