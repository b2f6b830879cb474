#include "documents/document_indexer.h"

#include "documents/document_text.h"
#include "errors.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "steps.h"
#include "text.h"
#include "workspace/file_view.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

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

// Kept apart from the notes database: its own writer never waits for a notes import.
QString databaseName() { return QStringLiteral("documents.sqlite"); }

} // namespace

DocumentIndexer::DocumentIndexer(ManagedWorkspace workspace, QString extractProgram, QObject* parent,
                                 std::chrono::milliseconds timeout)
    : QObject(parent), workspace_(std::move(workspace)), program_(std::move(extractProgram)), timeout_(timeout) {}

DocumentIndexer::~DocumentIndexer() {
    stop_ = true;
    // Each thread's own things go on that thread, before it ends.
    indexing_.post([this] {
        extractor_.reset();
        store_.reset();
    });
    reading_.post([this] {
        previewExtractor_.reset();
        readerStore_.reset();
        readerRoot_.reset();
    });
}

bool DocumentIndexer::indexes(const QString& path) { return isReadableDocument(extensionOf(path)); }

QString DocumentIndexer::databaseFile() const { return rules().join(workspace_.metadata(), databaseName()); }

// The index's file and its journals pass the metadata folder's rules before a connection opens it.
std::unique_ptr<DocumentStore> DocumentIndexer::openStore() const {
    const QString file = databaseFile();
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        workspace_.assertMetadataFile(file + suffix);
    }
    return std::make_unique<DocumentStore>(file);
}

QString DocumentIndexer::progressLine() const {
    if (!busy_ || total_ == 0) {
        return {};
    }
    const QLocale numbers(QLocale::English);
    return QStringLiteral("문서 색인 중 %1/%2").arg(numbers.toString(done_), numbers.toString(total_));
}

bool DocumentIndexer::idle() const { return !busy_; }

void DocumentIndexer::post(std::function<void()> onUiThread) {
    QMetaObject::invokeMethod(this, std::move(onUiThread), Qt::QueuedConnection);
}

void DocumentIndexer::update(QStringList files) {
    const quint64 generation = ++generation_;
    if (!busy_) {
        busy_ = true;
        Q_EMIT idleChanged();
    }
    indexing_.post([this, files = std::move(files), generation] { work(files, generation); });
}

void DocumentIndexer::work(const QStringList& files, quint64 generation) {
    auto superseded = [&] { return stop_ || generation != generation_; };
    if (superseded()) {
        return;
    }
    QString failure;
    try {
        if (!store_) {
            store_ = openStore();
        }
        if (!extractor_) {
            extractor_ = std::make_unique<DocumentExtractor>(program_, workspace_.root(), timeout_);
        }
        // Whether a document changed is asked of the file opened from here; what is stored is
        // what the helper read, with the stamp of the bytes it read.
        const platform::Folder root = platform::Folder::open(workspace_.root());
        QHash<QString, QString> stamps = store_->stamps();
        struct Todo {
            QString key, request, kind;
        };
        std::vector<Todo> todo;
        // The category folders of documents and notes; the media folders hold none.
        QStringList folders;
        for (const QString& category : ManagedWorkspace::categories()) {
            if (category != u"MP4" && category != u"MP3") {
                folders << workspace_.folder(category);
            }
        }
        for (const QString& path : files) {
            if (!indexes(path) || std::none_of(folders.cbegin(), folders.cend(), [&](const QString& folder) {
                    return liesBeneath(path, folder);
                })) {
                continue;
            }
            const QString key = rules().relative(workspace_.root(), path);
            const QString request = requestPath(key);
            QString stamp;
            try {
                stamp = currentStamp(root, request);
            } catch (const std::exception&) {
                continue; // gone since the walk (or no file of the root now): the next walk tells
            }
            const auto known = stamps.find(key);
            if (known == stamps.end() || known.value() != stamp) {
                todo.push_back({key, request, extensionOf(path)});
            }
            if (known != stamps.end()) {
                stamps.erase(known);
            }
        }
        // What is left was not in the walk: its file is gone.
        if (!stamps.isEmpty()) {
            store_->begin();
            for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
                store_->remove(it.key());
            }
            store_->commit();
            post([this] { Q_EMIT indexed(); });
        }
        const int total = static_cast<int>(todo.size());
        post([this, total, generation] {
            if (generation == generation_) {
                done_ = 0;
                total_ = total;
                Q_EMIT progressChanged();
            }
        });
        QElapsedTimer sinceCommit;
        sinceCommit.start();
        QElapsedTimer sinceReport;
        sinceReport.start();
        int done = 0;
        bool open = false;
        for (const Todo& item : todo) {
            if (superseded()) {
                break;
            }
            std::optional<Extraction> read = extractor_->extract(item.request, &stop_);
            if (!read) {
                break;
            }
            read->text = toNfc(read->text);
            if (!open) {
                store_->begin();
                open = true;
            }
            store_->put(item.key, item.kind, read->stamp, *read);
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
        }
        if (open) {
            store_->commit();
            post([this] { Q_EMIT indexed(); });
        }
        // An idle helper would only hold its memory until the next refresh brings documents.
        extractor_.reset();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        store_.reset();
    }
    post([this, generation, failure] {
        failure_ = failure;
        if (generation == generation_) {
            busy_ = false;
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
        } catch (const DatabaseError&) {
            // Without the index the document is read all the same.
        }
        if (!previewExtractor_) {
            previewExtractor_ = std::make_unique<DocumentExtractor>(program_, workspace_.root(), timeout_);
        }
        std::optional<Extraction> read = previewExtractor_->extract(request, &stop_);
        return read ? *read : Extraction{};
    };
    return reading_.run(std::move(readNow));
}

} // namespace quorvia
