// What the desktop calls a file by its name: a type name and an icon from the MIME database
// and the icon theme, asked once per kind of name and then remembered, since a folder of the
// image may hold a hundred thousand entries.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>
#include <string_view>

namespace nerit::ui {

struct TypeInfo {
    QString name;  // empty when the desktop knows nothing of it
    QIcon icon;    // null when it has none
};

class TypeNames {
  public:
    const TypeInfo& ForFileName(std::string_view name);

  private:
    QMimeDatabase database_;
    QHash<QString, TypeInfo> known_;
};

}  // namespace nerit::ui
