#include "ui/label_edit_delegate.h"

#include <QLineEdit>
#include <QTimer>
#include <utility>

namespace nerit::ui {

LabelEditDelegate::LabelEditDelegate(Edited edited, QObject* parent)
    : QStyledItemDelegate(parent), edited_(std::move(edited)) {}

// The rename may ask the user something; were it asked while the editor is open, the editor
// losing its focus to the question would commit a second time. So it runs once the editor is
// gone, on the row the edit began on, wherever that row has moved meanwhile.
void LabelEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                     const QModelIndex& index) const {
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        return;
    }
    QTimer::singleShot(0, this, [this, row = QPersistentModelIndex(index), text = line->text()] {
        if (row.isValid()) {
            edited_(row, text);
        }
    });
}

}  // namespace nerit::ui
