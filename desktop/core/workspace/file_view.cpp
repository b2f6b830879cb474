#include "workspace/file_view.h"

#include "async.h"
#include "platform/platform.h"
#include "search/search_query.h"

#include <algorithm>

namespace quorvia {

QStringList categoryExtensions(const QString& category) {
    // Office documents of every kind a Korean office keeps, Hangul's own formats apart.
    if (category == u"DOC") {
        return {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("xlsx"), QStringLiteral("xls"),
                QStringLiteral("pptx"), QStringLiteral("ppt"), QStringLiteral("odt"), QStringLiteral("ods"),
                QStringLiteral("odp"), QStringLiteral("rtf")};
    }
    if (category == u"HWP") {
        return {QStringLiteral("hwp"), QStringLiteral("hwpx"), QStringLiteral("hml")};
    }
    if (category == u"ENEX") {
        return {QStringLiteral("enex"), QStringLiteral("txt"), QStringLiteral("md")};
    }
    // What phones and cameras record: iPhones write QuickTime, some players keep .m4v.
    if (category == u"MP4") {
        return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    }
    return {category.toLower()};
}

namespace {

QStringList ownKinds(const QString& category) {
    return category == u"ENEX" ? QStringList{QStringLiteral("enex")} : categoryExtensions(category);
}

} // namespace

std::optional<QString> categoryOfExtension(const QString& extension) {
    for (const QString& category : ManagedWorkspace::categories()) {
        if (ownKinds(category).contains(extension)) {
            return category;
        }
    }
    return std::nullopt;
}

QStringList everyCategoryExtensions() {
    QStringList extensions;
    for (const QString& category : ManagedWorkspace::categories()) {
        extensions += ownKinds(category);
    }
    return extensions;
}

QStringList importableExtensions(const QString& category) {
    QStringList extensions = categoryExtensions(category);
    for (const QString& other : ManagedWorkspace::categories()) {
        for (const QString& extension : ownKinds(other)) {
            if (!extensions.contains(extension)) {
                extensions << extension;
            }
        }
    }
    return extensions;
}

bool liesBeneath(const QString& path, const QString& base) {
    if (path.size() <= base.size()) {
        return false;
    }
    auto fold = [](QChar c) -> char16_t {
        const char16_t u = c.unicode();
        if (u == u'\\') {
            return u'/';
        }
        return (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + 32) : u;
    };
    for (qsizetype i = 0; i < base.size(); ++i) {
        if (fold(path[i]) != fold(base[i])) {
            return false;
        }
    }
    // The base itself may end in a separator (a drive root).
    return fold(path[base.size()]) == u'/' || (!base.isEmpty() && fold(base.back()) == u'/');
}

QStringList categoryFolders(const QStringList& folders, const QString& categoryFolder) {
    QStringList out;
    for (const QString& folder : folders) {
        if (folder == categoryFolder || liesBeneath(folder, categoryFolder)) {
            out.append(folder);
        }
    }
    return out;
}

bool hasFileExtension(const QString& path, const QStringList& extensions) {
    const QString name = rules().basename(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

QStringList FileView::extensions() const { return category.isEmpty() ? everyCategoryExtensions() : categoryExtensions(category); }

bool FileView::ownKind(const QString& path) const { return hasFileExtension(path, extensions()); }

namespace {

// Of the view by its kind: one of its own, or one of the other files of its category folder.
bool ofTheView(const QString& path, const QStringList& allowed, const QString& othersIn) {
    return hasFileExtension(path, allowed) || (!othersIn.isEmpty() && liesBeneath(path, othersIn));
}

// Whether the name's extension, in any case, is one of `allowed` (lower case): without a string made.
bool nameHasExtension(QStringView name, const QStringList& allowed) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        return false;
    }
    const QStringView extension = name.sliced(dot + 1);
    return std::any_of(allowed.cbegin(), allowed.cend(), [extension](const QString& kind) {
        return extension.compare(kind, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

bool FileView::listsByPath(const ManagedWorkspace& workspace, const QString& path, const SearchQuery& search) const {
    return (path == scope || liesBeneath(path, scope)) && ofTheView(path, extensions(), othersIn)
        && (search.isEmpty() || matchesText(search, rules().relative(workspace.root(), path)));
}

std::vector<quint32> FileView::listedIn(const ScannedFiles& files, const std::function<bool()>& stale) const {
    const QStringList allowed = extensions();
    // Over the path below the root, so that its folders match too.
    const SearchQuery search(query);
    // The place tests once per folder: a root's files lie in far fewer folders.
    std::vector<bool> inScope;
    std::vector<bool> ofOthers; // the other files of the category folder
    for (const QString& folder : files.folders()) {
        inScope.push_back(folder == scope || liesBeneath(folder, scope));
        ofOthers.push_back(!othersIn.isEmpty() && (folder == othersIn || liesBeneath(folder, othersIn)));
    }
    const QString scopeName = rules().basename(scope);
    std::vector<quint32> out;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (stale && (i + 1) % 4096 == 0 && stale()) {
            return {};
        }
        const quint32 folder = files.folderNumber(i);
        // A file is in the scope when its folder is or lies beneath it (or it is the scope itself).
        if (!inScope[folder] && !(files.name(i) == scopeName && files.path(i) == scope)) {
            continue;
        }
        if (!ofOthers[folder] && !nameHasExtension(files.name(i), allowed)) {
            continue;
        }
        if (!search.isEmpty() && !matches(search, files.key(i))) {
            continue;
        }
        out.push_back(static_cast<quint32>(i));
    }
    return out;
}

QStringList FileView::visibleFiles(const ManagedWorkspace& workspace, const QStringList& files, bool checkFiles,
                                   const std::function<bool()>& stale) const {
    const ScannedFiles given = ScannedFiles::ofPaths(workspace.root(), files);
    QStringList out;
    const std::vector<quint32> listed = listedIn(given, stale);
    // The file-system test comes last because it is the costly one.
    const std::function<bool(const QString&)> inside = checkFiles ? workspace.containsFileTest() : nullptr;
    for (size_t n = 0; n < listed.size(); ++n) {
        if (stale && (n + 1) % 256 == 0 && stale()) {
            return {};
        }
        QString path = files[listed[n]];
        if (!inside || inside(path)) {
            out.append(std::move(path));
        }
    }
    return out;
}

// Not a coroutine: the work captures copies made here (see offThread).
QCoro::Task<QStringList> FileView::visibleFilesOffThread(ManagedWorkspace workspace, QStringList files,
                                                         bool checkFiles, std::function<bool()> stale) const {
    return offThread([view = *this, workspace = std::move(workspace), files = std::move(files), checkFiles,
                      stale = std::move(stale)] { return view.visibleFiles(workspace, files, checkFiles, stale); });
}

} // namespace quorvia
