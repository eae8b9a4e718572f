/*
 * Collects a disk entry's properties as caption/text rows and shows them in a form of selectable
 * labels. DescribeDiskEntry fills every row at once, except a real folder's size, which gets a
 * placeholder. The dialog then starts a background thread that totals the folder and posts the
 * result to that row's label on the GUI thread.
 */
#include "ui/properties_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>

#include "platform/tree_copy.h"
#include "ui/format_with_commas.h"

namespace nerit::ui {

namespace {

QString DateText(const QDateTime& when) {
    // An invalid time, such as a creation time the file system does not record, reads "unknown".
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QStringLiteral("unknown");
}

// As ls -l writes them: "rwxr-x---".
QString PermissionText(QFileDevice::Permissions permissions) {
    // Order matters: owner, group, then other, each as r, w, x. Owner read+write with group read
    // gives "rw-r-----".
    const std::pair<QFileDevice::Permission, char> kBits[] = {
        {QFileDevice::ReadOwner, 'r'},  {QFileDevice::WriteOwner, 'w'},
        {QFileDevice::ExeOwner, 'x'},   {QFileDevice::ReadGroup, 'r'},
        {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
        {QFileDevice::ReadOther, 'r'},  {QFileDevice::WriteOther, 'w'},
        {QFileDevice::ExeOther, 'x'}};
    QString text;
    for (const auto& [bit, letter] : kBits) {
        text += permissions.testFlag(bit) ? QChar::fromLatin1(letter) : QChar('-');
    }
    return text;
}

// Shared with the constructor, which finds the size row by this caption.
const QString kSize = QStringLiteral("Size");

QString BytesText(std::uint64_t bytes) {
    return QString::fromStdString(FormatWithCommas(bytes)) + QStringLiteral(" bytes");
}

QString SizeText(const QFileInfo& info) {
    // A real folder gets a placeholder that CountFolder replaces later; a file, or a link even to
    // a folder, is sized at once.
    return info.isDir() && !info.isSymLink()
               ? QStringLiteral("Counting…")
               : BytesText(TreeBytes(info.absoluteFilePath().toStdString()));
}

}  // namespace

QList<std::pair<QString, QString>> DescribeDiskEntry(const QString& path) {
    const QFileInfo info(path);
    const QMimeDatabase types;
    return {
        {QStringLiteral("Path"), info.absoluteFilePath()},
        {QStringLiteral("Type"), types.mimeTypeForFile(info).comment()},
        {kSize, SizeText(info)},
        {QStringLiteral("Modified"), DateText(info.lastModified())},
        {QStringLiteral("Accessed"), DateText(info.lastRead())},
        {QStringLiteral("Created"), DateText(info.birthTime())},
        {QStringLiteral("Permissions"), PermissionText(info.permissions())},
        {QStringLiteral("Owner"), info.owner() + ':' + info.group()},
    };
}

PropertiesDialog::PropertiesDialog(const QString& path, QWidget* parent) : QDialog(parent) {
    const QString name = QFileInfo(path).fileName();
    // A path with no file-name part, such as "/", puts the whole path in the title.
    setWindowTitle((name.isEmpty() ? path : name) + QStringLiteral(" Properties"));
    auto* form = new QFormLayout(this);
    for (const auto& [caption, text] : DescribeDiskEntry(path)) {
        auto* value = new QLabel(text, this);
        value->setObjectName(caption);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption + ':', value);
        // The same test as SizeText, so the count starts for exactly the row that shows the
        // placeholder.
        if (caption == kSize && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
            CountFolder(path, *value);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so it closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// The label outlives the thread: the members go before the dialog's children.
void PropertiesDialog::CountFolder(const QString& path, QLabel& size) {
    // The thread captures a copy of the path and a guarded pointer to the label, not the dialog.
    // Assigning to a jthread stops and joins any thread it held before.
    counter_ = std::jthread([folder = path.toStdString(),
                             label = QPointer<QLabel>(&size)](const std::stop_token& stop) {
        const std::uint64_t bytes = TreeBytes(folder, stop);
        // A stopped count may be partial, so it is not shown.
        if (!stop.stop_requested()) {
            // Queued to the label's thread, so setText runs on the GUI thread rather than on the
            // worker.
            QMetaObject::invokeMethod(
                label, [label, bytes] { label->setText(BytesText(bytes)); }, Qt::QueuedConnection);
        }
    });
}

}  // namespace nerit::ui
