#pragma once

#include "db/database.h"
#include "documents/compound_file.h"
#include "documents/extractor.h"
#include "errors.h"
#include "platform/platform.h"
#include "search/terms_index.h"
#include "services.h"
#include "workspace/workspace.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include "os/test_os.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <thread>

// Screens read documents through the helper of the build, not one beside the test executable.
inline const bool documentHelperOfBuild = [] {
    quorvia::DocumentExtractor::setDefaultProgram(QStringLiteral(QUORVIA_EXTRACT));
    return true;
}();

namespace quorvia::test {

// A temporary profile: USERPROFILE, LOCALAPPDATA, HOME and the XDG folders point into a fresh
// temporary folder for the object's life, so no test touches the real home folder.
// A path in this system's own form ('\\' on Windows), as the system hands paths to the program.
inline QString native(const QString& path) { return QDir::toNativeSeparators(path); }
// `relative` (written with '/') below `base`, in the system's form.
inline QString join(const QString& base, const QString& relative) { return native(base + u'/' + relative); }

// A path as a JSON string's content: each backslash escaped.
inline QByteArray jsonPath(const QString& path) { return QString(path).replace(u'\\', QStringLiteral("\\\\")).toUtf8(); }

class TemporaryProfile {
public:
    TemporaryProfile() {
        QVERIFY2(dir_.isValid(), "temporary folder");
        profile_ = native(dir_.filePath(QStringLiteral("profile")));
        local_ = native(dir_.filePath(QStringLiteral("local")));
        QDir().mkpath(profile_);
        set("USERPROFILE", profile_);
        set("LOCALAPPDATA", local_);
        set("HOME", profile_);
        set("XDG_DATA_HOME", path(QStringLiteral("xdg-data")));
        set("XDG_CONFIG_HOME", path(QStringLiteral("xdg-config")));
    }
    ~TemporaryProfile() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                qputenv(name.constData(), *value);
            } else {
                qunsetenv(name.constData());
            }
        }
    }
    TemporaryProfile(const TemporaryProfile&) = delete;
    TemporaryProfile& operator=(const TemporaryProfile&) = delete;

    // Sets a variable for this object's life; nothing unsets it.
    void set(const char* name, const QString& value) {
        if (!saved_.count(name)) {
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        }
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value.toUtf8());
        }
    }

    QString base() const { return native(dir_.path()); }
    QString profile() const { return profile_; }
    QString documents() const { return join(profile_, QStringLiteral("Documents")); }
    QString local() const { return local_; }
    QString settingsFile() const { return join(local_, QStringLiteral("Quorvia/workspace.json")); }
    QString path(const QString& relative) const { return join(dir_.path(), relative); }

private:
    QTemporaryDir dir_;
    QString profile_;
    QString local_;
    std::map<QByteArray, std::optional<QByteArray>> saved_;
};

// Runs a task to completion on a local event loop and returns its result or rethrows its error.
// (QCoro 0.8's waitFor never returns when the task throws.)
template <typename T>
T await(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto run = [](QCoro::Task<T> t, auto& out, std::exception_ptr& error, bool& finished,
                  QEventLoop& events) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out.emplace(true);
            } else {
                out.emplace(co_await std::move(t));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        events.quit();
    };
    auto runner = run(std::move(task), result, failure, done, loop);
    if (!done) {
        loop.exec();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// An ENEX export of `notes` notes titled n0, n1, …
inline QByteArray enexExport(int notes) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<en-export>\n";
    for (int i = 0; i < notes; ++i) {
        xml += "<note><title>n" + QByteArray::number(i) + "</title><content><![CDATA[<div>b</div>]]></content></note>\n";
    }
    return xml + "</en-export>\n";
}

inline QStringList titles(const QList<Note>& notes) {
    QStringList out;
    for (const Note& n : notes) {
        out << n.title;
    }
    return out;
}

