// The image list view's model: the entries of one directory of the document, row i for child
// i, with the texts of the Name, Size, Type and Time columns made only when a view asks for
// a row, so a folder of any size shows at once. It follows the document's notices.
#pragma once

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <cstdint>
#include <span>

#include "ui/type_names.h"

namespace nerit {
class NeritISONodeObject;
class NeritISONodeTree;
}  // namespace nerit

namespace nerit::ui {

class DocumentSignals;

class ISOListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit ISOListModel(DocumentSignals& notices, QObject* parent = nullptr);

    // None shows nothing; the model holds no other reference into the document, and lets go of
    // the directory before it leaves the tree.
    void SetDirectory(NeritISONodeTree* directory);
    NeritISONodeTree* Directory() const { return directory_; }
    NeritISONodeObject* NodeAt(int row) const;
    TypeNames& Types() { return types_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // The change of the shown directory between a notice and its pair.
    enum class Change { kNone, kInsert, kRemove, kLayout };

    QVariant DisplayText(const NeritISONodeObject& entry, int column) const;
    QVariant Decoration(const NeritISONodeObject& entry) const;

    void ChildrenAboutToBeInserted(const NeritISONodeTree& folder, int first, int last);
    void ChildrenAboutToBeRemoved(const NeritISONodeTree& folder, int first, int last);
    void ChildrenAboutToBeReordered(const NeritISONodeTree& folder);
    void ChildrenReordered(const NeritISONodeTree& folder, std::span<const std::uint32_t> order);
    void NodeRenamed(const NeritISONodeObject& node);
    void ChangeDone();
    void AboutToReset();

    NeritISONodeTree* directory_ = nullptr;
    Change change_ = Change::kNone;
    QModelIndexList layoutBefore_;
    mutable TypeNames types_;
};

}  // namespace nerit::ui
