#pragma once

#include <QObject>

namespace quorvia {

// Enter presses the focused button, as Space does, in every window of the application. Qt leaves
// Enter to a dialog's default button, and our buttons are never default: Enter in a text field must
// not press one.
class ButtonKeys : public QObject {
public:
    explicit ButtonKeys(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quorvia
