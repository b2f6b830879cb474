#pragma once

// The Windows side of a held folder and the translation of the file layer's failures, for the
// platform layer's own files.

#include "errors.h"
#include "platform.h"
#include "win32_files.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace quorvia::platform {

inline std::wstring wide(const QString& path) { return path.toStdWString(); }
inline QString fromWide(const std::wstring& path) { return QString::fromStdWString(path); }

// The file layer's failures as the errors the logic shows: the system's text, the path as given.
template <typename Call>
decltype(auto) translated(Call call) {
    try {
        return call();
    } catch (const win32::Failure& failure) {
        throw FileSystemError(QStringLiteral("%1: %2 (%3, errno = %4)")
                                  .arg(QString::fromUtf8(failure.action), fromWide(failure.path),
                                       fromWide(win32::systemMessage(failure.code)))
                                  .arg(failure.code));
    } catch (const win32::NotRegular& refused) {
        throw ArgumentError(QStringLiteral("일반 파일만 가져올 수 있습니다: ") + fromWide(refused.path));
    }
}

// translated, with the refusals of the held layer as the logic's errors.
template <typename Call>
decltype(auto) throughHandles(Call call) {
    return translated([&]() -> decltype(auto) {
        try {
            return call();
        } catch (const win32::LinkRefused& link) {
            throw StateError(QStringLiteral("외부 연결은 사용할 수 없습니다: ") + fromWide(link.path));
        } catch (const win32::BadName& name) {
            throw ArgumentError(QStringLiteral("폴더 안의 경로가 아닙니다: ") + fromWide(name.path));
        }
    });
}

// The path of what the handle holds, as the system names it now, in the usual form.
QString finalPathOf(void* handle, const QString& shown);

// The names of a path below a folder ('/' or '\\' between them); one that would step elsewhere
// is refused.
QStringList namesOf(const QString& relative);

// The folders from `root` down to the one that holds the last of `names`, each opened from the one
// before and held without delete sharing: while they are held none of them can be renamed,
// removed or swapped for a link, so the path up to the last names that folder. `shown` becomes
// that folder's path as the caller gave it.
std::vector<std::unique_ptr<win32::HeldFolder>> holdWay(const Folder& root, const QStringList& names, QString& shown);

// Held by handle: each entry opened relative to its folder's handle, one name at a time, no
// reparse point followed.
struct Folder::Handle {
    std::unique_ptr<win32::HeldFolder> held;
    QString path;

    QString at(const QString& name) const { return pathRules().join(path, name); }
    std::wstring shownAt(const QString& name) const { return wide(at(name)); }
};

} // namespace quorvia::platform
