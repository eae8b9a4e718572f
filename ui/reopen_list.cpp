/*
 * Keeps the Reopen entries in memory and mirrors them to the settings: Load replaces the list with
 * what is stored, Add changes only the memory copy, and Save writes it back.
 */
#include "ui/reopen_list.h"

namespace nerit::ui {

namespace {

const QString kGroup = QStringLiteral("Reopen");

}  // namespace

void ReopenList::Load(QSettings& settings) {
    entries_.clear();
    settings.beginGroup(kGroup);
    for (int i = 0; i < kMaxEntries; ++i) {
        const QVariant value = settings.value(QString::number(i));
        // A gap ends the list, and any keys after it are ignored.
        if (!value.isValid()) {
            break;
        }
        entries_ << value.toString();
    }
    settings.endGroup();
}

void ReopenList::Save(QSettings& settings) const {
    settings.beginGroup(kGroup);
    for (int i = 0; i < kMaxEntries; ++i) {
        // All ten slots are cleared first, so a shorter list leaves no stale keys behind.
        settings.remove(QString::number(i));
    }
    for (int i = 0; i < entries_.size(); ++i) {
        settings.setValue(QString::number(i), entries_[i]);
    }
    settings.endGroup();
    settings.sync();
}

void ReopenList::Add(const QString& fileName) {
    if (entries_.size() >= kMaxEntries) {
        // An eleventh name drops entry 0, and the rest move down one place.
        entries_.removeFirst();
    }
    entries_ << fileName;
}

}  // namespace nerit::ui
