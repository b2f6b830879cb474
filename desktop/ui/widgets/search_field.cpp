#include "search_field.h"

#include <QInputMethodEvent>

namespace quorvia {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Text set or edited outside the input method ends its composition.
        if (!inInputMethodEvent_) {
            preedit_.clear();
        }
        announce();
    });
}

QString SearchField::shownText() const {
    if (preedit_.isEmpty()) {
        return text();
    }
    QString shown = text();
    shown.insert(qBound<qsizetype>(0, preeditAt_, shown.size()), preedit_);
    return shown;
}

void SearchField::inputMethodEvent(QInputMethodEvent* event) {
    inInputMethodEvent_ = true;
    QLineEdit::inputMethodEvent(event);
    inInputMethodEvent_ = false;
    // The composition sits at the cursor, after what was committed.
    preedit_ = event->preeditString();
    preeditAt_ = cursorPosition();
    announce();
}

void SearchField::announce() {
    // The commit of a composed syllable changes the text but not what is shown: one search, not two.
    if (inInputMethodEvent_) {
        return;
    }
    QString shown = shownText();
    if (shown != announced_) {
        announced_ = shown;
        Q_EMIT shownTextChanged(announced_);
    }
}

} // namespace quorvia
