#include "labels.h"

#include <QLabel>

namespace quorvia {

QLabel* makeLabel(const QString& text, QWidget* parent, const char* role) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (role) {
        l->setProperty("role", role);
    }
    return l;
}

} // namespace quorvia
