// The Windows file layer, run under Wine: the cases shared with the POSIX side, and the
// Windows-only decisions (reparse tags, long paths, read-only sources, the watch's end).
#include "check.h"
#include "platform_cases.h"
#include "win32_files.h"
#include "win32_watch.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

using namespace quorvia;

namespace {

std::wstring Wide(const char* relative) {
    std::wstring out;
    for (const char* c = relative; *c; ++c) {
        out += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    }
    return out;
}

void RemoveTree(const std::wstring& folder) {
    for (const win32::Entry& entry : win32::list(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        if (entry.kind == win32::Kind::Folder) {
            RemoveTree(path);
        } else {
            SetFileAttributesW(win32::longPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            win32::remove(path);
        }
    }
    RemoveDirectoryW(win32::longPath(folder).c_str());
}

// A new, empty folder in the temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // A name of its own: one left by an earlier run that crashed is never reused.
        for (unsigned attempt = GetTickCount();; ++attempt) {
            path_ = std::wstring(temp) + L"quorvia-test-" + std::to_wstring(attempt);
            if (CreateDirectoryW(path_.c_str(), nullptr)) {
                break;
            }
        }
    }
    ~TempFolder() { RemoveTree(path_); }
    std::wstring operator/(const char* relative) const { return path_ + L"\\" + Wide(relative); }
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

void Write(const std::wstring& path, const std::string& content) {
    CHECK(win32::writeNew(path, content.data(), content.size()));
}

std::string Read(const std::wstring& path) {
    HANDLE h = CreateFileW(win32::longPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (h != INVALID_HANDLE_VALUE && ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        content.append(buffer, got);
    }
    CloseHandle(h);
    return content;
}

win32::Kind Expected(cases::Kind kind) {
    switch (kind) {
    case cases::Kind::File: return win32::Kind::File;
    case cases::Kind::Folder: return win32::Kind::Folder;
    case cases::Kind::None: break;
    }
    return win32::Kind::None;
}

void TestLookups() {
    TempFolder folder;
    win32::createFolders(folder / "dir/sub");
    Write(folder / "dir/file.txt", "x");
    for (const cases::Lookup& lookup : cases::lookups) {
        std::printf("  %s\n", lookup.row);
        CHECK_EQ(win32::entryKind(folder / lookup.asked), Expected(lookup.windows));
        CHECK_EQ(win32::isFile(folder / lookup.asked), lookup.windows == cases::Kind::File);
        CHECK_EQ(win32::isFolder(folder / lookup.asked), lookup.windows == cases::Kind::Folder);
    }
}

void TestFinalPaths() {
    TempFolder folder;
    win32::createFolders(folder / "dir/sub");
    Write(folder / "dir/file.txt", "x");
    const std::wstring base = win32::finalPath(folder.path());
    for (const cases::Final& final : cases::finals) {
        std::printf("  %s\n", final.row);
        if (!final.windows) {
            bool failed = false;
            try {
                win32::finalPath(folder / final.asked);
            } catch (const win32::Failure&) {
                failed = true;
            }
            CHECK(failed);
            continue;
        }
        CHECK_EQ(win32::finalPath(folder / final.asked), base + L"\\" + Wide(final.windows));
    }
}

// Runs the call; false when it refused.
bool Attempt(cases::Call call, const std::wstring& source, const std::wstring& target) {
    try {
        switch (call) {
        case cases::Call::WriteNew:
            return win32::writeNew(target, cases::newContent, sizeof cases::newContent - 1);
        case cases::Call::CopyNew: win32::copyToNew(source, target); return true;
        case cases::Call::MoveNoReplace: win32::moveNoReplace(source, target); return true;
        }
    } catch (const win32::Failure&) {
    }
    return false;
}

std::set<std::wstring> Names(const std::wstring& folder) {
    std::set<std::wstring> names;
    for (const win32::Entry& entry : win32::list(folder)) {
        names.insert(entry.name);
    }
    return names;
}

void TestNoOverwrite() {
    for (const cases::NoOverwrite& attempt : cases::noOverwrites) {
        std::printf("  %s\n", attempt.row);
        TempFolder folder;
        const std::wstring source = folder / "source.txt";
        const std::wstring target = folder / "target";
        if (attempt.call != cases::Call::WriteNew) {
            Write(source, cases::newContent);
        }
        if (attempt.occupant == cases::Occupant::File) {
            Write(target, cases::oldContent);
        } else if (attempt.occupant == cases::Occupant::Folder) {
            win32::createFolder(target);
        }
        const std::set<std::wstring> before = Names(folder.path());
        const bool done = Attempt(attempt.call, source, target);
        CHECK_EQ(done, attempt.occupant == cases::Occupant::Nothing);
        if (done) {
            CHECK_EQ(Read(target), std::string(cases::newContent));
            CHECK_EQ(win32::entryKind(source), attempt.call == cases::Call::CopyNew ? win32::Kind::File : win32::Kind::None);
            continue;
        }
        // Refused: everything as it was, and no debris beside it.
        CHECK(Names(folder.path()) == before);
        if (attempt.occupant == cases::Occupant::File) {
            CHECK_EQ(Read(target), std::string(cases::oldContent));
        } else {
            CHECK_EQ(win32::entryKind(target), win32::Kind::Folder);
        }
    }
}

// Collects what a watch reports.
struct Reports {
    std::mutex lock;
    std::set<std::wstring> names;

    bool waitFor(const std::set<std::wstring>& wanted) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard guard(lock);
                if (std::includes(names.begin(), names.end(), wanted.begin(), wanted.end())) {
                    return true;
                }
            }
            Sleep(20);
        }
        return false;
    }
};

