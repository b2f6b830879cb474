#include "documents/document_indexer.h"
#include "diagnostics.h"

#include "documents/document_text.h"
#include "errors.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "steps.h"
#include "text.h"
#include "workspace/file_view.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QThread>

namespace quorvia {

namespace {

QString extensionOf(const QString& path) {
    const QString name = rules().basename(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// How the helper names a file below the root: '/' between names, whatever this system uses.
QString requestPath(const QString& key) {
    const QChar separator = rules().separator();
    return separator == u'/' ? key : QString(key).replace(separator, u'/');
}

// Size and modification time, as the notes' sync stamps its files, of the file as it is opened
// from the held root.
QString currentStamp(const platform::Folder& root, const QString& request) {
    const platform::FileStatus status = platform::fileStatus(*root.openFile(request));
    return changeStamp(status.size, status.modifiedMicros);
}

// Half the cores read (the other half for the app, the index's writer and the system), one at
// least, and never more than there are documents.
int helperCount(int documents) {
    return std::clamp(QThread::idealThreadCount() / 2, 1, std::max(documents, 1));
}

// Kept apart from the notes database: its own writer never waits for a notes import.
QString databaseName() { return QStringLiteral("documents.sqlite"); }

} // namespace

namespace {

// What the index holds of a file: nothing, a stamp that no walk's can equal, or "size:micros".
struct Stamp {
    static constexpr qint64 none = -2;
    static constexpr qint64 other = -1;
    qint64 size = none;
    qint64 modified = 0;

    static Stamp of(const QString& stamp) {
        const qsizetype colon = stamp.indexOf(u':');
        if (colon < 0 || stamp.indexOf(u':', colon + 1) >= 0) {
            return {other};
        }
        bool sized = false;
        bool dated = false;
        const qint64 size = QStringView(stamp).first(colon).toLongLong(&sized);
        const qint64 modified = QStringView(stamp).sliced(colon + 1).toLongLong(&dated);
        return sized && dated && size >= 0 ? Stamp{size, modified} : Stamp{other};
    }
    bool held() const { return size != none; }
    // Whether the walk found the file as the index read it.
    bool matches(qint64 walkedSize, qint64 walkedModified) const {
        return size >= 0 && size == walkedSize && modified == walkedModified;
    }
};

// FNV-1a over UTF-16 units, continued from `hash`.
quint64 hashed(QStringView text, quint64 hash = 1469598103934665603ULL) {
    for (const QChar c : text) {
        hash = (hash ^ c.unicode()) * 1099511628211ULL;
    }
    return hash;
}

} // namespace

// What the index holds of the files of the last walk, by their place in it: kept between walks so
// that a walk's stamps tell which documents changed without a look at any file or a table of
// every key made again.
struct DocumentIndexer::Known {
    ScannedFiles files;
    std::vector<Stamp> stamps;
};

DocumentIndexer::DocumentIndexer(ManagedWorkspace workspace, QString extractProgram, QObject* parent,
                                 std::chrono::milliseconds timeout)
    : QObject(parent), workspace_(std::move(workspace)), program_(std::move(extractProgram)), timeout_(timeout) {}

DocumentIndexer::~DocumentIndexer() {
    stop_ = true;
    // Each thread's own things go on that thread, before it ends.
    indexing_.post([this] {
        store_.reset();
    });
    reading_.post([this] {
        previewExtractor_.reset();
        readerStore_.reset();
        readerRoot_.reset();
    });
}

// Markdown's text is the notes database's already: its search reads the notes.
bool DocumentIndexer::indexes(const QString& path) {
    const QString extension = extensionOf(path);
    return extension != u"md" && isReadableDocument(extension);
}

QString DocumentIndexer::databaseFile() const { return rules().join(workspace_.metadata(), databaseName()); }

// The index's file and its journals pass the metadata folder's rules before a connection opens it.
// A damaged file is emptied as it opens, and the banner says so.
std::unique_ptr<DocumentStore> DocumentIndexer::openStore() {
    const QString file = databaseFile();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        workspace_.assertMetadataFile(file + suffix);
    }
    auto store = std::make_unique<DocumentStore>(file);
    if (store->rebuilt()) {
        post([this] { Q_EMIT reported(QStringLiteral("문서 색인이 손상되어 새로 만들었습니다. 문서를 다시 읽습니다.")); });
    }
    return store;
}

QString DocumentIndexer::progressLine() const {
    if (!busy_ || total_ == 0) {
        return {};
    }
    const QLocale numbers(QLocale::English);
    return (recognizing_ ? QStringLiteral("문서 글자 인식 중 %1/%2") : QStringLiteral("문서 색인 중 %1/%2"))
        .arg(numbers.toString(done_), numbers.toString(total_));
}

bool DocumentIndexer::idle() const { return !busy_; }

void DocumentIndexer::post(std::function<void()> onUiThread) {
    QMetaObject::invokeMethod(this, std::move(onUiThread), Qt::QueuedConnection);
}

void DocumentIndexer::update(ScannedFiles files) {
    const quint64 generation = ++generation_;
    if (!busy_) {
        busy_ = true;
        Q_EMIT idleChanged();
    }
    indexing_.post([this, files = std::move(files), generation] { work(files, generation); });
}

// The helpers that read documents, each on a thread of its own, and what they hand over to the
// writing thread. Whatever ends the list (a newer walk, the end, a failure of the index) ends
// them: none is left running when this is destroyed.
class DocumentIndexer::Readers {
public:
    Readers() = default;
    Readers(const Readers&) = delete;
    Readers& operator=(const Readers&) = delete;
    ~Readers() {
        halt_ = true;
        helpers_.clear(); // joins each, its helper ended
    }

