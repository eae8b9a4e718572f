// The image files the window remembers for its Reopen submenu: at most ten, oldest first,
// kept between runs in the settings group "Reopen" under the keys "0" to "9".
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace nerit::ui {

class ReopenList {
  public:
    static constexpr int kMaxEntries = 10;

    // Reads "0", "1", ... and stops at the first key that is missing.
    void Load(QSettings& settings);
    // Rewrites the keys from "0" without gaps.
    void Save(QSettings& settings) const;
    // Appends; a full list drops its oldest entry first. A name already listed is added again.
    void Add(const QString& fileName);

    const QStringList& Entries() const { return entries_; }

  private:
    QStringList entries_;
};

}  // namespace nerit::ui