void Change(cases::Change change, const TempFolder& folder) {
    switch (change) {
    case cases::Change::CreateFile: Write(folder / "new.txt", "x"); break;
    case cases::Change::ModifyFile: win32::replaceContent(folder / "old.txt", folder / ".old.txt-1-0000000000000001.tmp", "changed", 7); break;
    case cases::Change::DeleteFile: win32::remove(folder / "old.txt"); break;
    case cases::Change::MoveFile: win32::moveNoReplace(folder / "old.txt", folder / "moved.txt"); break;
    case cases::Change::CreateFolder: win32::createFolder(folder / "folder"); break;
    }
}

void TestNotifications() {
    for (const cases::Notification& notification : cases::notifications) {
        std::printf("  %s\n", notification.row);
        TempFolder folder;
        Write(folder / "old.txt", "old");
        Reports reports;
        win32::FolderWatch watch(folder.path(), {[&](const std::wstring& name) {
                                                     std::lock_guard guard(reports.lock);
                                                     reports.names.insert(name);
                                                 },
                                                 [] {}});
        Change(notification.change, folder);
        std::set<std::wstring> wanted;
        for (const char* name : notification.reported) {
            if (name) {
                wanted.insert(Wide(name));
            }
        }
        CHECK(reports.waitFor(wanted));
    }
}

