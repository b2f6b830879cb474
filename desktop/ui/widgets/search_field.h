#pragma once

#include <QLineEdit>

namespace quorvia {

// A search box that searches what it shows: the text with the syllable an input method is still
// composing. `textChanged` leaves that syllable out, so a Korean search listening to it lags one
// syllable behind the keys.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    // The text as shown, the composing syllable included.
    QString shownText() const;

Q_SIGNALS:
    // With every key, composing ones too; not when only the composition's form changes.
    void shownTextChanged(const QString& text);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void announce();

    QString preedit_;
    qsizetype preeditAt_ = 0;
    bool inInputMethodEvent_ = false;
    QString announced_;
};

} // namespace quorvia
