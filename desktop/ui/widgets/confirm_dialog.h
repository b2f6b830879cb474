#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace quorvia {

// Asks a question in a modal dialog over `parent`: a heading, one line, a button that keeps
// things as they are (also Escape) and one that confirms. True when confirmed; false when kept
// or when the dialog went with its parent (test your own QPointers after the wait).
QCoro::Task<bool> askToConfirm(QWidget* parent, QString title, QString text, QString keep, QString confirm);

} // namespace quorvia
