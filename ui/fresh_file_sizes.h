// The explorer's list over the file-system model, with each file's size read from the disk
// when a view asks for it: the model keeps the size it found when it listed the folder, which
// a file still being written has long outgrown. The shown folder's sizes are asked for again
// every second, which repaints only the rows in sight.
#pragma once

#include <QIdentityProxyModel>
#include <QPersistentModelIndex>

class QTimer;

namespace nerit::ui {

class FreshFileSizes : public QIdentityProxyModel {
    Q_OBJECT

  public:
    explicit FreshFileSizes(QObject* parent = nullptr);

    // The folder whose rows the views show (an index of this model).
    void SetShownFolder(const QModelIndex& folder);
    QVariant data(const QModelIndex& index, int role) const override;

  private:
    void RepaintSizes();

    QPersistentModelIndex shown_;
    QTimer* timer_;
};

}  // namespace nerit::ui
