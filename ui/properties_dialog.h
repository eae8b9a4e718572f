// The explorer pane's Properties: a small dialog with a file's or folder's path, size (a
// folder's is the total of the files in it, counted in the background), type, dates and
// permissions.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <thread>
#include <utility>

class QLabel;

namespace nerit::ui {

// The dialog's rows, caption and text, in order; a folder's size is still to be counted.
QList<std::pair<QString, QString>> DescribeDiskEntry(const QString& path);

class PropertiesDialog : public QDialog {
    Q_OBJECT

  public:
    // Each row's value is a label named after its caption.
    explicit PropertiesDialog(const QString& path, QWidget* parent = nullptr);

  private:
    void CountFolder(const QString& path, QLabel& size);

    // A large folder takes a while to add up: the window stays usable, and the count stops
    // when the dialog goes.
    std::jthread counter_;
};

}  // namespace nerit::ui
