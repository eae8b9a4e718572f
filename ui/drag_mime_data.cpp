/*
 * Produces a drag's data only when a target asks for it. formats offers the uri-list and the
 * private format. The first retrieveData for either one, once the button is up and the drag was
 * not cancelled, has Render make a workspace folder and ask the origin to extract the entries into
 * it. The folder then belongs to whoever it was handed over to; if it was never handed over, the
 * destructor removes it.
 */
#include "ui/drag_mime_data.h"

#include <QUrl>
#include <utility>

#include "writer/workspace_folder.h"

namespace nerit::ui {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

}  // namespace

// A throwaway QMimeData does the encoding, so the bytes are Qt's own uri-list form.
QByteArray UriListBytes(const QList<QUrl>& urls) {
    QMimeData encoder;
    encoder.setUrls(urls);
    return encoder.data(kUriList);
}

QList<QUrl> UrlsOfUriList(const QByteArray& bytes) {
    QMimeData decoder;
    decoder.setData(kUriList, bytes);
    return decoder.urls();
}

DragMimeData::DragMimeData(DragOrigin& origin, SelectionView from, std::function<bool()> buttonDown)
    : origin_(&origin), from_(from), buttonDown_(std::move(buttonDown)) {}

DragMimeData::~DragMimeData() {
    // Only a folder that was made and handed to no one is removed here.
    if (state_.extracted && !state_.folder.isEmpty() && !state_.handedOver) {
        RemoveFolderTree(state_.folder.toStdString());
    }
}

QStringList DragMimeData::formats() const {
    return {kUriList, QString::fromLatin1(kPrivateDragFormat)};
}

void DragMimeData::Finish(Qt::DropAction result) {
    if (result == Qt::IgnoreAction) {
        state_.cancelled = true;
    }
}

bool DragMimeData::Render() const {
    if (state_.extracted) {
        return true;
    }
    // While the button is held, a target under the pointer may be asking as it passes over;
    // nothing is extracted until release. If the origin window has gone, the QPointer is null and
    // nothing is extracted.
    if (state_.cancelled || origin_ == nullptr || buttonDown_()) {
        return false;
    }
    const WorkspaceFolder made = MakeWorkspaceFolder();
    if (made.path.empty()) {
        // extracted stays false, so a later request tries again.
        return false;
    }
    state_.folder = QString::fromStdString(made.path);
    state_.extracted = true;
    // A failed extraction has shown its message; the list still names what was asked for.
    state_.names = origin_->ExtractDragged(state_.folder, from_);
    return true;
}

QVariant DragMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    const bool privateFormat = mimeType == QLatin1String(kPrivateDragFormat);
    if ((mimeType != kUriList && !privateFormat) || !Render()) {
        return {};
    }
    QList<QUrl> urls;
    if (privateFormat) {
        // The receiving window removes the folder when it goes.
        urls << QUrl::fromLocalFile(state_.folder);
        state_.handedOver = true;
    } else if (!state_.handedOver && origin_ != nullptr) {
        origin_->KeepUntilExit(state_.folder);
        state_.handedOver = true;
    }
    for (const QString& name : state_.names) {
        urls << QUrl::fromLocalFile(state_.folder + '/' + name);
    }
    // A byte-array request gets the encoded uri-list; any other type gets the urls as a
    // QVariantList.
    if (type.id() == QMetaType::QByteArray) {
        return UriListBytes(urls);
    }
    QVariantList list;
    for (const QUrl& url : urls) {
        list << url;
    }
    return list;
}

}  // namespace nerit::ui
