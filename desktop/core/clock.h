#pragma once

#include <QDateTime>

#include <functional>

namespace quorvia::clock {

// The current time, from the system unless a test set a source of its own.
QDateTime now();
// Makes `now` answer from `source`; an empty function restores the system's clock.
void setSource(std::function<QDateTime()> source);

} // namespace quorvia::clock
