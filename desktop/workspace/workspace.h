#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvia {

class AppDatabase;

// The one managed folder tree of a run. Holds only the root's absolute path; every path that
// the application lists, reads, opens or writes inside the root passes assertInside or
// containsFile first.
class ManagedWorkspace {
public:
    // The category folders, in the order of creation and of every listing.
    static const QStringList& categories();
    static QString metadataName() { return QStringLiteral(".quorvia"); }
    static QString outputName() { return QStringLiteral("출력"); }

    explicit ManagedWorkspace(QString root) : root_(std::move(root)) {}

    const QString& root() const { return root_; }

    // USERPROFILE joined with "Documents".
    static QString documents();
    // The rules message, or nothing when the name is acceptable.
    static std::optional<QString> validateName(const QString& name);
    static QCoro::Task<ManagedWorkspace> create(QString name);
    static QCoro::Task<std::optional<ManagedWorkspace>> restore();
    // LOCALAPPDATA joined with "Quorvia" and "workspace.json".
    static QString settings();
    QCoro::Task<void> remember() const;
    QCoro::Task<void> ensureFolders() const;

    // Raises unless the path is the root or lies inside it, lexically and on disk.
    // Resolves the root on every call: a cached answer could be stale after a link swap.
    void assertInside(const QString& path) const;
    bool containsFile(const QString& path) const;
    static bool _same(const QString& a, const QString& b);
    QString folder(const QString& name) const;
    QString metadata() const;

    // Preserves the notes of the older root-less database (Documents known folder,
    // "quorvia.sqlite") as Markdown files in ENEX\기존노트 and as notes of `db`, once per root.
    // Returns the number of notes inserted.
    QCoro::Task<int> migrateLegacy(AppDatabase db) const;
    QString legacyMarker() const;
    QString notesDatabase() const;

    // Blocking forms, for worker threads.
    static ManagedWorkspace createBlocking(const QString& name);
    static std::optional<ManagedWorkspace> restoreBlocking();
    void rememberBlocking() const;
    void ensureFoldersBlocking() const;

private:
    QString root_;
};

} // namespace quorvia
