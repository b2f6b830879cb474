#include "steps.h"

#include <atomic>
#include <mutex>

namespace quorvia::steps {

namespace {

std::atomic<bool> hooked{false};
std::mutex guard;
Hook& current() {
    static Hook hook;
    return hook;
}

} // namespace

void setHook(Hook hook) {
    const std::lock_guard<std::mutex> lock(guard);
    hooked = static_cast<bool>(hook);
    current() = std::move(hook);
}

void reached(std::string_view step) {
    if (!hooked.load(std::memory_order_relaxed)) {
        return;
    }
    Hook hook;
    {
        const std::lock_guard<std::mutex> lock(guard);
        hook = current();
    }
    if (hook) {
        hook(step);
    }
}

} // namespace quorvia::steps
