// An item delegate that opens no editor while its gate says so: the explorer tree's names are
// not edited while a drag from the window runs.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace nerit::ui {

class EditGateDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    EditGateDelegate(std::function<bool()> refused, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

  private:
    std::function<bool()> refused_;
};

}  // namespace nerit::ui
