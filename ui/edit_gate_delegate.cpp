#include "ui/edit_gate_delegate.h"

#include <utility>

namespace nerit::ui {

EditGateDelegate::EditGateDelegate(std::function<bool()> refused, QObject* parent)
    : QStyledItemDelegate(parent), refused_(std::move(refused)) {}

// A view whose delegate makes no editor leaves the item as it is.
QWidget* EditGateDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    if (refused_()) {
        return nullptr;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

}  // namespace nerit::ui
