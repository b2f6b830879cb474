#include "user_action.h"

#include "errors.h"

namespace quorvia {

QCoro::Task<void> reportFailure(QPointer<QObject> screen, QString prefix, QCoro::Task<void> action,
                                std::function<void(const QString&)> show) {
    QString text;
    try {
        co_await std::move(action);
        co_return;
    } catch (const std::exception& error) {
        text = prefix + displayForm(error);
    } catch (...) {
        text = prefix + displayForm(std::current_exception());
    }
    if (screen) {
        show(text);
    }
}

} // namespace quorvia
