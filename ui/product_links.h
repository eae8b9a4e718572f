// Where the About menu's links lead, and where the user guide is looked for.
#pragma once

#include <QString>
#include <QUrl>

namespace nerit::ui {

QUrl HomePageUrl();
QUrl SupportMailUrl();
// The guide installed beside the program, else the one in the source tree it was built from.
QString UserGuidePath();

}  // namespace nerit::ui
