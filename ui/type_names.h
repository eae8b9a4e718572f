// What the desktop calls an entry: a type name and an icon from the MIME database and the icon
// theme, by its kind (folder, link, device, FIFO, socket) or else its name, asked once per kind
// of name and then remembered, since a folder of the image may hold a hundred thousand entries.
#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <QString>
#include <string_view>

namespace nerit {
class NeritISONodeObject;
}

namespace nerit::ui {

struct TypeInfo {
    QString name;  // empty when the desktop knows nothing of it
    QIcon icon;    // null when it has none
};

class TypeNames {
  public:
    TypeNames();
    const TypeInfo& ForEntry(const NeritISONodeObject& entry);

  private:
    const TypeInfo& ForFileName(std::string_view name);

    QMimeDatabase database_;
    TypeInfo directory_;
    QHash<QString, TypeInfo> known_;          // by the part of a file's name that types it
    QHash<std::uint32_t, TypeInfo> special_;  // links, devices, FIFOs, sockets: by kind
};

}  // namespace nerit::ui
