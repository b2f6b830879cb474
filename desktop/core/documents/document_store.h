#pragma once

#include "documents/extractor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

struct sqlite3;

namespace quorvia {

// A document whose text contains a search: its key and a line around the first match.
struct ContentMatch {
    QString key;
    QString snippet;
};

// What the index holds of one document.
struct StoredDocument {
    QString stamp;
    Extraction extraction;
};

// The index of document contents: a SQLite file of its own in the metadata folder, a row per
// document (key relative to the root, change stamp, pages or failure) and its text in a
// trigram full-text table. Blocking; a value is used by one thread at a time.
class DocumentStore {
public:
    explicit DocumentStore(const QString& file);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    // Every document's change stamp, by key.
    QHash<QString, QString> stamps();
    void put(const QString& key, const QString& kind, const QString& stamp, const Extraction& extraction);
    void remove(const QString& key);
    void begin();
    void commit();
    std::optional<StoredDocument> document(const QString& key);
    // The documents under the folder `folderKey` (empty: all) of one of `kinds` (extensions)
    // whose text contains `query` (composed form, letters without case), by key; `cancel`
    // interrupts the statement.
    QList<ContentMatch> search(const QString& folderKey, const QStringList& kinds, const QString& query, int offset,
                               int limit, const std::atomic<bool>* cancel = nullptr);

private:
    QString snippet(qint64 id, const QString& query);

    sqlite3* db_ = nullptr;
};

// The key separator of the platform's relative paths, for folder tests on keys.
QString documentKeySeparator();

} // namespace quorvia
