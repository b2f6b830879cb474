#pragma once

#include "documents/extractor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

struct sqlite3;

namespace quorvia {

// A document whose text matches a search: its key and a line around the first match, the match in it.
struct ContentMatch {
    QString key;
    QString snippet;
};

// A document that could not be read: its key and the reason.
struct UnreadDocument {
    QString key;
    QString reason;
};

// What the index holds of one document.
struct StoredDocument {
    QString stamp;
    Extraction extraction;
};

// The index of document contents: a SQLite file of its own in the metadata folder, a row per
// document (key relative to the root, change stamp, pages or failure), its text, and a full-text
// index of the text's search keys that answers the search's rule (search/search_query.h) for
// words of any length. Blocking; a value is used by one thread at a time.
class DocumentStore {
public:
    explicit DocumentStore(const QString& file);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // Every document's change stamp, by key.
    QHash<QString, QString> stamps();
    // Each document's key and stamp, without a table of them made.
    void eachStamp(const std::function<void(const QString& key, const QString& stamp)>& take);
    void put(const QString& key, const QString& kind, const QString& stamp, const Extraction& extraction);
    void remove(const QString& key);
    void begin();
    void commit();
    std::optional<StoredDocument> document(const QString& key);
    // The file was damaged when it was opened, and was emptied.
    bool rebuilt() const { return rebuilt_; }
    // The documents that could not be read, by key, and how many there are.
    QList<UnreadDocument> unread(int offset, int limit);
    qint64 unreadCount();
    // The documents under the folder `folderKey` (empty: all) of one of `kinds` (extensions)
    // whose text matches `query` by the search's rule: those whose key matches it too first, then
    // by how often the query occurs, then the newest; `cancel` interrupts the statement.
    QList<ContentMatch> search(const QString& folderKey, const QStringList& kinds, const QString& query, int offset,
                               int limit, const std::atomic<bool>* cancel = nullptr);
    // How many documents `search` finds in all; without those whose key matches too when
    // `byKey` is false (the file view lists them by their path already).
    qint64 count(const QString& folderKey, const QStringList& kinds, const QString& query, bool byKey = true,
                 const std::atomic<bool>* cancel = nullptr);

private:
    // The layout's version in the file: 0 for an empty file, -1 for one that can't be used as it is.
    int version();
    // An empty, damaged or unknown file gets the current layout, empty; an earlier one takes the steps.
    void prepare();
    void takeSteps();
    QString snippet(qint64 id, const QString& query);

    sqlite3* db_ = nullptr;
    bool rebuilt_ = false;
};

// The key separator of the platform's relative paths, for folder tests on keys.
QString documentKeySeparator();

} // namespace quorvia
