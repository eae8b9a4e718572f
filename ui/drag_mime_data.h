// The data of a drag out of the image views: the dragged entries as a file list
// (text/uri-list, which file managers take) and in the private format another NeritISO window
// takes, whose first entry is the workspace folder that holds them. The entries are extracted
// once, at the first request after the button went up over a target.
#pragma once

#include <QMimeData>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "ui/extract_commands.h"

namespace nerit::ui {

// The private format: a uri-list whose first entry is the workspace folder.
inline constexpr char kPrivateDragFormat[] = "application/x-nerit-iso-format";

// What the data needs of the window the drag started in; it may be gone by the time a
// target asks.
class DragOrigin : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // The dragged entries of the view into folder; the names of the entries asked for.
    virtual QStringList ExtractDragged(const QString& folder, SelectionView from) = 0;
    // The window removes folder when it goes.
    virtual void KeepUntilExit(const QString& folder) = 0;
};

class DragMimeData : public QMimeData {
    Q_OBJECT

  public:
    // buttonDown tells whether the drag's button is still held.
    DragMimeData(DragOrigin& origin, SelectionView from, std::function<bool()> buttonDown);
    ~DragMimeData() override;

    QStringList formats() const override;
    SelectionView From() const { return from_; }
    // The drag ended; one that no target took (Escape, or a refusing place) never extracts.
    void Finish(Qt::DropAction result);
    // The workspace folder once extracted, else empty.
    const QString& Folder() const { return state_.folder; }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    struct State {
        bool cancelled = false;
        bool extracted = false;
        bool handedOver = false;
        QString folder;
        QStringList names;
    };
    // Extracts at the first request after the button went up; false while nothing may be.
    bool Render() const;

    QPointer<DragOrigin> origin_;
    SelectionView from_;
    std::function<bool()> buttonDown_;
    // retrieveData is const to Qt, yet its first call extracts and hands the folder over.
    mutable State state_;
};

// The uri-list of urls, and back; Qt's own encoding, so file managers read it.
QByteArray UriListBytes(const QList<QUrl>& urls);
QList<QUrl> UrlsOfUriList(const QByteArray& bytes);

}  // namespace nerit::ui
