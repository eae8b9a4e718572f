// The explorer pane's Properties: a small dialog with a file's or folder's path, size (a
// folder's is the total of the files in it), type, dates and permissions.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <utility>

namespace nerit::ui {

// The dialog's rows, caption and text, in order.
QList<std::pair<QString, QString>> DescribeDiskEntry(const QString& path);

class PropertiesDialog : public QDialog {
    Q_OBJECT

  public:
    explicit PropertiesDialog(const QString& path, QWidget* parent = nullptr);
};

}  // namespace nerit::ui
