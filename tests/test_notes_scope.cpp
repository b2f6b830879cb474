/*
 * Builds one fixed list of notes over a temporary workspace and checks which of them a folder
 * scope keeps. Each row supplies the folder, whether source files are tested on disk, and the
 * titles that must remain, in order. Titles name the case a note stands for, so a failed
 * comparison shows which rule broke. Where files are tested, the off-thread check must agree with
 * the direct call.
 */
#include "test_support.h"
#include "workspace/notes_scope.h"
#include "workspace/workspace.h"

#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

// The notes page's scope, without a screen: which notes it shows.
class NotesScopeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notesIn_data() {
        QTest::addColumn<QString>("folder"); // relative to the root; empty: no folder chosen
        QTest::addColumn<bool>("checkFiles");
        QTest::addColumn<QStringList>("expected");
        // Same order as the sources in notesIn: list comparison is ordered, so each expected list
        // is a subsequence of this one.
        const QStringList everything{"new", "2024/a", "2024 backslash", "2024-old", "2024 itself", "outside", "gone",
                                     "link"};
        QTest::newRow("no folder, no file test") << "" << false << everything;
        QTest::newRow("no folder: regular files inside the root")
            << "" << true << QStringList{"new", "2024/a", "2024 backslash", "2024-old"};
        // The folder must be followed by a separator: the sibling with the same prefix is out.
        QTest::newRow("a folder and what lies below it")
            << "ENEX/2024" << false << QStringList{"2024/a", "2024 backslash", "2024 itself"};
        // "2024 itself" drops out here: its path lies in the scope but is a folder, not a regular
        // file.
        QTest::newRow("a folder with the file test") << "ENEX/2024" << true << QStringList{"2024/a", "2024 backslash"};
        QTest::newRow("exact text: another case is another folder") << "enex/2024" << false << QStringList{};
    }
    void notesIn() {
        QFETCH(QString, folder);
        QFETCH(bool, checkFiles);
        QFETCH(QStringList, expected);
        TemporaryProfile profile;
        const ManagedWorkspace ws = test::await(ManagedWorkspace::create(QStringLiteral("Quorvia")));
        const QString outside = profile.path(QStringLiteral("outside.enex"));
        test::writeFile(outside, "x");
        QUORVIA_SYMLINK(outside, ws.root() + QStringLiteral("/ENEX/link.enex"));
        // Newest first, as the search delivers them.
        const QList<std::pair<QString, QString>> sources{
            {"new", ws.root() + "/MD/new.md"},
            {"2024/a", ws.root() + "/ENEX/2024/a.enex"},
            {"2024 backslash", ws.root() + "/ENEX/2024\\b.enex"},
            {"2024-old", ws.root() + "/ENEX/2024-old/c.enex"},
            {"2024 itself", ws.root() + "/ENEX/2024"},
            {"outside", outside},
            {"gone", ws.root() + "/ENEX/gone.enex"},
            {"link", ws.root() + "/ENEX/link.enex"},
        };
        QList<Note> notes;
        for (const auto& [title, source] : sources) {
            // These four get no file: "gone" must stay missing, "outside" and "link" exist
            // already, and "2024 itself" is the folder that holds a.enex.
            if (title != u"gone" && title != u"outside" && title != u"link" && title != u"2024 itself") {
                test::writeFile(source, "x");
            }
            Note note;
            note.id = notes.size() + 1;
            note.title = title;
            note.sourceFile = source;
            notes << note;
        }
        // With "ENEX/2024" the scope is root/ENEX/2024, without a closing separator. Then
        // root/ENEX/2024\b.enex is kept, as a backslash counts as a separator too, and
        // root/ENEX/2024-old/c.enex is not.
        const NotesScope scope{folder.isEmpty() ? std::nullopt : std::optional(ws.root() + u'/' + folder)};
        auto titles = [](const QList<Note>& kept) {
            QStringList out;
            for (const Note& note : kept) {
                out << note.title;
            }
            return out;
        };
        QCOMPARE(titles(scope.notesIn(ws, notes, checkFiles)), expected);
        // checkedOffThread takes no flag, so only rows with the file test can share their expected
        // titles with it.
        if (checkFiles) {
            QCOMPARE(titles(test::await(scope.checkedOffThread(ws, notes))), expected);
        }
    }
};

QTEST_MAIN(NotesScopeTest)
#include "test_notes_scope.moc"
