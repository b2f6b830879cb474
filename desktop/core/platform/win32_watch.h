#pragma once

// Change notification for a folder and everything beneath it (ReadDirectoryChangesW), in plain
// C++ and Win32 so that it runs with its tests under Wine.

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace quorvia::win32 {

class FolderWatch {
public:
    struct Handlers {
        // A path below the folder that changed; empty when changes were lost (anything may have changed).
        std::function<void(const std::wstring& relative)> changed;
        // The watch broke; nothing further comes.
        std::function<void()> failed;
    };
    // Watches from the moment it returns; throws Failure when the folder can't be watched. The
    // handlers run on a thread of the watch's own, and never after the destructor has returned.
    FolderWatch(const std::wstring& folder, Handlers handlers);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

private:
    struct State;
    void read();

    Handlers handlers_;
    std::unique_ptr<State> state_;
    std::thread reader_;
};

} // namespace quorvia::win32
