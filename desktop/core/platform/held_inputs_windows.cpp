#include "platform/held_inputs.h"

#include "errors.h"
#include "platform/win32_files.h"

#include <QProcess>
#include <QStringList>

#include <windows.h>

#include <vector>

namespace quorvia::platform {

namespace {

std::wstring wide(const QString& path) { return path.toStdWString(); }
QString fromWide(const std::wstring& path) { return QString::fromStdWString(path); }

[[noreturn]] void failWith(const QString& action, const QString& path, DWORD code) {
    throw FileSystemError(QStringLiteral("%1: %2 (%3, errno = %4)")
                              .arg(action, path, fromWide(win32::systemMessage(code)).trimmed())
                              .arg(code));
}

// An open handle, closed with the object.
class Held {
public:
    explicit Held(HANDLE handle) : handle_(handle) {}
    ~Held() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Without FILE_SHARE_DELETE nobody can rename, remove or replace the entry while we hold it.
// Reading data (listing a folder) is asked for, so that the sharing is enforced against others.
std::unique_ptr<Held> holdEntry(const QString& path, bool folder, bool followLink) {
    DWORD flags = folder ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL;
    if (!followLink) {
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    }
    const HANDLE handle = CreateFileW(win32::longPath(wide(path)).c_str(), folder ? FILE_LIST_DIRECTORY : GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failWith(folder ? QStringLiteral("폴더를 읽을 수 없습니다") : QStringLiteral("파일을 읽을 수 없습니다"), path,
                 GetLastError());
    }
    auto held = std::make_unique<Held>(handle);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        failWith(QStringLiteral("항목 정보를 읽을 수 없습니다"), path, GetLastError());
    }
    const win32::Kind kind = win32::classify(info.FileAttributes, info.ReparseTag);
    if (kind == win32::Kind::Link) {
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + path);
    }
    if (kind != (folder ? win32::Kind::Folder : win32::Kind::File) || (!folder && GetFileType(handle) != FILE_TYPE_DISK)) {
        throw ArgumentError((folder ? QStringLiteral("폴더가 아닙니다: ") : QStringLiteral("일반 파일만 읽을 수 있습니다: "))
                            + path);
    }
    return held;
}

// The path of what the handle holds, as the system names it now, in the usual form.
QString finalPathOf(const Held& held, const QString& shown) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(held.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) {
            failWith(QStringLiteral("실제 경로를 확인할 수 없습니다"), shown, GetLastError());
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            return fromWide(win32::shortForm(buffer));
        }
        buffer.resize(length + 1);
    }
}

} // namespace

struct HeldInputs::State {
    std::vector<std::unique_ptr<Held>> handles; // the files and the folders on their way
    QStringList paths;                          // of the files, for the children
};

HeldInputs::HeldInputs() : state_(std::make_unique<State>()) {}

HeldInputs::~HeldInputs() = default;

void HeldInputs::holdInside(const Folder& root, const QString& relative) {
    const QStringList names = QString(relative).replace(u'\\', u'/').split(u'/');
    for (const QString& name : names) {
        if (name.isEmpty() || name == u"." || name == u"..") {
            throw ArgumentError(QStringLiteral("폴더 안의 경로가 아닙니다: ") + relative);
        }
    }
    // Each folder is held before the next name is looked up in it: the path up to the held one
    // names that folder until the merge lets go.
    std::vector<std::unique_ptr<Held>> way;
    way.push_back(holdEntry(root.path(), true, false));
    const QString rootPath = finalPathOf(*way.front(), root.path());
    QString path = root.path();
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        path = pathRules().join(path, names[i]);
        way.push_back(holdEntry(path, true, false));
    }
    path = pathRules().join(path, names.last());
    way.push_back(holdEntry(path, false, false));
    const QString reported = finalPathOf(*way.back(), path);
    if (!pathRules().isWithin(rootPath, reported, QString())) {
        throw StateError(QStringLiteral("루트 폴더 밖에는 접근할 수 없습니다: ") + path);
    }
    for (std::unique_ptr<Held>& held : way) {
        state_->handles.push_back(std::move(held));
    }
    state_->paths << reported;
}

void HeldInputs::holdChosen(const QString& path) {
    std::unique_ptr<Held> held = holdEntry(path, false, true);
    state_->paths << finalPathOf(*held, path);
    state_->handles.push_back(std::move(held));
}

qsizetype HeldInputs::size() const { return state_->paths.size(); }

QString HeldInputs::childPath(qsizetype index) const { return state_->paths.at(index); }

void HeldInputs::passTo(QProcess&) const {
    // The child opens the path itself; nothing on it can change while we hold it.
}

} // namespace quorvia::platform