    // Starts `count` helpers, each running `work` until it returns.
    template <typename Work>
    void start(int count, Work work) {
        {
            const std::scoped_lock guard(lock_);
            reading_ += count;
        }
        for (int h = count; h > 0; --h) {
            helpers_.emplace_back([this, work] {
                platform::runInBackground(); // and so does its helper process
                work();
                const std::scoped_lock guard(lock_);
                --reading_;
                readOne_.notify_one();
            });
        }
    }
    // Set when the list ends: a helper stops at its next document, or in the middle of one.
    const std::atomic<bool>& halted() const { return halt_; }
    // A helper's side: a document read.
    void handOver(size_t i, Extraction&& read) {
        const std::scoped_lock guard(lock_);
        reads_.emplace_back(i, std::move(read));
        readOne_.notify_one();
    }
    // The writing thread's side: each document read goes to `write`, on this thread, until every
    // helper has ended and all is taken, or `stop` says so (asked at least every 100 ms).
    template <typename Stop, typename Write>
    void drain(Stop stop, Write write) {
        for (;;) {
            bool finished = false;
            std::optional<Read> read = take(finished);
            if (finished || stop()) {
                return;
            }
            if (read) {
                write(std::move(*read));
            }
        }
    }

private:
    // The next document read, if one comes in a short wait; `finished` once every helper has ended
    // and all is taken.
    std::optional<Read> take(bool& finished) {
        std::unique_lock guard(lock_);
        readOne_.wait_for(guard, std::chrono::milliseconds(100), [&] { return !reads_.empty() || reading_ == 0; });
        if (reads_.empty()) {
            finished = reading_ == 0;
            return std::nullopt;
        }
        Read read = std::move(reads_.front());
        reads_.pop_front();
        return read;
    }

