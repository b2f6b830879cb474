/*
 * Checks path handling as pure text for two rule sets, windowsRules and posixRules, side by side
 * in one process. The table tests carry a pointer to the rule set in each row, so the same test
 * body runs both and the row decides what counts as a separator, a root or an equal letter. The
 * last two tests call the rule sets directly. No file or folder is created: the paths are only
 * examples.
 */
#include "platform/path_rules.h"

#include <QtTest>

using namespace quorvia::paths;

// Test columns store values by meta type, which lets a row carry this pointer.
Q_DECLARE_METATYPE(const Rules*)

class PathRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalize_data() {
        QTest::addColumn<const Rules*>("rules");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const Rules* w = &windowsRules;
        const Rules* p = &posixRules;
        QTest::newRow("win separators unified") << w << "C:/Users/me\\Documents/" << "C:\\Users\\me\\Documents";
        QTest::newRow("win duplicate separators") << w << "C:\\a\\\\b\\\\\\" << "C:\\a\\b";
        QTest::newRow("win dot and dot-dot") << w << "C:\\a\\.\\b\\..\\c" << "C:\\a\\c";
        // Nothing lies above a root, so the extra step up is dropped; a relative path has to keep
        // it, as below.
        QTest::newRow("win dot-dot above drive root") << w << "C:\\..\\a" << "C:\\a";
        // The root keeps its separator: "C:" alone would mean the current folder of that drive.
        QTest::newRow("win drive root") << w << "C:\\" << "C:\\";
        // Server and share together form the root, so the step up removes only x.
        QTest::newRow("win unc") << w << "\\\\server\\share\\x\\..\\y" << "\\\\server\\share\\y";
        // The first ".." has nothing to cancel and stays, the second cancels a, and the third
        // stays again: two steps up, then b.
        QTest::newRow("win relative dot-dot kept") << w << "..\\a\\..\\..\\b" << "..\\..\\b";
        // When every segment cancels, the result is "." and not an empty text.
        QTest::newRow("win empty relative") << w << "a\\.." << ".";
        QTest::newRow("posix basic") << p << "/home//me/./Documents/../x/" << "/home/me/x";
        QTest::newRow("posix root") << p << "/" << "/";
        QTest::newRow("posix backslash is a name") << p << "/a\\b" << "/a\\b";
        QTest::newRow("posix dot-dot above root") << p << "/../a" << "/a";
    }
    void normalize() {
        QFETCH(const Rules*, rules);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(rules->normalize(path), expected);
    }

    void isWithin_data() {
        QTest::addColumn<const Rules*>("rules");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("child");
        QTest::addColumn<bool>("within");
        const Rules* w = &windowsRules;
        const Rules* p = &posixRules;
        QTest::newRow("win below") << w << "C:\\Users\\me\\Documents\\Q" << "C:\\Users\\me\\Documents\\Q\\PDF\\a.pdf" << true;
        // The closing separator goes in normalising, leaving two equal paths, and a folder is not
        // within itself.
        QTest::newRow("win itself") << w << "C:\\Q" << "C:\\Q\\" << false;
        QTest::newRow("win sibling with same prefix") << w << "C:\\Q" << "C:\\Q2\\a" << false;
        QTest::newRow("win other case") << w << "C:\\Q" << "c:\\q\\a" << true;
        // Resolved before comparing: C:\Q\..\R is C:\R, although its text starts with the parent.
        QTest::newRow("win dot-dot escape") << w << "C:\\Q" << "C:\\Q\\..\\R" << false;
        // A root already ends in a separator. Adding another before comparing prefixes would look
        // for "C:\\" and miss C:\a.
        QTest::newRow("win below drive root") << w << "C:\\" << "C:\\a" << true;
        QTest::newRow("posix below") << p << "/home/me/Documents/Quorvia" << "/home/me/Documents/Quorvia/MD/a.md" << true;
        QTest::newRow("posix other case is a sibling") << p << "/docs/Quorvia" << "/docs/quorvia/a" << false;
        QTest::newRow("posix sibling with same prefix") << p << "/docs/Quorvia" << "/docs/Quorvia1" << false;
        QTest::newRow("posix below root") << p << "/" << "/a" << true;
        // Depends on the current folder that isWithin passes: a/b becomes /cwd/a/b, which is below
        // /cwd.
        QTest::newRow("posix relative resolved against current") << p << "/cwd" << "a/b" << true;
    }
    void isWithin() {
        QFETCH(const Rules*, rules);
        QFETCH(QString, parent);
        QFETCH(QString, child);
        QFETCH(bool, within);
        // The current folder must be absolute under the row's own rules, so it is chosen by
        // comparing the pointer.
        const QString current = rules == &windowsRules ? QStringLiteral("C:\\cwd") : QStringLiteral("/cwd");
        QCOMPARE(rules->isWithin(parent, child, current), within);
    }

    void pieces_data() {
        QTest::addColumn<const Rules*>("rules");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<QString>("dirname");
        QTest::addColumn<QString>("basename");
        const Rules* w = &windowsRules;
        const Rules* p = &posixRules;
        QTest::newRow("win file") << w << "C:\\a\\b.txt" << true << "C:\\a" << "b.txt";
        QTest::newRow("win top") << w << "C:\\a" << true << "C:\\" << "a";
        // A drive without a separator is relative to that drive's current folder. The dirname
        // stays "C:", since "C:\" would be another place.
        QTest::newRow("win drive relative") << w << "C:a" << false << "C:" << "a";
        // dirname cuts the text without normalising it, so the forward slash in "C:/a" survives.
        QTest::newRow("win forward slashes") << w << "C:/a/b" << true << "C:/a" << "b";
        // As with a drive root, the share keeps its closing separator when it is the dirname.
        QTest::newRow("win unc") << w << "\\\\srv\\share\\a" << true << "\\\\srv\\share\\" << "a";
        // Without a folder part the dirname is ".", which still names a usable folder.
        QTest::newRow("win relative") << w << "a" << false << "." << "a";
        QTest::newRow("posix file") << p << "/a/b.txt" << true << "/a" << "b.txt";
        // A closing separator is ignored, otherwise the basename would be empty.
        QTest::newRow("posix trailing separator") << p << "/a/b/" << true << "/a" << "b";
        QTest::newRow("posix top") << p << "/a" << true << "/" << "a";
        QTest::newRow("posix relative") << p << "a/b" << false << "a" << "b";
    }
    void pieces() {
        QFETCH(const Rules*, rules);
        QFETCH(QString, path);
        QFETCH(bool, absolute);
        QFETCH(QString, dirname);
        QFETCH(QString, basename);
        QCOMPARE(rules->isAbsolute(path), absolute);
        QCOMPARE(rules->dirname(path), dirname);
        QCOMPARE(rules->basename(path), basename);
    }

    // A dialog's "C:/…" and a listing's "C:\…" are the same text once in native form.
    void nativeForm() {
        QCOMPARE(windowsRules.native(QStringLiteral("C:/Users/me/Documents/Q/PDF/a.pdf")),
                 QStringLiteral("C:\\Users\\me\\Documents\\Q\\PDF\\a.pdf"));
        // Both leading slashes are converted and kept as two; merging them would lose the server
        // prefix.
        QCOMPARE(windowsRules.native(QStringLiteral("//srv/share\\a")), QStringLiteral("\\\\srv\\share\\a"));
        QCOMPARE(posixRules.native(QStringLiteral("/a\\b/c")), QStringLiteral("/a\\b/c"));
    }

    void joinAndAbsolute() {
        QCOMPARE(windowsRules.join(QStringLiteral("C:\\Users\\me"), QStringLiteral("Documents")),
                 QStringLiteral("C:\\Users\\me\\Documents"));
        // A separator is added only where the base lacks one, so a root does not end up with two.
        QCOMPARE(windowsRules.join(QStringLiteral("C:\\"), QStringLiteral("a")), QStringLiteral("C:\\a"));
        QCOMPARE(posixRules.join(QStringLiteral("/home/me"), QStringLiteral("문서")), QStringLiteral("/home/me/문서"));
        // An absolute path comes back unchanged, not normalised.
        QCOMPARE(posixRules.absolute(QStringLiteral("/a/./b"), QStringLiteral("/cwd")), QStringLiteral("/a/./b"));
        QCOMPARE(posixRules.absolute(QStringLiteral("b"), QStringLiteral("/cwd")), QStringLiteral("/cwd/b"));
        // Folding lowers case only under the Windows rules; under POSIX rules two spellings are
        // two names and must stay apart.
        QCOMPARE(windowsRules.foldCase(QStringLiteral("C:\\Quorvia")), QStringLiteral("c:\\quorvia"));
        QCOMPARE(posixRules.foldCase(QStringLiteral("/Quorvia")), QStringLiteral("/Quorvia"));
    }
};

QTEST_APPLESS_MAIN(PathRulesTest)
#include "test_path_rules.moc"
