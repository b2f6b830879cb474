/*
 * Works on paths purely as text, by POSIX or Windows rules, without touching the disk. rootLength
 * splits off the prefix that no step may cut into, and the other operations treat what follows as
 * names between separators. Comparisons run on normalized, case-folded text, so spellings such as
 * "a/./b" and "a/b" count as equal. Nothing here knows the current folder: callers pass it in
 * where a relative path has to be anchored.
 */
#include "path_rules.h"

#include <QStringList>

namespace quorvia::paths {

QChar Rules::separator() const { return style_ == Style::Windows ? u'\\' : u'/'; }

// On POSIX a backslash is an ordinary character of a name, so it must not split one.
bool Rules::isSeparator(QChar c) const {
    return c == u'/' || (style_ == Style::Windows && c == u'\\');
}

QString Rules::foldCase(const QString& path) const { return caseSensitive() ? path : path.toLower(); }

bool Rules::same(const QString& a, const QString& b) const { return foldCase(normalize(a)) == foldCase(normalize(b)); }

// Length of the root prefix: "/" on POSIX; "C:\", "\\server\share\" or "\" on Windows.
qsizetype Rules::rootLength(const QString& path) const {
    if (path.isEmpty()) {
        return 0;
    }
    if (style_ == Style::Posix) {
        return path.startsWith(u'/') ? 1 : 0;
    }
    // Two rounds, server then share, each taking the separator after it: "\\srv\share\x" gives 2 +
    // 4 + 6 = 12. A path that ends early gives its whole length.
    if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
        qsizetype i = 2;
        for (int part = 0; part < 2 && i <= path.size(); ++part) {
            while (i < path.size() && !isSeparator(path[i])) {
                ++i;
            }
            if (i < path.size()) {
                ++i;
            }
        }
        return i;
    }
    // A bare "C:" or "C:foo" gives 2, "C:\foo" gives 3; isAbsolute tells them apart by the root's
    // last character.
    if (path.size() >= 2 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == u':') {
        return (path.size() >= 3 && isSeparator(path[2])) ? 3 : 2;
    }
    return isSeparator(path[0]) ? 1 : 0;
}

bool Rules::isAbsolute(const QString& path) const {
    const qsizetype root = rootLength(path);
    // "C:foo" is relative to the drive's current folder.
    return root > 0 && isSeparator(path[root - 1]);
}

QString Rules::join(const QString& base, const QString& name) const {
    if (base.isEmpty()) {
        return name;
    }
    if (name.isEmpty() || isSeparator(base.back())) {
        return base + name;
    }
    return base + separator() + name;
}

// Trailing separators are dropped first, so "/a/b/" gives "/a", as "/a/b" does. A lone relative
// name gives "." and a root gives itself.
QString Rules::dirname(const QString& path) const {
    const qsizetype root = rootLength(path);
    qsizetype end = path.size();
    while (end > root && isSeparator(path[end - 1])) {
        --end;
    }
    qsizetype cut = end;
    while (cut > root && !isSeparator(path[cut - 1])) {
        --cut;
    }
    if (cut <= root) {
        return root > 0 ? path.left(root) : QStringLiteral(".");
    }
    while (cut > root && isSeparator(path[cut - 1])) {
        --cut;
    }
    return cut <= root ? path.left(root) : path.left(cut);
}

// "/a/b/" gives "b"; a path that is only a root gives an empty name.
QString Rules::basename(const QString& path) const {
    qsizetype end = path.size();
    const qsizetype root = rootLength(path);
    while (end > root && isSeparator(path[end - 1])) {
        --end;
    }
    qsizetype start = end;
    while (start > root && !isSeparator(path[start - 1])) {
        --start;
    }
    return path.mid(start, end - start);
}

QString Rules::absolute(const QString& path, const QString& current) const {
    return isAbsolute(path) ? path : join(current, path);
}

// The names of a path without its root, "." and empty names dropped and ".." resolved; a ".."
// that climbs past the start stays in a relative path and goes in an absolute one.
QStringList Rules::resolvedParts(const QString& rest, bool absolute) const {
    QStringList parts;
    qsizetype i = 0;
    while (i < rest.size()) {
        qsizetype j = i;
        while (j < rest.size() && !isSeparator(rest[j])) {
            ++j;
        }
        const QString part = rest.mid(i, j - i);
        if (part == u"..") {
            // A kept ".." can't be cancelled by the next one: relative "a/../../b" becomes "../b",
            // and "../../b" stays whole.
            if (!parts.isEmpty() && parts.back() != u"..") {
                parts.removeLast();
            } else if (!absolute) {
                parts.append(part);
            }
        } else if (!part.isEmpty() && part != u".") {
            parts.append(part);
        }
        i = j + 1;
    }
    return parts;
}

// The root's separators are unified too, so "C:/a" and "C:\a" come out the same. An empty relative
// result becomes ".", never an empty string.
QString Rules::normalize(const QString& path) const {
    const qsizetype rootLen = rootLength(path);
    QString root = path.left(rootLen);
    if (style_ == Style::Windows) {
        root.replace(u'/', u'\\');
    }
    const QString body = resolvedParts(path.mid(rootLen), isAbsolute(path)).join(separator());
    if (root.isEmpty()) {
        return body.isEmpty() ? QStringLiteral(".") : body;
    }
    if (!body.isEmpty() && !isSeparator(root.back())) {
        // "C:" followed by a relative part, or a UNC share without its trailing separator.
        return root + (style_ == Style::Windows && root.size() == 2 && root[1] == u':' ? QString() : QString(separator())) + body;
    }
    // The length test spares "C:\", which without its separator would mean the drive's current
    // folder.
    if (body.isEmpty() && root.size() > 3 && isSeparator(root.back())) {
        root.chop(1); // "\\server\share\" -> "\\server\share"
    }
    return root + body;
}

QString Rules::native(const QString& path) const {
    return style_ == Style::Windows ? QString(path).replace(u'/', u'\\') : path;
}

// Strictly inside: a path isn't within itself.
bool Rules::isWithin(const QString& parent, const QString& child, const QString& current) const {
    const QString p = foldCase(normalize(absolute(parent, current)));
    const QString c = foldCase(normalize(absolute(child, current)));
    if (c.size() <= p.size() || !c.startsWith(p)) {
        return false;
    }
    // A shared prefix isn't enough: "/a/bc" starts with "/a/b" but has "c" where a separator must
    // stand. A parent such as "/" already ends in one.
    return isSeparator(p.back()) || isSeparator(c[p.size()]);
}

// Cuts by length alone, so `path` must begin with `base`, spelled at the same length; equal paths
// give an empty string.
QString Rules::relative(const QString& base, const QString& path) const {
    QString rest = path.mid(base.size());
    while (!rest.isEmpty() && isSeparator(rest.front())) {
        rest.remove(0, 1);
    }
    return rest;
}

} // namespace quorvia::paths