// Only links lead elsewhere; every other reparse point is the file or folder it stands for.
// (Wine makes neither junctions nor placeholders, so the decision is tested on its own.)
void TestReparseTags() {
    constexpr unsigned long reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    constexpr unsigned long folder = FILE_ATTRIBUTE_DIRECTORY;
    const struct {
        const char* row;
        unsigned long attributes;
        unsigned long tag;
        win32::Kind kind;
    } rows[] = {
        {"symbolic link to a file", reparse, IO_REPARSE_TAG_SYMLINK, win32::Kind::Link},
        {"symbolic link to a folder", reparse | folder, IO_REPARSE_TAG_SYMLINK, win32::Kind::Link},
        {"junction", reparse | folder, IO_REPARSE_TAG_MOUNT_POINT, win32::Kind::Link},
        {"cloud placeholder file", reparse, 0x9000001AUL, win32::Kind::File},
        {"cloud placeholder folder", reparse | folder, 0x9000601AUL, win32::Kind::Folder},
        {"deduplicated file", reparse, 0x80000013UL, win32::Kind::File},
        {"compressed (WOF) file", reparse, 0x80000017UL, win32::Kind::File},
        {"app execution alias", reparse, 0x8000001BUL, win32::Kind::File},
        {"a tag without the attribute", FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_SYMLINK, win32::Kind::File},
        {"plain folder", folder, 0, win32::Kind::Folder},
        {"plain file", FILE_ATTRIBUTE_NORMAL, 0, win32::Kind::File},
        {"device", FILE_ATTRIBUTE_DEVICE, 0, win32::Kind::Other},
    };
    for (const auto& row : rows) {
        std::printf("  %s\n", row.row);
        CHECK_EQ(win32::classify(row.attributes, row.tag), row.kind);
    }
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void TestLongPaths() {
    const struct {
        const wchar_t* full;
        const wchar_t* longForm;
        const wchar_t* shortForm;
    } forms[] = {
        {L"C:\\a\\b", L"\\\\?\\C:\\a\\b", L"C:\\a\\b"},
        {L"\\\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a", L"\\\\server\\share\\a"},
        {L"\\\\?\\C:\\a", L"\\\\?\\C:\\a", L"C:\\a"},
        {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
    };
    for (const auto& form : forms) {
        CHECK_EQ(win32::longForm(form.full), std::wstring(form.longForm));
        CHECK_EQ(win32::shortForm(form.longForm), std::wstring(form.shortForm));
    }
    // A picker's forward slashes and dot segments become the one full form.
    CHECK_EQ(win32::longPath(L"C:/a/./b/../c"), std::wstring(L"\\\\?\\C:\\a\\c"));

    // Every call on a path well over 260 characters.
    TempFolder folder;
    std::string deep = "deep";
    while (deep.size() < 300) {
        deep += "/folder-with-a-long-name-" + std::to_string(deep.size());
    }
    const std::wstring dir = folder / deep.c_str();
    win32::createFolders(dir);
    CHECK_EQ(win32::entryKind(dir), win32::Kind::Folder);
    Write(dir + L"\\a.txt", "content");
    CHECK_EQ(win32::status(dir + L"\\a.txt").size, std::int64_t{7});
    win32::copyToNew(dir + L"\\a.txt", dir + L"\\b.txt");
    win32::moveNoReplace(dir + L"\\b.txt", dir + L"\\c.txt");
    win32::replaceContent(dir + L"\\c.txt", dir + L"\\.c.txt-1-0000000000000001.tmp", "changed", 7);
    CHECK_EQ(Read(dir + L"\\c.txt"), std::string("changed"));
    CHECK(Names(dir) == (std::set<std::wstring>{L"a.txt", L"c.txt"}));
    // Wine 8 names no final path over 260 characters (ERROR_MORE_DATA); Windows does.
    if (!UnderWine()) {
        CHECK(win32::finalPath(dir + L"\\c.txt").size() > 300);
    }
    Reports reports;
    {
        win32::FolderWatch watch(dir, {[&](const std::wstring& name) {
                                           std::lock_guard guard(reports.lock);
                                           reports.names.insert(name);
                                       },
                                       [] {}});
        win32::remove(dir + L"\\c.txt");
        CHECK(reports.waitFor({L"c.txt"}));
    }
    CHECK_EQ(win32::entryKind(dir + L"\\c.txt"), win32::Kind::None);
}

// A read-only source gives an ordinary copy, which can be written and removed; the source keeps
// its attribute and content.
void TestReadOnlySource() {
    TempFolder folder;
    const std::wstring source = folder / "source.txt";
    Write(source, cases::newContent);
    CHECK(SetFileAttributesW(win32::longPath(source).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring target = folder / "copy.txt";
    win32::copyToNew(source, target);
    CHECK_EQ(Read(target), std::string(cases::newContent));
    CHECK(!(GetFileAttributesW(win32::longPath(target).c_str()) & FILE_ATTRIBUTE_READONLY));
    CHECK(GetFileAttributesW(win32::longPath(source).c_str()) & FILE_ATTRIBUTE_READONLY);
    win32::remove(target);
    CHECK(Names(folder.path()) == (std::set<std::wstring>{L"source.txt"}));
}

// Handlers never run once the watch's destructor has returned, however busy the folder is: the
// application's side relies on that to post from the watch's thread.
void TestWatchEnd() {
    TempFolder folder;
    std::atomic<bool> ended{false};
    std::atomic<bool> lateCall{false};
    std::atomic<int> calls{0};
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing; ++i) {
            win32::replaceContent(folder / "busy.txt", folder / ".busy.txt-1-0000000000000001.tmp", "x", 1);
        }
    });
    for (int round = 0; round < 20; ++round) {
        ended = false;
        {
            win32::FolderWatch watch(folder.path(), {[&](const std::wstring&) {
                                                         lateCall = lateCall || ended;
                                                         ++calls;
                                                     },
                                                     [] {}});
            Sleep(20);
        }
        ended = true;
    }
    Sleep(100);
    writing = false;
    writer.join();
    CHECK(calls > 0);
    CHECK(!lateCall);
}

std::vector<std::wstring> Split(const char* relative) {
    std::vector<std::wstring> names{L""};
    for (const char* c = relative; *c; ++c) {
        if (*c == '/') {
            names.emplace_back();
        } else {
            names.back() += static_cast<wchar_t>(*c);
        }
    }
    return names;
}

// What is at `relative` below the held folder, each folder on the way opened from the one before.
cases::Reached Reach(const win32::HeldFolder& from, const char* relative) {
    const std::vector<std::wstring> names = Split(relative);
    try {
        std::unique_ptr<win32::HeldFolder> at;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            at = (at ? *at : from).folder(names[i], names[i]);
        }
        switch ((at ? *at : from).kind(names.back(), names.back())) {
        case win32::Kind::File: return cases::Reached::File;
        case win32::Kind::Folder: return cases::Reached::Folder;
        case win32::Kind::None: return cases::Reached::None;
        default: break;
        }
    } catch (const win32::BadName&) {
        return cases::Reached::Refused;
    } catch (const win32::Failure&) {
        return cases::Reached::Failed;
    }
    return cases::Reached::Failed;
}