// Runs one SQL query with the sqlite3 library directly and returns the given column of each row.
inline QStringList rawQuery(const QString& path, const char* sql, int column = 0) {
    sqlite3* db = nullptr;
    // Read-write, so that a hot journal left by a killed writer is rolled back as any opener would.
    sqlite3_open_v2(platform::sqliteFileName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The worker may be filling the search index in the background.
    sqlite3_busy_timeout(db, 5000);
    registerTermsTokenizer(db);
    sqlite3_stmt* stmt = nullptr;
    QStringList out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// Holds the database thread in a job from its construction (once the job runs) until release:
// requests made meanwhile wait in the queue behind it.
class DatabaseHold {
public:
    explicit DatabaseHold(const AppDatabase& db) {
        std::promise<void> started;
        std::future<void> running = started.get_future();
        job_.emplace(db.read([started = std::make_shared<std::promise<void>>(std::move(started)),
                              go = go_.get_future().share()](Connection&) {
            started->set_value();
            go.wait();
        }));
        running.wait();
    }
    ~DatabaseHold() { release(); }
    DatabaseHold(const DatabaseHold&) = delete;
    DatabaseHold& operator=(const DatabaseHold&) = delete;
    void release() {
        if (job_) {
            go_.set_value();
            await(std::move(*std::exchange(job_, std::nullopt)));
        }
    }

private:
    std::promise<void> go_;
    std::optional<QCoro::Task<void>> job_;
};

// Another writer of the file (another Quorvia on the same root) with its own connection.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path) {
        sqlite3_open_v2(platform::sqliteFileName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, 5000); // our worker may be filling the index
    }
    ~OtherWriter() { sqlite3_close(db_); }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;
    bool run(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* db_ = nullptr;
};

// The display form of whatever the call throws; empty when it throws nothing.
template <typename F>
QString failure(F&& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return displayForm(error);
    }
    return {};
}

// The Documents known folder as the platform finds it (inside the temporary profile).
class PlatformPaths : public PathProvider {
public:
    // Windows asks the shell, which no environment variable moves: the profile's own there.
    QString documentsKnownFolder() override {
        return os::isWindows() ? join(qEnvironmentVariable("USERPROFILE"), QStringLiteral("Documents"))
                               : platform::documentsKnownFolder();
    }
};

// A program opener that only remembers what it was asked to open or show in its folder.
class RecordingOpener : public ProgramOpener {
public:
    QStringList opened;
    QStringList shownInFolder;
    QCoro::Task<void> open(QString path) override {
        opened << path;
        co_return;
    }
    QCoro::Task<void> showInFolder(QString path) override {
        shownInFolder << path;
        co_return;
    }
};

// A file picker that answers from a script and remembers what it was asked.
class ScriptedPicker : public FilePicker {
public:
    std::deque<QStringList> answers;
    QList<QStringList> askedExtensions;
    QStringList askedFolders;

    QCoro::Task<QStringList> pickFiles(QStringList extensions, QString startFolder) override {
        askedExtensions << extensions;
        askedFolders << startFolder;
        QStringList answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> pickFolder(QString, QString startFolder) override {
        askedFolders << startFolder;
        std::optional<QString> answer;
        if (!answers.empty() && !answers.front().isEmpty()) {
            answer = answers.front().constFirst();
        }
        if (!answers.empty()) {
            answers.pop_front();
        }
        co_return answer;
    }
};

// A notes database in a fresh temporary folder; it opens on its first request and is closed
// with the object.
struct TemporaryDatabase {
    QTemporaryDir dir;
    AppDatabase db{AppDatabase::atPath(dir.filePath(QStringLiteral("notes.sqlite")))};

    TemporaryDatabase() = default;
    TemporaryDatabase(const TemporaryDatabase&) = delete;
    TemporaryDatabase& operator=(const TemporaryDatabase&) = delete;
    ~TemporaryDatabase() { await(db.close()); }

    QString path() const { return db.path(); }
};

// A root named "Quorvia" created as the gate creates it, in a temporary profile.
struct TemporaryRoot {
    TemporaryProfile profile;
    ManagedWorkspace ws{await(ManagedWorkspace::create(QStringLiteral("Quorvia")))};

    QString at(const QString& relative) const { return join(ws.root(), relative); }
    void file(const QString& relative, const QByteArray& content = "x") const;
};

// That root with its notes database, closed with the object.
struct TemporaryRootWithDatabase : TemporaryRoot {
    AppDatabase db{AppDatabase::atPath(ws.notesDatabase())};

