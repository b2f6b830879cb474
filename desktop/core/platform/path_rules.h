#pragma once

#include <QString>
#include <QStringList>

namespace quorvia::paths {

enum class Style { Windows, Posix };

// Lexical path rules of one platform. Plain functions of the text, so both styles are
// testable anywhere; nothing here touches the file system.
class Rules {
public:
    explicit constexpr Rules(Style style) : style_(style) {}

    Style style() const { return style_; }
    QChar separator() const;
    bool isSeparator(QChar c) const;
    // Windows compares names without regard to case; POSIX file systems do not.
    bool caseSensitive() const { return style_ == Style::Posix; }
    QString foldCase(const QString& path) const;
    // The same path after normalising, ignoring case where the file system does.
    bool same(const QString& a, const QString& b) const;

    bool isAbsolute(const QString& path) const;
    QString join(const QString& base, const QString& name) const;
    QString dirname(const QString& path) const;
    QString basename(const QString& path) const;
    // A relative path is resolved against `current`; an absolute one is returned unchanged.
    QString absolute(const QString& path, const QString& current) const;
    QString normalize(const QString& path) const;
    // The path with this platform's separators and nothing else changed: a Windows dialog hands
    // back "C:/…", while listings give "C:\…", and the logic compares paths as text.
    QString native(const QString& path) const;
    // True when `child` lies strictly below `parent`, both made absolute and normalised.
    bool isWithin(const QString& parent, const QString& child, const QString& current) const;
    // Path of `path` below `base` (which must contain it), separators as they stand.
    QString relative(const QString& base, const QString& path) const;

private:
    qsizetype rootLength(const QString& path) const;
    QStringList resolvedParts(const QString& rest, bool absolute) const;

    Style style_;
};

inline constexpr Rules windowsRules{Style::Windows};
inline constexpr Rules posixRules{Style::Posix};

} // namespace quorvia::paths
