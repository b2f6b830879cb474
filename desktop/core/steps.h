#pragma once

#include <functional>
#include <string_view>

// Named points between a check and the use it guards, where a test can run something (swap a
// folder for a link) at exactly that moment. Without a hook set, reaching a point does nothing.
namespace quorvia::steps {

using Hook = std::function<void(std::string_view step)>;

// Tests only; an empty hook removes it.
void setHook(Hook hook);
// Runs the hook, if any, on the calling thread.
void reached(std::string_view step);

} // namespace quorvia::steps
