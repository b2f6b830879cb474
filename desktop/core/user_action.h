#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace quorvia {

// Awaits one action that the user started from a screen. Whatever it raises reaches `show` as
// `prefix` followed by the error's display form, unless the screen is gone by then; nothing is
// lost in a task that nobody awaits. Never raises itself.
QCoro::Task<void> reportFailure(QPointer<QObject> screen, QString prefix, QCoro::Task<void> action,
                                std::function<void(const QString&)> show);

} // namespace quorvia
