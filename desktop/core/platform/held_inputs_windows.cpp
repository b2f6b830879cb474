#include "platform/held_inputs.h"

#include "errors.h"
#include "platform/folder_windows.h"

#include <QProcess>
#include <QStringList>

#include <windows.h>

#include <vector>

namespace quorvia::platform {

namespace {

[[noreturn]] void failWith(const QString& action, const QString& path, DWORD code) {
    throw FileSystemError(QStringLiteral("%1: %2 (%3, errno = %4)")
                              .arg(action, path, fromWide(win32::systemMessage(code)).trimmed())
                              .arg(code));
}

// The held layer's failures and refusals as the logic's errors.
template <typename Call>
decltype(auto) held(Call call) {
    try {
        return call();
    } catch (const win32::Failure& failure) {
        failWith(QString::fromUtf8(failure.action), fromWide(failure.path), failure.code);
    } catch (const win32::LinkRefused& link) {
        throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + fromWide(link.path));
    } catch (const win32::NotRegular& refused) {
        throw ArgumentError(QStringLiteral("일반 파일만 읽을 수 있습니다: ") + fromWide(refused.path));
    }
}

} // namespace

// The path of what the handle holds, as the system names it now, in the usual form.
QString finalPathOf(void* handle, const QString& shown) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(static_cast<HANDLE>(handle), buffer.data(), static_cast<DWORD>(buffer.size()),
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

// Without FILE_SHARE_DELETE nobody can rename, remove or replace a held entry while we hold it.
struct HeldInputs::State {
    std::vector<std::unique_ptr<win32::HeldFolder>> folders; // on the files' way from the root
    std::vector<win32::OwnedHandle> files;
    QStringList paths; // of the files, for the children
};

HeldInputs::HeldInputs() : state_(std::make_unique<State>()) {}

HeldInputs::~HeldInputs() = default;

QStringList namesOf(const QString& relative) {
    const QStringList names = QString(relative).replace(u'\\', u'/').split(u'/');
    for (const QString& name : names) {
        if (name.isEmpty() || name == u"." || name == u"..") {
            throw ArgumentError(QStringLiteral("폴더 안의 경로가 아닙니다: ") + relative);
        }
    }
    return names;
}

std::vector<std::unique_ptr<win32::HeldFolder>> holdWay(const Folder& root, const QStringList& names, QString& shown) {
    std::vector<std::unique_ptr<win32::HeldFolder>> way;
    way.push_back(held([&] { return win32::HeldFolder::open(wide(root.path()), win32::Sharing::NoDelete); }));
    shown = root.path();
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        shown = pathRules().join(shown, names[i]);
        way.push_back(held([&] { return way.back()->folder(wide(names[i]), wide(shown), win32::Sharing::NoDelete); }));
    }
    return way;
}

void HeldInputs::holdInside(const Folder& root, const QString& relative) {
    const QStringList names = namesOf(relative);
    // The path up to the held folder names it until the merge lets go.
    QString path;
    std::vector<std::unique_ptr<win32::HeldFolder>> way = holdWay(root, names, path);
    const QString rootPath = finalPathOf(way.front()->handle(), root.path());
    path = pathRules().join(path, names.last());
    win32::OwnedHandle file =
        held([&] { return way.back()->openFile(wide(names.last()), wide(path), win32::Sharing::NoDelete); });
    const QString reported = finalPathOf(file.get(), path);
    if (!pathRules().isWithin(rootPath, reported, QString())) {
        throw StateError(QStringLiteral("루트 폴더 밖에는 접근할 수 없습니다: ") + path);
    }
    for (std::unique_ptr<win32::HeldFolder>& folder : way) {
        state_->folders.push_back(std::move(folder));
    }
    state_->files.push_back(std::move(file));
    state_->paths << reported;
}

void HeldInputs::holdChosen(const QString& path) {
    // Reading data is asked for, so that the sharing is enforced against others.
    win32::OwnedHandle file(CreateFileW(win32::longPath(wide(path)).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        failWith(QStringLiteral("파일을 읽을 수 없습니다"), path, GetLastError());
    }
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info)) {
        failWith(QStringLiteral("항목 정보를 읽을 수 없습니다"), path, GetLastError());
    }
    if (win32::classify(info.FileAttributes, info.ReparseTag) != win32::Kind::File || GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw ArgumentError(QStringLiteral("일반 파일만 읽을 수 있습니다: ") + path);
    }
    state_->paths << finalPathOf(file.get(), path);
    state_->files.push_back(std::move(file));
}

qsizetype HeldInputs::createIn(const Folder& folder, const QString& name) {
    // The folder held too: while the file is written nothing renames it or puts a link in its place.
    auto dir = held([&] { return win32::HeldFolder::open(wide(folder.path()), win32::Sharing::NoDelete); });
    const QString shown = pathRules().join(folder.path(), name);
    win32::OwnedHandle file = held([&] { return dir->createShared(wide(name), wide(shown)); });
    state_->paths << finalPathOf(file.get(), shown);
    state_->files.push_back(std::move(file));
    state_->folders.push_back(std::move(dir));
    return size() - 1;
}

void HeldInputs::flush(qsizetype index) const {
    if (!FlushFileBuffers(state_->files.at(static_cast<size_t>(index)).get())) {
        failWith(QStringLiteral("파일을 쓸 수 없습니다"), state_->paths.at(index), GetLastError());
    }
}

void HeldInputs::release(qsizetype index) { state_->files.at(static_cast<size_t>(index)) = win32::OwnedHandle(); }

qsizetype HeldInputs::size() const { return state_->paths.size(); }

QString HeldInputs::childPath(qsizetype index) const { return state_->paths.at(index); }

void HeldInputs::passTo(QProcess&) const {
    // The child opens the path itself; nothing on it can change while we hold it.
}

} // namespace quorvia::platform
