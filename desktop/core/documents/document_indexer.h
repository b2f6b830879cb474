#pragma once

#include "async.h"
#include "documents/document_store.h"
#include "documents/extractor.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace quorvia {

// Keeps the index of document contents in line with the root: after each walk it reads the new
// and changed documents through helper processes (several at once) and forgets those that are
// gone, on a thread of its own, so that no refresh, search or start waits for it. A newer walk replaces the list
// it works through. Searches and previews read the index on another thread.
class DocumentIndexer : public QObject {
    Q_OBJECT
public:
    DocumentIndexer(ManagedWorkspace workspace, QString extractProgram, QObject* parent = nullptr,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30));
    ~DocumentIndexer() override;

    // The files of a walk: the documents among them are indexed.
    void update(ScannedFiles files);
    // "문서 색인 중 1,234/5,000" while it reads, "문서 글자 인식 중 2/7" while it then reads the
    // scanned pages of its list by character recognition, else empty.
    QString progressLine() const;
    // No list waits and none is being worked through.
    bool idle() const;
    // How many documents of the index could not be read, as of its last list.
    qint64 unreadCount() const { return unread_; }
    // Those documents by key, a page from `offset` on, each with its reason.
    QCoro::Task<QList<UnreadDocument>> unread(int offset, int limit);
    // The last failure of the index itself (the database), or empty.
    const QString& failure() const { return failure_; }

    // Documents under `folder` (absolute; the root for all) with one of `kinds` whose text
    // contains `query`. `cancel`: set when the answer is no longer wanted.
    QCoro::Task<QList<ContentMatch>> search(QString folder, QStringList kinds, QString query, int offset, int limit,
                                            std::shared_ptr<const std::atomic<bool>> cancel = {});
    // How many documents `search` finds in all; without those whose path matches the query too
    // when `byPath` is false.
    QCoro::Task<qint64> count(QString folder, QStringList kinds, QString query, bool byPath,
                              std::shared_ptr<const std::atomic<bool>> cancel = {});
    // The text of a document for the preview: the index's when it is current, else read now; a
    // file that can't be opened from the root any more (a link swapped in) gives its reason.
    QCoro::Task<Extraction> read(QString path);

    // The pages the index holds for the document at `path` as its bytes are now; nothing when it
    // holds none (not read yet, changed since, or a kind without pages). Never reads the document.
    QCoro::Task<std::optional<int>> knownPages(QString path);

    static bool indexes(const QString& path);
    QString databaseFile() const;

Q_SIGNALS:
    void progressChanged();
    // Documents were committed to the index: content searches may answer differently.
    void indexed();
    void idleChanged();
    // A line for the banner: the index failed (once for a failure that stays), or was rebuilt.
    void reported(const QString& line);

private:
    class Readers;
    using Todo = quint32; // a document by its place in the list worked through
    using Read = std::pair<size_t, Extraction>; // a document of the list, as a helper read it

    void work(const ScannedFiles& files, quint64 generation);
    // The documents of `files` new or changed since the index read them, by the walk's stamps;
    // forgets those that are gone. On the indexing thread.
    std::vector<Todo> changedDocuments(const ScannedFiles& files);
    QString keyOf(Todo file) const;
    QString requestOf(Todo file) const;
    void put(Todo file, const QString& stamp, const Extraction& read);
    std::vector<Read> readAll(const std::vector<Todo>& todo, quint64 generation);
    void recognizeAll(const std::vector<Todo>& todo, const std::vector<Read>& scans, quint64 generation);
    bool superseded(quint64 generation) const;
    void post(std::function<void()> onUiThread);
    std::unique_ptr<DocumentStore> openStore();

    ManagedWorkspace workspace_;
    QString program_;
    std::chrono::milliseconds timeout_;
    int done_ = 0;
    int total_ = 0;
    bool recognizing_ = false;
    qint64 unread_ = 0;
    bool busy_ = false;
    QString failure_;
    std::atomic<quint64> generation_{0};
    std::atomic<bool> stop_{false};

    // The indexing thread's own connection; its helpers live while it works through a list.
    std::unique_ptr<DocumentStore> store_;
    struct Known;
    std::unique_ptr<Known> known_; // what store_ holds of the list worked through last
    // The reading thread's own: its connection and, for previews, its helper.
    std::unique_ptr<DocumentStore> readerStore_;
    std::unique_ptr<DocumentExtractor> previewExtractor_;
    std::unique_ptr<platform::Folder> readerRoot_;
    // Last: their threads end before what they use goes.
    SerialWorker indexing_;
    SerialWorker reading_;
};

} // namespace quorvia