void TestHeldLookups() {
    TempFolder folder;
    win32::createFolders(folder / "dir/sub");
    Write(folder / "dir/file.txt", "x");
    const auto held = win32::HeldFolder::open(folder.path());
    for (const cases::HeldLookup& lookup : cases::heldLookups) {
        std::printf("  %s\n", lookup.row);
        CHECK_EQ(Reach(*held, lookup.asked), lookup.windows);
    }
}

// Runs the call in the held folder; false when it refused.
bool AttemptHeld(cases::Call call, const win32::HeldFolder& held) {
    try {
        switch (call) {
        case cases::Call::WriteNew:
            return held.writeNew(L"target", L"target", cases::newContent, sizeof cases::newContent - 1);
        case cases::Call::CopyNew: held.copyToNew(held.shown() + L"\\source.txt", L"target", L"target"); return true;
        case cases::Call::MoveNoReplace: held.moveNoReplace(L"source.txt", held, L"target", L"target"); return true;
        }
    } catch (const win32::Failure&) {
    }
    return false;
}

void TestHeldNoOverwrite() {
    for (const cases::NoOverwrite& attempt : cases::noOverwrites) {
        std::printf("  %s\n", attempt.row);
        TempFolder folder;
        const std::wstring source = folder / "source.txt";
        const std::wstring target = folder / "target";
        if (attempt.call != cases::Call::WriteNew) {
            Write(source, cases::newContent);
        }
        if (attempt.occupant == cases::Occupant::File) {
            Write(target, cases::oldContent);
        } else if (attempt.occupant == cases::Occupant::Folder) {
            win32::createFolder(target);
        }
        const std::set<std::wstring> before = Names(folder.path());
        const auto held = win32::HeldFolder::open(folder.path());
        const bool done = AttemptHeld(attempt.call, *held);
        CHECK_EQ(done, attempt.occupant == cases::Occupant::Nothing);
        if (done) {
            CHECK_EQ(Read(target), std::string(cases::newContent));
            CHECK_EQ(win32::entryKind(source), attempt.call == cases::Call::CopyNew ? win32::Kind::File : win32::Kind::None);
            continue;
        }
        CHECK(Names(folder.path()) == before);
        if (attempt.occupant == cases::Occupant::File) {
            CHECK_EQ(Read(target), std::string(cases::oldContent));
        } else {
            CHECK_EQ(win32::entryKind(target), win32::Kind::Folder);
        }
    }
}

