// The pictures the program draws for itself: its icon (a disc), the burn command's (the disc
// with a red recording mark) and the boot indicator's two pictures, made in code so that no image
// files need to be found at run time.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace nerit::ui {

QIcon ProgramIcon();
QIcon BurnIcon();
// 94 x 22: picture 1 for a bootable image, picture 0 for one without a boot record.
QPixmap BootIndicatorPicture(bool bootable);

}  // namespace nerit::ui
