// The icon theme the window's views take file and folder icons from. A desktop without a
// theme of its own (a bare X session, a window manager alone) gets Adwaita, which
// scripts/setup.sh installs, so the explorer and the image list still show file icons.
#pragma once

namespace nerit::ui {

// Looks for themes in the system's icon folders too, sets Adwaita as the theme when the
// desktop named none, and as the fallback in any case.
void UseIconThemeFallback();

}  // namespace nerit::ui
