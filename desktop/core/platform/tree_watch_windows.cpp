#include "tree_watch.h"

#include "errors.h"
#include "platform.h"
#include "win32_files.h"
#include "win32_watch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace quorvia::platform {

struct TreeWatch::Private {
    std::unique_ptr<win32::FolderWatch> watch;
};

namespace {

// Emits on the UI thread; nothing when the watch is gone by then. The pointer is only read
// there: the watch's thread reading it would race with the watch's destruction.
template <typename Signal>
void post(const QPointer<TreeWatch>& self, Signal send) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, send] {
            if (self) {
                send(*self);
            }
        },
        Qt::QueuedConnection);
}

win32::FolderWatch::Handlers handlers(TreeWatch* watch, const QString& root, const QString& skipBeneath) {
    const QPointer<TreeWatch> self(watch);
    auto changed = [self, root, skipBeneath](const std::wstring& relative) {
        const QString path = relative.empty() ? root : pathRules().join(root, QString::fromStdWString(relative));
        if (skipBeneath.isEmpty() || !pathRules().isWithin(skipBeneath, path, QString())) {
            post(self, [path](TreeWatch& target) { Q_EMIT target.changed(path); });
        }
    };
    auto failed = [self] {
        post(self, [](TreeWatch& target) {
            Q_EMIT target.failed(QStringLiteral("폴더 감시가 중단되었습니다. 새로고침으로 다시 확인하세요."));
        });
    };
    return {changed, failed};
}

} // namespace

TreeWatch::TreeWatch(const QString& root, const QString& skipBeneath, QObject* parent)
    : QObject(parent), d(std::make_shared<Private>()) {
    try {
        d->watch = std::make_unique<win32::FolderWatch>(root.toStdWString(), handlers(this, root, skipBeneath));
    } catch (const win32::Failure& failure) {
        throw FileSystemError(QStringLiteral("폴더 감시를 시작할 수 없습니다: %1 (%2)")
                                  .arg(root, QString::fromStdWString(win32::systemMessage(failure.code))));
    }
}

// The watch's thread has ended when its destructor returns; events it posted find no watch.
TreeWatch::~TreeWatch() = default;

// One watch covers the whole tree here: there is no count of folders to run out of.
void limitWatchesForTest(int) {}

} // namespace quorvia::platform
