// The file dialogs' name filters, each built once here in Qt's form "Description (*.a *.b)",
// and joined with ";;" where a dialog offers several.
#pragma once

#include <QString>

namespace nerit::ui {

// Every image the window opens: .iso, .bin, .nrg, .cif, .vcd, .fcd and .mdf.
QString ImageFilesFilter();
// The burn dialog's image chooser: every image kind, then all files.
QString BurnImageFilter();
// Plain images (the ISO that saves and conversions write).
QString IsoFilesFilter();
// Raw-sector images.
QString BinFilesFilter();
// The images a conversion to ISO reads besides plain ones.
QString ConvertibleImagesFilter();
// Floppy boot image files.
QString BootImageFilter();
QString AllFilesFilter();

// The filters one dialog offers, the first chosen at start.
QString FilterList(std::initializer_list<QString> filters);

}  // namespace nerit::ui
