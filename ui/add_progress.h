// An add from disk as the user sees it: a busy cursor at once and, once it takes a moment, a
// progress dialog naming the entry in hand with a count and Cancel. The add runs on the window's
// thread, where the tree is edited and its notices are heard; between entries it turns the event
// loop, so the window keeps painting and the dialog's Cancel can be pressed.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <cstdint>

#include "core/cancel_token.h"
#include "core/job.h"

class QWidget;

namespace nerit::ui {

class AddProgress {
  public:
    explicit AddProgress(QWidget* window);
    ~AddProgress();
    AddProgress(const AddProgress&) = delete;
    AddProgress& operator=(const AddProgress&) = delete;

    // What the add follows: its entries and the dialog's Cancel.
    const Job& Work() const { return job_; }
    // The dialog, once shown.
    QProgressDialog* Dialog() const { return dialog_; }

  private:
    void Entry(const JobProgress& progress);
    void ShowDialog();

    QWidget* window_;
    QPointer<QProgressDialog> dialog_;
    CancelToken cancel_;
    Job job_;
    QElapsedTimer sinceStart_;
    QElapsedTimer sinceTurn_;
    std::uint64_t entries_ = 0;
};

}  // namespace nerit::ui
