// A 10 ms timer of the event loop and the longest wait between its ticks: how long the window
// would have kept a user waiting while something ran.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

class TimerGaps {
  public:
    TimerGaps() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            ++ticks_;
        });
        clock_.start();
        timer_.start();
    }
    TimerGaps(const TimerGaps&) = delete;
    TimerGaps& operator=(const TimerGaps&) = delete;

    qint64 ElapsedNs() const { return clock_.nsecsElapsed(); }
    // The wait since the last tick counts too: the work may have ended in the middle of one.
    double LongestMs() const {
        return static_cast<double>(std::max(longest_, clock_.nsecsElapsed() - last_)) / 1e6;
    }
    int Ticks() const { return ticks_; }

  private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    int ticks_ = 0;
};
