#include "win32_watch.h"

#include "win32_files.h"

#include <windows.h>

namespace quorvia::win32 {

struct FolderWatch::State {
    HANDLE folder = INVALID_HANDLE_VALUE;
    HANDLE stop = nullptr;
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[64 * 1024];

    ~State() {
        for (HANDLE h : {stop, overlapped.hEvent}) {
            if (h) {
                CloseHandle(h);
            }
        }
        if (folder != INVALID_HANDLE_VALUE) {
            CloseHandle(folder);
        }
    }

    // Asks for the next changes; they are collected from this call on.
    bool request() {
        const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES
            | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
        ResetEvent(overlapped.hEvent);
        return ReadDirectoryChangesW(folder, buffer, sizeof buffer, TRUE, filter, nullptr, &overlapped, nullptr);
    }
};

FolderWatch::FolderWatch(const std::wstring& folder, Handlers handlers)
    : handlers_(std::move(handlers)), state_(std::make_unique<State>()) {
    state_->folder = CreateFileW(longPath(folder).c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    state_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state_->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The first request is made here, so that no change after the constructor is missed.
    if (state_->folder == INVALID_HANDLE_VALUE || !state_->stop || !state_->overlapped.hEvent || !state_->request()) {
        throw Failure("폴더 감시를 시작할 수 없습니다", folder, GetLastError());
    }
    reader_ = std::thread([this] { read(); });
}

FolderWatch::~FolderWatch() {
    SetEvent(state_->stop);
    reader_.join();
}

namespace {

void reportChanges(const char* buffer, const std::function<void(const std::wstring&)>& changed) {
    for (DWORD at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        changed(std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)));
        if (info->NextEntryOffset == 0) {
            break;
        }
        at += info->NextEntryOffset;
    }
}

} // namespace

// Until the stop event is set or the watch breaks.
void FolderWatch::read() {
    State& s = *state_;
    while (true) {
        HANDLE waits[2] = {s.overlapped.hEvent, s.stop};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            CancelIoEx(s.folder, &s.overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(s.folder, &s.overlapped, &ignored, TRUE); // the buffer is no longer written
            return;
        }
        DWORD got = 0;
        if (!GetOverlappedResult(s.folder, &s.overlapped, &got, FALSE)) {
            handlers_.failed();
            return;
        }
        if (got == 0) {
            handlers_.changed(std::wstring()); // the buffer overflowed: something changed somewhere
        } else {
            reportChanges(s.buffer, handlers_.changed);
        }
        if (!s.request()) {
            handlers_.failed();
            return;
        }
    }
}

} // namespace quorvia::win32
