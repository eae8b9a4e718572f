// The image list view's model: the entries of one directory of the document, row i for child
// i, with the texts of the Name, Size, Type and Time columns made only when a view asks for
// a row, so a folder of any size shows at once.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "ui/type_names.h"

namespace nerit {
class NeritISONodeObject;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::ui {

class ISOListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit ISOListModel(QObject* parent = nullptr);

    // None shows nothing; the model holds no other reference into the document.
    void SetDirectory(NeritISONodeTree* directory);
    NeritISONodeTree* Directory() const { return directory_; }
    NeritISONodeObject* NodeAt(int row) const;
    // After the directory's children changed order or content.
    void Refresh();
    TypeNames& Types() { return types_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QVariant DisplayText(const NeritISONodeObject& entry, int column) const;
    QVariant Decoration(const NeritISONodeObject& entry) const;

    NeritISONodeTree* directory_ = nullptr;
    QIcon folderIcon_;
    mutable TypeNames types_;
};

}  // namespace nerit::ui
