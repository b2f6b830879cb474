// The cases that the Windows side passes under Wine (tests/wine/platform_tests), here against
// the POSIX side of the platform layer.
#include "cases/platform_cases.h"
#include "errors.h"
#include "platform/platform.h"
#include "platform/tree_watch.h"

#include <QtTest>

using namespace quorvia;

namespace {

platform::EntryType expected(cases::Kind kind) {
    switch (kind) {
    case cases::Kind::File: return platform::EntryType::File;
    case cases::Kind::Folder: return platform::EntryType::Folder;
    case cases::Kind::None: break;
    }
    return platform::EntryType::None;
}

// A folder holding "dir/file.txt" and "dir/sub".
QString makeTree(const QTemporaryDir& dir) {
    const QString base = platform::realPath(dir.path());
    platform::createFolders(base + QStringLiteral("/dir/sub"));
    platform::writeNewFile(base + QStringLiteral("/dir/file.txt"), "x");
    return base;
}

QString read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the call; false when it refused.
bool attempt(cases::Call call, const QString& source, const QString& target) {
    try {
        switch (call) {
        case cases::Call::WriteNew: return platform::writeNewFile(target, cases::newContent);
        case cases::Call::CopyNew: platform::copyToNewFile(source, target); return true;
        case cases::Call::MoveNoReplace: platform::moveNoReplace(source, target); return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

void change(cases::Change kind, const QString& base) {
    switch (kind) {
    case cases::Change::CreateFile: platform::writeNewFile(base + QStringLiteral("/new.txt"), "x"); break;
    case cases::Change::ModifyFile: platform::replaceFileContent(base + QStringLiteral("/old.txt"), "changed"); break;
    case cases::Change::DeleteFile: platform::removeFile(base + QStringLiteral("/old.txt")); break;
    case cases::Change::MoveFile:
        platform::moveNoReplace(base + QStringLiteral("/old.txt"), base + QStringLiteral("/moved.txt"));
        break;
    case cases::Change::CreateFolder: platform::createFolder(base + QStringLiteral("/folder")); break;
    }
}

} // namespace

class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookups_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::lookups)); ++i) {
            QTest::newRow(cases::lookups[i].row) << i;
        }
    }
    void lookups() {
        QFETCH(int, row);
        const cases::Lookup& lookup = cases::lookups[row];
        QTemporaryDir dir;
        const QString path = makeTree(dir) + u'/' + QString::fromUtf8(lookup.asked);
        QCOMPARE(platform::entryType(path), expected(lookup.posix));
        QCOMPARE(platform::isFile(path), lookup.posix == cases::Kind::File);
        QCOMPARE(platform::isFolder(path), lookup.posix == cases::Kind::Folder);
    }

    void finalPaths_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::finals)); ++i) {
            QTest::newRow(cases::finals[i].row) << i;
        }
    }
    void finalPaths() {
        QFETCH(int, row);
        const cases::Final& final = cases::finals[row];
        QTemporaryDir dir;
        const QString base = makeTree(dir);
        const QString path = base + u'/' + QString::fromUtf8(final.asked);
        if (!final.posix) {
            QVERIFY_THROWS_EXCEPTION(FileSystemError, platform::realPath(path));
            return;
        }
        QCOMPARE(platform::realPath(path), base + u'/' + QString::fromUtf8(final.posix));
    }

    void noOverwrite_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::noOverwrites)); ++i) {
            QTest::newRow(cases::noOverwrites[i].row) << i;
        }
    }
    void noOverwrite() {
        QFETCH(int, row);
        const cases::NoOverwrite& call = cases::noOverwrites[row];
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.txt"));
        const QString target = dir.filePath(QStringLiteral("target"));
        if (call.call != cases::Call::WriteNew) {
            platform::writeNewFile(source, cases::newContent);
        }
        if (call.occupant == cases::Occupant::File) {
            platform::writeNewFile(target, cases::oldContent);
        } else if (call.occupant == cases::Occupant::Folder) {
            platform::createFolder(target);
        }
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const bool done = attempt(call.call, source, target);
        QCOMPARE(done, call.occupant == cases::Occupant::Nothing);
        if (done) {
            QCOMPARE(read(target), QString::fromUtf8(cases::newContent));
            QCOMPARE(platform::entryType(source),
                     call.call == cases::Call::CopyNew ? platform::EntryType::File : platform::EntryType::None);
            return;
        }
        // Refused: everything as it was, and no debris beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        if (call.occupant == cases::Occupant::File) {
            QCOMPARE(read(target), QString::fromUtf8(cases::oldContent));
        } else {
            QCOMPARE(platform::entryType(target), platform::EntryType::Folder);
        }
    }

    void notifications_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(std::size(cases::notifications)); ++i) {
            QTest::newRow(cases::notifications[i].row) << i;
        }
    }
    void notifications() {
        QFETCH(int, row);
        const cases::Notification& notification = cases::notifications[row];
        QTemporaryDir dir;
        const QString base = dir.path();
        platform::writeNewFile(base + QStringLiteral("/old.txt"), "old");
        platform::TreeWatch watch(base, QString());
        QSet<QString> reported;
        connect(&watch, &platform::TreeWatch::changed, this, [&](const QString& path) { reported.insert(path); });
        change(notification.change, base);
        for (const char* name : notification.reported) {
            if (name) {
                const QString path = base + u'/' + QString::fromUtf8(name);
                QTRY_VERIFY2(reported.contains(path), qPrintable(path));
            }
        }
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