    TemporaryRootWithDatabase() = default;
    TemporaryRootWithDatabase(const TemporaryRootWithDatabase&) = delete;
    TemporaryRootWithDatabase& operator=(const TemporaryRootWithDatabase&) = delete;
    ~TemporaryRootWithDatabase() { await(db.close()); }
};

// Permissions don't hold for root: there the current test runs again as an ordinary user
// (nobody), in a child of its own. Nothing when the test is to run here; else the child's exit
// code and output.
inline std::optional<std::pair<int, QString>> rerunAsOrdinaryUser() {
    if (!test::os::permissionsDoNotBind()) {
        return std::nullopt;
    }
    QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* tag = QTest::currentDataTag()) {
        test += u':' + QString::fromUtf8(tag);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments{"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(), test};
    child.start(QStringLiteral("setpriv"), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        return std::pair(-1, child.errorString() + u'\n' + QString::fromUtf8(child.readAll()));
    }
    return std::pair(child.exitCode(), QString::fromUtf8(child.readAll()));
}

inline QByteArray le32(uint32_t v) {
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out.append(char((v >> (8 * i)) & 0xFF));
    }
    return out;
}

// The file with the directory's size of its stream `name` (the last part of its path) made
// `size`: the stream ends there, its sectors unchanged.
inline QByteArray withStreamCut(QByteArray file, const QString& path, uint32_t size) {
    const uint32_t whole = uint32_t(CompoundFile(file).stream(path).size());
    const QString name = path.section(u'/', -1);
    const QByteArray entryName(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    for (qsizetype at = file.indexOf(entryName); at >= 0; at = file.indexOf(entryName, at + 1)) {
        if (at % 128 == 0 && file.mid(at + 0x78, 4) == le32(whole)) {
            file.replace(at + 0x78, 4, le32(size));
            return file;
        }
    }
    qFatal("no directory entry of %s", qPrintable(path));
}

inline void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

inline std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

struct MadeLink {
    QString error;       // the system refused
    QString unsupported; // the system said yes but made none (Wine's links are a stub)
};

// Makes `link` a symbolic link to `target` (a folder link when the target is a folder).
inline MadeLink makeLink(const QString& target, const QString& link) {
    std::error_code error;
    if (QFileInfo(target).isDir()) {
        std::filesystem::create_directory_symlink(fsPath(target), fsPath(link), error);
    } else {
        std::filesystem::create_symlink(fsPath(target), fsPath(link), error);
    }
    if (error == std::errc::function_not_supported || error == std::errc::operation_not_supported) {
        return {{}, QStringLiteral("this system makes no symbolic links")}; // MinGW's runtime
    }
    if (error) {
        return {link + QStringLiteral(": ") + QString::fromStdString(error.message()), {}};
    }
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(fsPath(link), error))) {
        return {{}, QStringLiteral("this system makes no symbolic links")};
    }
    return {};
}

// Empty where this system makes symbolic links, else why not; probed once.
inline QString linksUnsupported() {
    static const QString reason = [] {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("target")), "x");
        const MadeLink made = makeLink(dir.filePath(QStringLiteral("target")), dir.filePath(QStringLiteral("link")));
        return made.error.isEmpty() ? made.unsupported : made.error;
    }();
    return reason;
}

// Swaps the folder `folder` for a link to `outside` and back, again and again on a thread of its
// own, until the object goes (or `stop`); the folder itself waits under `held` meanwhile.
class FolderSwapper {
public:
    FolderSwapper(const QString& folder, const QString& held, const QString& outside)
        : folder_(fsPath(folder)), held_(fsPath(held)), outside_(fsPath(outside)) {
        thread_ = std::thread([this] {
            std::error_code error;
            while (!stop_) {
                std::filesystem::rename(folder_, held_, error);
                if (error) {
                    break;
                }
                std::filesystem::create_directory_symlink(outside_, folder_, error);
                if (!error) {
                    // The link stays a little, as the folder does, so that work meets either.
                    for (int i = 0; i < 50; ++i) {
                        (void)std::filesystem::symlink_status(folder_, error);
                    }
                    std::filesystem::remove(folder_, error);
                }
                std::filesystem::rename(held_, folder_, error);
                if (error) {
                    break;
                }
                ++swaps_;
                for (int i = 0; i < 50; ++i) {
                    (void)std::filesystem::symlink_status(folder_, error);
                }
            }
        });
    }
    ~FolderSwapper() { stop(); }
    FolderSwapper(const FolderSwapper&) = delete;
    FolderSwapper& operator=(const FolderSwapper&) = delete;

    // Ends the swapping with the folder in its place; the number of swaps made.
    int stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return swaps_;
    }

private:
    std::filesystem::path folder_;
    std::filesystem::path held_;
    std::filesystem::path outside_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> swaps_ = 0;
    std::thread thread_;
};

inline void TemporaryRoot::file(const QString& relative, const QByteArray& content) const {
    writeFile(at(relative), content);
}

} // namespace quorvia::test

// Makes `link` a symbolic link to `target`; skips the calling test where the system makes none.
#define QUORVIA_SYMLINK(target, link)                                                                           \
    do {                                                                                                     \
        const auto quorviaLink_ = ::quorvia::test::makeLink((target), (link));                                \
        QVERIFY2(quorviaLink_.error.isEmpty(), qPrintable(quorviaLink_.error));                              \
        QUORVIA_SKIP_UNLESS_SUPPORTED(quorviaLink_.unsupported);                                             \
    } while (false)