std::string ReadHandle(const win32::OwnedHandle& file) {
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        content.append(buffer, got);
    }
    return content;
}

std::set<std::wstring> Names(const win32::HeldFolder& held) {
    std::set<std::wstring> names;
    for (const win32::Entry& entry : held.list()) {
        names.insert(entry.name);
    }
    return names;
}

// A held folder that the user renames (ordinary held folders allow it) and whose name another
// folder takes: what is done through the handle still happens in the folder that was opened.
void TestHeldFolderMoved() {
    TempFolder folder;
    win32::createFolders(folder / "dir/sub");
    Write(folder / "dir/file.txt", "x");
    Write(folder / "source.txt", "copied");
    const auto held = win32::HeldFolder::open(folder / "dir");
    const auto sub = held->folder(L"sub", L"sub");
    held->replace(L"file.txt", L".file.txt-1-0000000000000001.tmp", L"file.txt", "x", 1);
    CHECK(held->writeNew(L"gone.txt", L"gone.txt", "", 0));
    held->remove(L"gone.txt", L"gone.txt");
    CHECK(Names(*held) == (std::set<std::wstring>{L"file.txt", L"sub"}));
    CHECK(MoveFileW(win32::longPath(folder / "dir").c_str(), win32::longPath(folder / "moved").c_str()));
    win32::createFolder(folder / "dir");

    CHECK(Names(*held) == (std::set<std::wstring>{L"file.txt", L"sub"}));
    CHECK_EQ(held->kind(L"sub", L"sub"), win32::Kind::Folder);
    CHECK_EQ(ReadHandle(held->openFile(L"file.txt", L"file.txt")), std::string("x"));
    CHECK(held->writeNew(L"new.txt", L"new.txt", "new", 3));
    held->copyToNew(folder / "source.txt", L"copy.txt", L"copy.txt");
    held->ensureFolder(L"made", L"made");
    CHECK(sub->writeNew(L"deep.txt", L"deep.txt", "deep", 4));
    CHECK_EQ(Read(folder / "moved/new.txt"), std::string("new"));
    CHECK_EQ(Read(folder / "moved/copy.txt"), std::string("copied"));
    CHECK_EQ(win32::entryKind(folder / "moved/made"), win32::Kind::Folder);
    CHECK_EQ(Read(folder / "moved/sub/deep.txt"), std::string("deep"));
    // Wine's server renames and removes an entry by the path its folder was opened by (a file
    // that took the old name would be renamed); Windows acts on the handle.
    if (!UnderWine()) {
        held->replace(L"file.txt", L".file.txt-1-0000000000000001.tmp", L"file.txt", "changed", 7);
        held->moveNoReplace(L"new.txt", *held, L"kept.txt", L"kept.txt");
        held->remove(L"copy.txt", L"copy.txt");
        CHECK_EQ(Read(folder / "moved/file.txt"), std::string("changed"));
        CHECK(Names(folder / "moved") == (std::set<std::wstring>{L"file.txt", L"kept.txt", L"made", L"sub"}));
    }
    CHECK(Names(folder / "dir").empty());
}

