/*
 * Declares a fixed-size spinner that needs no start or stop call, since showing and hiding it
 * control its timer.
 */
#pragma once

#include <QTimer>
#include <QWidget>

namespace quorvia {

// An indeterminate circular progress indicator.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr, int diameter = 40);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer timer_;
    // In degrees, kept from 0 to 359.
    int angle_ = 0;
    int diameter_;
};

} // namespace quorvia
