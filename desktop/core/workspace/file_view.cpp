#include "workspace/file_view.h"

#include "async.h"
#include "platform/platform.h"
#include "search/search_query.h"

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

SearchKeys fileSearchKeys(const QString& root, const QStringList& files) {
    SearchKeys keys;
    keys.reserve(files.size(), files.size() * (files.isEmpty() ? 0 : files.constFirst().size() - root.size()));
    for (const QString& path : files) {
        keys.append(rules().relative(root, path));
    }
    return keys;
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

} // namespace

bool FileView::listsByPath(const ManagedWorkspace& workspace, const QString& path, const SearchQuery& search) const {
    return (path == scope || liesBeneath(path, scope)) && ofTheView(path, extensions(), othersIn)
        && (search.isEmpty() || matchesText(search, rules().relative(workspace.root(), path)));
}

QStringList FileView::visibleFiles(const ManagedWorkspace& workspace, const QStringList& files, bool checkFiles,
                                   const std::function<bool()>& stale, const SearchKeys& keys) const {
    const QStringList allowed = extensions();
    // Over the path below the root, so that its folders match too.
    const SearchQuery search(query);
    QStringList out;
    // The conditions are all tested; the file-system test comes last because it is the costly one.
    const bool keyed = keys.size() == files.size();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        if (stale && (i + 1) % 256 == 0 && stale()) {
            return {};
        }
        if (path != scope && !liesBeneath(path, scope)) {
            continue;
        }
        if (!ofTheView(path, allowed, othersIn)) {
            continue;
        }
        if (!search.isEmpty() && !(keyed ? matches(search, keys.at(i))
                                         : matchesText(search, rules().relative(workspace.root(), path)))) {
            continue;
        }
        if (checkFiles && !workspace.containsFile(path)) {
            continue;
        }
        out.append(path);
    }
    return out;
}

// Not a coroutine: the work captures copies made here (see offThread).
QCoro::Task<QStringList> FileView::visibleFilesOffThread(ManagedWorkspace workspace, QStringList files,
                                                         bool checkFiles, std::function<bool()> stale,
                                                         SearchKeys keys) const {
    return offThread([view = *this, workspace = std::move(workspace), files = std::move(files), checkFiles,
                      stale = std::move(stale), keys = std::move(keys)] {
        return view.visibleFiles(workspace, files, checkFiles, stale, keys);
    });
}

} // namespace quorvia