// What a held folder refuses: names that are no single entry, and entries of the wrong kind.
void TestHeldRefusals() {
    TempFolder folder;
    win32::createFolders(folder / "dir/sub");
    Write(folder / "dir/file.txt", "x");
    const auto held = win32::HeldFolder::open(folder / "dir");
    for (const wchar_t* name : {L"", L".", L"..", L"sub\\x", L"sub/x", L"file.txt:stream", L"..\\dir"}) {
        std::printf("  the name [%ls]\n", name);
        bool refused = false;
        try {
            held->kind(name, name);
        } catch (const win32::BadName&) {
            refused = true;
        }
        CHECK(refused);
    }
    const auto fails = [](auto call) {
        try {
            call();
        } catch (const win32::Failure&) {
            return std::string("failure");
        } catch (const win32::NotRegular&) {
            return std::string("not regular");
        }
        return std::string("done");
    };
    CHECK_EQ(fails([&] { win32::HeldFolder::open(folder / "dir/file.txt"); }), std::string("failure"));
    CHECK_EQ(fails([&] { win32::HeldFolder::open(folder / "none"); }), std::string("failure"));
    CHECK_EQ(fails([&] { held->folder(L"file.txt", L"file.txt"); }), std::string("failure"));
    CHECK_EQ(fails([&] { held->folder(L"none", L"none"); }), std::string("failure"));
    CHECK_EQ(fails([&] { held->openFile(L"sub", L"sub"); }), std::string("not regular"));
    CHECK_EQ(fails([&] { held->openFile(L"none.txt", L"none.txt"); }), std::string("failure"));
    CHECK_EQ(fails([&] { held->ensureFolder(L"file.txt", L"file.txt"); }), std::string("failure"));
    CHECK_EQ(fails([&] { held->remove(L"none.txt", L"none.txt"); }), std::string("done"));
    CHECK_EQ(fails([&] { held->remove(L"sub", L"sub"); }), std::string("failure"));
    CHECK_EQ(fails([&] { held->copyToNew(folder / "dir/sub", L"copy", L"copy"); }), std::string("not regular"));
    CHECK(!held->subFolder(L"file.txt", L"file.txt"));
    CHECK(!held->subFolder(L"none", L"none"));
    CHECK(held->subFolder(L"sub", L"sub"));
    CHECK(Names(*held->ensureFolder(L"sub", L"sub")).empty());
    CHECK(Names(*held) == (std::set<std::wstring>{L"file.txt", L"sub"}));
    // Ordinary held folders can be renamed by the user; those held for a child cannot.
    {
        const auto input = win32::HeldFolder::open(folder / "dir/sub", win32::Sharing::NoDelete);
        CHECK(!MoveFileW(win32::longPath(folder / "dir/sub").c_str(), win32::longPath(folder / "dir/other").c_str()));
    }
    CHECK(MoveFileW(win32::longPath(folder / "dir/sub").c_str(), win32::longPath(folder / "dir/other").c_str()));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::map<std::wstring, std::function<void()>> tests{
        {L"lookups", TestLookups},          {L"final_paths", TestFinalPaths},
        {L"no_overwrite", TestNoOverwrite}, {L"notifications", TestNotifications},
        {L"reparse_tags", TestReparseTags}, {L"long_paths", TestLongPaths},
        {L"read_only_source", TestReadOnlySource}, {L"watch_end", TestWatchEnd},
        {L"held_lookups", TestHeldLookups}, {L"held_no_overwrite", TestHeldNoOverwrite},
        {L"held_folder_moved", TestHeldFolderMoved}, {L"held_refusals", TestHeldRefusals},
    };
    return check::RunNamed(argc, argv, tests);
}
