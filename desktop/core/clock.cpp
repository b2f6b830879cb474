/*
 * Keeps one replaceable time function in a function-local static, built on first use, whichever
 * caller comes first.
 */
#include "clock.h"

namespace quorvia::clock {

namespace {
std::function<QDateTime()>& source() {
    static std::function<QDateTime()> current;
    return current;
}
} // namespace

QDateTime now() { return source() ? source()() : QDateTime::currentDateTime(); }

void setSource(std::function<QDateTime()> replacement) { source() = std::move(replacement); }

} // namespace quorvia::clock
