// The label editor of the image views: what the user types is handed to the window's rename
// command once the editor has closed, instead of being written into the model.
#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace nerit::ui {

class LabelEditDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using Edited = std::function<void(const QPersistentModelIndex& index, const QString& text)>;

    LabelEditDelegate(Edited edited, QObject* parent = nullptr);

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  private:
    Edited edited_;
};

}  // namespace nerit::ui