    std::atomic<bool> halt_ = false;
    std::mutex lock_;
    std::condition_variable readOne_;
    std::deque<Read> reads_;
    int reading_ = 0;
    std::vector<std::jthread> helpers_; // last: joined before what they use goes
};

// The documents of the walk that are new or changed since the index read them, known by the
// walk's stamps; those the index holds that the walk did not find are removed from it.
QString DocumentIndexer::keyOf(Todo file) const { return known_->files.relativePath(file); }

QString DocumentIndexer::requestOf(Todo file) const { return requestPath(keyOf(file)); }

void DocumentIndexer::put(Todo file, const QString& stamp, const Extraction& read) {
    store_->put(keyOf(file), extensionOf(known_->files.name(file).toString()), stamp, read);
    known_->stamps[file] = Stamp::of(stamp);
}

std::vector<DocumentIndexer::Todo> DocumentIndexer::changedDocuments(const ScannedFiles& files) {
    // The category folders of documents and notes; the media folders hold none.
    QStringList documentFolders;
    for (const QString& category : ManagedWorkspace::categories()) {
        if (category != u"MP4" && category != u"MP3") {
            documentFolders << workspace_.folder(category);
        }
    }
    // Per folder of the walk: whether it holds documents, and its path below the root with the separator.
    std::vector<bool> holds;
    QStringList prefixes;
    for (const QString& folder : files.folders()) {
        holds.push_back(std::any_of(documentFolders.cbegin(), documentFolders.cend(),
                                    [&](const QString& documents) { return folder == documents || liesBeneath(folder, documents); }));
        prefixes << rules().relative(workspace_.root(), rules().join(folder, QStringLiteral("x"))).chopped(1);
    }
    const auto keyHash = [&](const ScannedFiles& of, const QStringList& prefixesOf, qsizetype i) {
        return hashed(of.name(i), hashed(prefixesOf[of.folderNumber(i)]));
    };
    // The documents of this walk by the hash of their key.
    std::vector<std::pair<quint64, quint32>> byKey;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (holds[files.folderNumber(i)] && indexes(files.name(i).toString())) {
            byKey.emplace_back(keyHash(files, prefixes, i), static_cast<quint32>(i));
        }
    }
    std::sort(byKey.begin(), byKey.end());
    const auto found = [&](quint64 hash, const auto& same) -> std::optional<quint32> {
        auto [from, to] = std::equal_range(byKey.begin(), byKey.end(), std::pair<quint64, quint32>{hash, 0},
                                           [](const auto& a, const auto& b) { return a.first < b.first; });
        for (; from != to; ++from) {
            if (same(from->second)) {
                return from->second;
            }
        }
        return std::nullopt;
    };
    auto next = std::make_unique<Known>(Known{files, std::vector<Stamp>(static_cast<size_t>(files.size()))});
    QStringList gone;
    if (!known_) {
        // The first list since the index opened: its stamps, once.
        store_->eachStamp([&](const QString& key, const QString& stamp) {
            const std::optional<quint32> at =
                found(hashed(key), [&](quint32 i) { return files.relativePath(i) == key; });
            if (at) {
                next->stamps[*at] = Stamp::of(stamp);
            } else {
                gone << key;
            }
        });
    } else {
        QStringList knownPrefixes;
        for (const QString& folder : known_->files.folders()) {
            knownPrefixes << rules().relative(workspace_.root(), rules().join(folder, QStringLiteral("x"))).chopped(1);
        }
        const ScannedFiles& before = known_->files;
        for (qsizetype k = 0; k < before.size(); ++k) {
            if (!known_->stamps[k].held()) {
                continue;
            }
            const std::optional<quint32> at = found(keyHash(before, knownPrefixes, k), [&](quint32 i) {
                return files.name(i) == before.name(k) && files.folder(i) == before.folder(k);
            });
            if (at) {
                next->stamps[*at] = known_->stamps[k];
            } else {
                gone << before.relativePath(k);
            }
        }
    }
    std::vector<Todo> todo;
    for (const auto& [hash, i] : byKey) {
        // A size of -1: gone since the walk (or no file of the root now): the next walk tells.
        if (files.fileSize(i) >= 0 && !next->stamps[i].matches(files.fileSize(i), files.modifiedMicros(i))) {
            todo.push_back(i);
        }
    }
    // In the walk's order, as they were read before.
    std::sort(todo.begin(), todo.end());
    known_ = std::move(next);
    // What is left was not in the walk: its file is gone.
    if (!gone.isEmpty()) {
        store_->begin();
        for (const QString& key : std::as_const(gone)) {
            store_->remove(key);
        }
        store_->commit();
        post([this] { Q_EMIT indexed(); });
    }
    return todo;
}

std::vector<DocumentIndexer::Read> DocumentIndexer::readAll(const std::vector<Todo>& todo, quint64 generation) {
    const int total = static_cast<int>(todo.size());
    post([this, total, generation] {
        if (generation == generation_) {
            done_ = 0;
            total_ = total;
            recognizing_ = false;
            Q_EMIT progressChanged();
        }
    });
    std::vector<Read> scans;
    Readers readers;
    std::atomic<size_t> next = 0;
    readers.start(helperCount(total), [this, &readers, &next, &todo] {
        DocumentExtractor extractor(program_, workspace_.root(), timeout_);
        for (size_t i; !readers.halted() && (i = next++) < todo.size();) {
            std::optional<Extraction> read = extractor.extract(requestOf(todo[i]), &readers.halted());
            if (!read) {
                break;
            }
            read->text = toNfc(read->text);
            readers.handOver(i, std::move(*read));
        }
    });
    QElapsedTimer sinceCommit;
    sinceCommit.start();
    QElapsedTimer sinceReport;
    sinceReport.start();
    int done = 0;
    bool open = false;
    readers.drain([this, generation] { return superseded(generation); }, [&](Read read) {
        const Todo item = todo[read.first];
        if (!open) {
            store_->begin();
            open = true;
        }
        steps::reached("documents.write");
        if (read.second.unrecognizedPages > 0 && read.second.failure.isEmpty()) {
            // Its text layer is found at once; a stamp of no file makes the next walk read it
            // again should recognition not finish in this one.
            put(item, read.second.stamp + QStringLiteral(":unrecognized"), read.second);
            scans.emplace_back(read.first, read.second);
        } else {
            put(item, read.second.stamp, read.second);
        }
        ++done;
        // Searches see the index grow in steps; a commit per document would cost a sync each.
        if (sinceCommit.elapsed() > 1000) {
            store_->commit();
            open = false;
            sinceCommit.restart();
            post([this] { Q_EMIT indexed(); });
        }
        if (sinceReport.elapsed() > 100) {
            sinceReport.restart();
            post([this, done, generation] {
                if (generation == generation_) {
                    done_ = done;
                    Q_EMIT progressChanged();
                }
            });
        }
    });
    if (open) {
        store_->commit();
        post([this] { Q_EMIT indexed(); });
    }
    return scans;
}

// Scanned pages are read by character recognition once every other document is in: by one
// helper, a document at a time, each committed as it comes.
void DocumentIndexer::recognizeAll(const std::vector<Todo>& todo, const std::vector<Read>& scans, quint64 generation) {
    post([this, total = static_cast<int>(scans.size()), generation] {
        if (generation == generation_) {
            recognizing_ = true;
            done_ = 0;
            total_ = total;
            Q_EMIT progressChanged();
        }
    });
    Readers readers;
    readers.start(1, [this, &readers, &scans, &todo] {
        DocumentExtractor extractor(program_, workspace_.root(), timeout_);
        for (size_t s = 0; !readers.halted() && s < scans.size(); ++s) {
            const auto& [i, first] = scans[s];
            std::optional<Extraction> read =
                extractor.extract(requestOf(todo[i]), &readers.halted(), first.unrecognizedPages);
            if (!read) {
                break;
            }
            read->text = toNfc(read->text);
            if (!read->failure.isEmpty() && !QStringView(first.text).trimmed().isEmpty()) {
                // Recognition failed (its time, a crash): the text layer stays, marked partial.
                Extraction kept = first;
                kept.partial = true;
                kept.unrecognizedPages = 0;
                read = std::move(kept);
            }
            readers.handOver(i, std::move(*read));
        }
    });
    int recognized = 0;
    readers.drain([this, generation] { return superseded(generation); }, [&](Read read) {
        const Todo item = todo[read.first];
        store_->begin();
        put(item, read.second.stamp, read.second);
        store_->commit();
        ++recognized;
        post([this, recognized, generation] {
            if (generation == generation_) {
                done_ = recognized;
                Q_EMIT progressChanged();
            }
            Q_EMIT indexed();
        });
    });
}

bool DocumentIndexer::superseded(quint64 generation) const { return stop_ || generation != generation_; }

void DocumentIndexer::work(const ScannedFiles& files, quint64 generation) {
    if (superseded(generation)) {
        return;
    }
    // Nobody waits for the index: a refresh, a search and the screen go first.
    platform::runInBackground();
    QString failure;
    try {
        if (!store_) {
            store_ = openStore();
            known_.reset();
        }
        const std::vector<Todo> todo = changedDocuments(files);
        const std::vector<Read> scans = readAll(todo, generation);
        if (!scans.empty() && !superseded(generation)) {
            recognizeAll(todo, scans, generation);
        }
        post([this, unread = store_->unreadCount()] {
            if (unread != unread_) {
                unread_ = unread;
                Q_EMIT progressChanged();
            }
        });
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        qCWarning(log::documents) << "indexing stopped:" << failure; // the banner says it once
        store_.reset(); // the next walk opens it again: indexing resumes once it can write
        known_.reset(); // and reads the stamps it holds afresh
    }
    post([this, generation, failure] {
        // Said once: the same failure again at the next walks is no news.
        if (!failure.isEmpty() && failure != failure_) {
            Q_EMIT reported(QStringLiteral("문서 색인 실패: ") + failure);
        }
        failure_ = failure;
        if (generation == generation_) {
            busy_ = false;
            recognizing_ = false;
            done_ = total_ = 0;
            Q_EMIT progressChanged();
            Q_EMIT idleChanged();
        }
    });
}


QCoro::Task<QList<ContentMatch>> DocumentIndexer::search(QString folder, QStringList kinds, QString query, int offset,
                                                         int limit, std::shared_ptr<const std::atomic<bool>> cancel) {
    const QString folderKey = folder == workspace_.root() ? QString() : rules().relative(workspace_.root(), folder);
    const QString needle = toNfc(query);
    auto find = [this, folderKey, kinds, needle, offset, limit, cancel]() -> QList<ContentMatch> {
        if (cancel && cancel->load()) {
            return {};
        }
        if (!readerStore_) {
            readerStore_ = openStore();
        }
        return readerStore_->search(folderKey, kinds, needle, offset, limit, cancel.get());
    };
    return reading_.run(std::move(find));
}

QCoro::Task<qint64> DocumentIndexer::count(QString folder, QStringList kinds, QString query, bool byPath,
                                           std::shared_ptr<const std::atomic<bool>> cancel) {
    const QString folderKey = folder == workspace_.root() ? QString() : rules().relative(workspace_.root(), folder);
    auto count = [this, folderKey, kinds, needle = toNfc(query), byPath, cancel]() -> qint64 {
        if (cancel && cancel->load()) {
            return 0;
        }
        if (!readerStore_) {
            readerStore_ = openStore();
        }
        return readerStore_->count(folderKey, kinds, needle, byPath, cancel.get());
    };
    return reading_.run(std::move(count));
}

QCoro::Task<QList<UnreadDocument>> DocumentIndexer::unread(int offset, int limit) {
    auto list = [this, offset, limit]() -> QList<UnreadDocument> {
        if (!readerStore_) {
            readerStore_ = openStore();
        }
        return readerStore_->unread(offset, limit);
    };
    return reading_.run(std::move(list));
}

QCoro::Task<Extraction> DocumentIndexer::read(QString path) {
    auto readNow = [this, path]() -> Extraction {
        // A queued preview starts here, its click's check long past: all below goes by the held root.
        steps::reached("documents.preview");
        const QString key = rules().relative(workspace_.root(), path);
        const QString request = requestPath(key);
        QString stamp;
        try {
            if (!readerRoot_) {
                readerRoot_ = std::make_unique<platform::Folder>(platform::Folder::open(workspace_.root()));
            }
            stamp = currentStamp(*readerRoot_, request);
        } catch (const std::exception& error) {
            return Extraction{.failure = QString::fromUtf8(error.what())};
        }
        try {
            if (!readerStore_) {
                readerStore_ = openStore();
            }
            if (std::optional<StoredDocument> stored = readerStore_->document(key); stored && stored->stamp == stamp) {
                stored->extraction.stamp = stored->stamp;
                return stored->extraction;
            }
        } catch (const DatabaseError& error) {
            // Without the index the document is read all the same.
            qCWarning(log::documents) << "preview without the index:" << error.what();
        }
        if (!previewExtractor_) {
            previewExtractor_ = std::make_unique<DocumentExtractor>(program_, workspace_.root(), timeout_);
        }
        std::optional<Extraction> read = previewExtractor_->extract(request, &stop_);
        return read ? *read : Extraction{};
    };
    return reading_.run(std::move(readNow));
}

QCoro::Task<std::optional<int>> DocumentIndexer::knownPages(QString path) {
    auto look = [this, path]() -> std::optional<int> {
        const QString key = rules().relative(workspace_.root(), path);
        try {
            if (!readerRoot_) {
                readerRoot_ = std::make_unique<platform::Folder>(platform::Folder::open(workspace_.root()));
            }
            const QString stamp = currentStamp(*readerRoot_, requestPath(key));
            if (!readerStore_) {
                readerStore_ = openStore();
            }
            if (std::optional<StoredDocument> stored = readerStore_->document(key); stored && stored->stamp == stamp) {
                return stored->extraction.pages;
            }
        } catch (const std::exception&) {
            // Not known: the properties go without.
        }
        return std::nullopt;
    };
    return reading_.run(std::move(look));
}

} // namespace quorvia
