/*
 * Wraps the file-system model one to one and replaces the size text of files with a size read from
 * the disk at each request. A one-second timer announces the shown folder's size cells as changed,
 * so the views ask again and repaint.
 */
#include "ui/fresh_file_sizes.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QTimer>

namespace nerit::ui {

namespace {

constexpr int kSizeColumn = 1;  // QFileSystemModel's
constexpr std::chrono::milliseconds kRepaintEvery{1000};

}  // namespace

FreshFileSizes::FreshFileSizes(QObject* parent)
    : QIdentityProxyModel(parent), timer_(new QTimer(this)) {
    timer_->setInterval(kRepaintEvery);
    connect(timer_, &QTimer::timeout, this, &FreshFileSizes::RepaintSizes);
    timer_->start();
}

void FreshFileSizes::SetShownFolder(const QModelIndex& folder) {
    shown_ = folder;
}

// In the model's own words for a size, as the other rows have it.
QVariant FreshFileSizes::data(const QModelIndex& index, int role) const {
    if (role == Qt::DisplayRole && index.column() == kSizeColumn) {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        const QModelIndex source = mapToSource(index);
        // Folders, and files that no longer exist, keep the source model's text.
        if (files != nullptr && !files->isDir(source)) {
            const QFileInfo info(files->filePath(source));
            if (info.exists()) {
                return QLocale::system().formattedDataSize(info.size());
            }
        }
    }
    return QIdentityProxyModel::data(index, role);
}

void FreshFileSizes::RepaintSizes() {
    const int rows = rowCount(shown_);
    // With no shown folder, or an empty one, the timer ticks without effect.
    if (shown_.isValid() && rows > 0) {
        emit dataChanged(index(0, kSizeColumn, shown_), index(rows - 1, kSizeColumn, shown_),
                         {Qt::DisplayRole});
    }
}

}  // namespace nerit::ui
