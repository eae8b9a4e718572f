// The mark over the row a drag would drop on: a see-through band in the highlight colour over
// one row of a view, which lets every click pass through it.
#pragma once

#include <QWidget>

namespace nerit::ui {

class DropHighlight : public QWidget {
    Q_OBJECT

  public:
    // viewport is the view's, the band lies over it.
    explicit DropHighlight(QWidget& viewport);

    void ShowOver(const QRect& row);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace nerit::ui
