#include "db/notes_db.h"
#include "document_support.h"
#include "documents/document_indexer.h"
#include "platform/platform.h"
#include "services.h"
#include "shell/file_actions.h"
#include "shell/shell_controller.h"
#include "steps.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

using namespace quorvia;

namespace {

// The main screen's controller on a fresh root, without a screen, its opener recorded and its
// trash in the temporary profile.
struct ActionsRoot : test::TemporaryRoot {
    std::shared_ptr<test::RecordingOpener> opener = std::make_shared<test::RecordingOpener>();
    std::unique_ptr<ShellController> controller;

    ActionsRoot() {
        services::setProgramOpener(opener);
        setDb(AppDatabase::atPath(ws.notesDatabase()));
        QDir().mkpath(trash());
    }
    ~ActionsRoot() {
        controller.reset();
        test::await(db().close());
    }
    // The desktop's trash of the profile ($XDG_DATA_HOME/Trash).
    QString trash() const { return profile.path(QStringLiteral("xdg-data/Trash")); }
    void start() {
        controller = std::make_unique<ShellController>(ws, QString());
        QTRY_VERIFY(controller->idle());
    }
    FileActions& actions() const { return *controller->fileActions(); }
    // PDF/swap/문서.pdf inside, a folder outside with a file of that name; at the step `step` the
    // folder PDF/swap is swapped once for a link to the outside one. The outside folder's path.
    QString swapFolderAt(std::string_view step, bool& swapped) {
        file(QStringLiteral("PDF/swap/문서.pdf"), "안쪽");
        const QString outside = profile.path(QStringLiteral("outside"));
        test::writeFile(outside + QStringLiteral("/문서.pdf"), "바깥");
        steps::setHook([this, step, outside, &swapped](std::string_view reached) {
            if (reached == step && !swapped) {
                swapped = QDir().rename(at(QStringLiteral("PDF/swap")), at(QStringLiteral("PDF/.held"))) &&
                          test::makeLink(outside, at(QStringLiteral("PDF/swap"))).error.isEmpty();
            }
        });
        return outside;
    }
    QStringList names(const QString& relative) const {
        return QDir(at(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};


// Empty where QFile::moveToTrash reaches a trash here, else why not; probed once.
QString trashUnsupported() {
    static const QString reason = [] {
        const test::TemporaryProfile scratch; // a trash of its own, gone with it
        QDir().mkpath(scratch.path(QStringLiteral("xdg-data/Trash")));
        QTemporaryDir dir;
        test::writeFile(dir.filePath(QStringLiteral("probe")), "x");
        QString inTrash;
        if (!QFile::moveToTrash(dir.filePath(QStringLiteral("probe")), &inTrash)) {
            return QStringLiteral("this system has no trash that QFile::moveToTrash reaches (Wine has no Recycle Bin)");
        }
        QFile::remove(inTrash);
        return QString();
    }();
    return reason;
}

// Empty where a rename that changes only a name's case takes effect, else why not; probed once.
QString caseRenameUnsupported() {
    static const QString reason = [] {
        QTemporaryDir dir;
        test::writeFile(dir.filePath(QStringLiteral("Probe")), "x");
        QFile::rename(dir.filePath(QStringLiteral("Probe")), dir.filePath(QStringLiteral("probe")));
        return QDir(dir.path()).entryList(QDir::Files) == QStringList{QStringLiteral("probe")}
                   ? QString()
                   : QStringLiteral("this system keeps a name's case on a rename that changes only the case (Wine)");
    }();
    return reason;
}

const QString rulesRefusal = QStringLiteral(
    "이름 바꾸기 실패: Invalid argument(s): 경로 없이 사용할 폴더 이름만 입력하세요. 특수문자·예약 이름은 사용할 수 없습니다.");

} // namespace

// The context menus' operations on real files of a root, without a screen.
class FileActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { steps::setHook({}); }

    void rename_data() {
        QTest::addColumn<QStringList>("present"); // in PDF/
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("result"); // the name it has then
        QTest::addColumn<QString>("banner");
        const QStringList reports{QStringLiteral("보고.pdf")};
        QTest::newRow("a free name") << reports << "보고.pdf" << "결과.pdf" << "결과.pdf" << "";
        QTest::newRow("a taken name gets the free name")
            << QStringList{"보고.pdf", "회의록.pdf", "회의록 (2).pdf"} << "보고.pdf" << "회의록.pdf" << "회의록 (3).pdf" << "";
        QTest::newRow("a taken folder name too") << QStringList{"보고.pdf", "자료/"} << "보고.pdf" << "자료" << "자료 (2)" << "";
        QTest::newRow("a folder") << QStringList{"2024/"} << "2024" << "2025" << "2025" << "";
        QTest::newRow("the same name") << reports << "보고.pdf" << "보고.pdf" << "보고.pdf" << "";
        // Where names ignore case the file's own name is no other's.
        QTest::newRow("only the case") << QStringList{"Report.pdf"} << "Report.pdf" << "report.pdf" << "report.pdf" << "";
        QTest::newRow("a colon") << reports << "보고.pdf" << "a:b.pdf" << "보고.pdf" << rulesRefusal;
        QTest::newRow("a reserved name") << reports << "보고.pdf" << "con.pdf" << "보고.pdf" << rulesRefusal;
        QTest::newRow("a trailing blank") << reports << "보고.pdf" << "보고.pdf " << "보고.pdf" << rulesRefusal;
        QTest::newRow("a dot name")
            << reports << "보고.pdf" << ".보고.pdf" << "보고.pdf"
            << "이름 바꾸기 실패: Invalid argument(s): 점(.)으로 시작하는 이름은 목록에 보이지 않습니다. 다른 이름을 입력하세요.";
    }
    void rename() {
        QFETCH(QStringList, present);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, result);
        QFETCH(QString, banner);
        if (QByteArray(QTest::currentDataTag()) == "only the case") {
            QUORVIA_SKIP_UNLESS_SUPPORTED(caseRenameUnsupported());
        }
        ActionsRoot f;
        for (const QString& name : present) {
            if (name.endsWith(u'/')) {
                QDir().mkpath(f.at(QStringLiteral("PDF/") + name));
            } else {
                f.file(QStringLiteral("PDF/") + name, name.toUtf8());
            }
        }
        f.start();
        f.controller->selectCategory(QStringLiteral("PDF"));
        QSignalSpy renamed(&f.actions(), &FileActions::renamed);
        test::await(f.actions().rename(f.at(QStringLiteral("PDF/") + from), to));
        QCOMPARE(f.controller->message(), banner);
        QVERIFY(f.names(QStringLiteral("PDF")).contains(result));
        if (banner.isEmpty()) {
            QCOMPARE(renamed.size(), 1);
            QCOMPARE(renamed[0][1].toString(), f.at(QStringLiteral("PDF/") + result));
            if (!from.endsWith(u'/') && present.first() == from && !present.contains(from + u'/')) {
                // Nothing overwritten: the moved file keeps its bytes, the others theirs.
                QCOMPARE(test::readFile(f.at(QStringLiteral("PDF/") + result)), from.toUtf8());
            }
            QCOMPARE(f.names(QStringLiteral("PDF")).size(), present.size());
        } else {
            QCOMPARE(renamed.size(), 0);
            QCOMPARE(f.names(QStringLiteral("PDF")), QStringList(present.begin(), present.end()));
        }
    }

    // The selection and a chosen folder follow a rename; the root's fixed folders keep their names.
    void theViewFollowsARename() {
        ActionsRoot f;
        f.file(QStringLiteral("PDF/2024/보고.pdf"));
        f.start();
        ShellController& c = *f.controller;
        c.selectCategory(QStringLiteral("PDF"));
        c.chooseFolder(f.at(QStringLiteral("PDF/2024")));
        test::await(c.open(f.at(QStringLiteral("PDF/2024/보고.pdf"))));
        test::await(f.actions().rename(f.at(QStringLiteral("PDF/2024")), QStringLiteral("2025")));
        QCOMPARE(c.chosenFolder(), std::optional(f.at(QStringLiteral("PDF/2025"))));
        QCOMPARE(c.selectedFile(), std::optional(f.at(QStringLiteral("PDF/2025/보고.pdf"))));
        QTRY_COMPARE(c.listedFiles(), QStringList{f.at(QStringLiteral("PDF/2025/보고.pdf"))});

        for (const QString& fixed : {QStringLiteral("PDF"), QStringLiteral("MP4/출력")}) {
            test::await(f.actions().rename(f.at(fixed), QStringLiteral("다른")));
            QCOMPARE(c.message(), QStringLiteral("이름 바꾸기 실패: Bad state: 루트와 그 기본 폴더는 이름을 바꾸거나 지울 수 없습니다: ") +
                                      f.at(fixed));
            QVERIFY(QFileInfo(f.at(fixed)).isDir());
        }
    }

    // A file goes to the trash the test points at, the banner offers to undo it, and undoing puts
    // it back where it was with its bytes; the trash then holds nothing of it.
    void deleteGoesToTheTrashAndUndoBringsItBack() {
        ActionsRoot f;
        QUORVIA_SKIP_UNLESS_SUPPORTED(trashUnsupported());
        f.file(QStringLiteral("PDF/2024/견적서.pdf"), "견적");
        f.file(QStringLiteral("PDF/2024/남는.pdf"), "남음");
        f.start();
        ShellController& c = *f.controller;
        c.selectCategory(QStringLiteral("PDF"));
        const QString file = f.at(QStringLiteral("PDF/2024/견적서.pdf"));
        test::await(c.open(file));
        test::await(f.actions().moveToTrash(file));
        QCOMPARE(c.message(), QStringLiteral("휴지통으로 옮겼습니다"));
        QCOMPARE(c.bannerAction(), QStringLiteral("되돌리기"));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(c.selectedFile(), std::nullopt);
        QTRY_COMPARE(c.listedFiles(), QStringList{f.at(QStringLiteral("PDF/2024/남는.pdf"))});
        const QString inTrash = f.trash() + QStringLiteral("/files/견적서.pdf");
        QCOMPARE(test::readFile(inTrash), QByteArray("견적"));
        // The desktop's record names the user's path, from which its own "restore" works too.
        const QByteArray record = test::readFile(f.trash() + QStringLiteral("/info/견적서.pdf.trashinfo"));
        QVERIFY2(record.contains("Path=" + QUrl::toPercentEncoding(file, "/") + '\n'), record.constData());

        QSignalSpy restored(&f.actions(), &FileActions::restored);
        c.runBannerAction();
        QTRY_COMPARE(restored.size(), 1);
        QCOMPARE(test::readFile(file), QByteArray("견적"));
        QCOMPARE(c.message(), QString());
        QCOMPARE(QDir(f.trash() + QStringLiteral("/files")).isEmpty(), true);
        QCOMPARE(QDir(f.trash() + QStringLiteral("/info")).isEmpty(), true);
        QTRY_COMPARE(c.listedFiles().size(), 2);

        // Undone while its name was taken meanwhile: under the free name, nothing overwritten.
        test::await(f.actions().moveToTrash(file));
        f.file(QStringLiteral("PDF/2024/견적서.pdf"), "새것");
        c.runBannerAction();
        QTRY_COMPARE(restored.size(), 2);
        QCOMPARE(test::readFile(file), QByteArray("새것"));
        QCOMPARE(test::readFile(f.at(QStringLiteral("PDF/2024/견적서 (2).pdf"))), QByteArray("견적"));
        QCOMPARE(c.message(), QStringLiteral("같은 이름이 있어 다른 이름으로 되돌렸습니다: ") +
                                  f.at(QStringLiteral("PDF/2024/견적서 (2).pdf")));

        // The offer goes with its banner.
        test::await(f.actions().moveToTrash(file));
        c.showBanner(QStringLiteral("다른 소식"));
        QCOMPARE(c.bannerAction(), QString());
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(f.actions().lastTrashed());
        test::await(f.actions().showInFolder(f.at(QStringLiteral("PDF/2024/남는.pdf")))); // nothing undone meanwhile
        QVERIFY(!QFileInfo::exists(file));

        // A folder goes whole; the chosen folder gives way to the one that held it.
        c.chooseFolder(f.at(QStringLiteral("PDF/2024")));
        test::await(f.actions().moveToTrash(f.at(QStringLiteral("PDF/2024"))));
        QCOMPARE(c.message(), QStringLiteral("휴지통으로 옮겼습니다"));
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("PDF/2024"))));
        QCOMPARE(c.chosenFolder(), std::optional(f.at(QStringLiteral("PDF"))));
        c.runBannerAction();
        QTRY_COMPARE(restored.size(), 3);
        QCOMPARE(test::readFile(f.at(QStringLiteral("PDF/2024/남는.pdf"))), QByteArray("남음"));

        test::await(f.actions().moveToTrash(f.at(QStringLiteral("PDF"))));
        QVERIFY(c.message().startsWith(QStringLiteral("삭제 실패: Bad state: 루트와 그 기본 폴더는")));
        QVERIFY(QFileInfo(f.at(QStringLiteral("PDF"))).isDir());
    }

    // A folder on the way swapped for a link to a folder outside between the check and the act:
    // every operation is refused with the banner's message and nothing outside changes.
    void anOperationThroughASwappedLinkIsRefused_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("rename") << "rename" << "이름 바꾸기 실패: ";
        QTest::newRow("delete") << "trash" << "삭제 실패: ";
        QTest::newRow("new folder") << "folder" << "폴더 만들기 실패: ";
        QTest::newRow("properties") << "properties" << "속성 읽기 실패: ";
    }
    void anOperationThroughASwappedLinkIsRefused() {
        QFETCH(QString, operation);
        QFETCH(QString, prefix);
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        ActionsRoot f;
        bool swapped = false;
        const QString outside = f.swapFolderAt("entry.act", swapped);
        f.start();
        const QString folder = f.at(QStringLiteral("PDF/swap"));
        const QString file = f.at(QStringLiteral("PDF/swap/문서.pdf"));
        if (operation == u"rename") {
            test::await(f.actions().rename(file, QStringLiteral("바뀐.pdf")));
        } else if (operation == u"trash") {
            test::await(f.actions().moveToTrash(file));
        } else if (operation == u"folder") {
            test::await(f.actions().newFolder(folder));
        } else {
            QCOMPARE(test::await(f.actions().properties(file)), std::nullopt);
        }
        QVERIFY(swapped);
        QCOMPARE(f.controller->message(), prefix + QStringLiteral("Bad state: 외부 연결은 사용할 수 없습니다: ") + folder);
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"문서.pdf"});
        QCOMPARE(test::readFile(outside + QStringLiteral("/문서.pdf")), QByteArray("바깥"));
        QCOMPARE(f.controller->bannerAction(), QString());
    }

    // The folder swapped once its file was checked and its folder held: the move still happens
    // in the folder that was checked (or, where held folders can't be renamed, the swap fails);
    // the outside is never touched.
    void theTrashMovesFromTheFolderThatWasChecked() {
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        QUORVIA_SKIP_UNLESS_SUPPORTED(trashUnsupported());
        ActionsRoot f;
        bool swapped = false;
        const QString outside = f.swapFolderAt("trash.move", swapped);
        f.start();
        test::await(f.actions().moveToTrash(f.at(QStringLiteral("PDF/swap/문서.pdf"))));
        QCOMPARE(swapped, !test::os::isWindows());
        QCOMPARE(test::readFile(outside + QStringLiteral("/문서.pdf")), QByteArray("바깥"));
        QCOMPARE(f.controller->message(), QStringLiteral("휴지통으로 옮겼습니다"));
        QCOMPARE(test::readFile(f.trash() + QStringLiteral("/files/문서.pdf")), QByteArray("안쪽"));
        QCOMPARE(QFileInfo::exists(f.at(QStringLiteral("PDF/.held/문서.pdf"))), false);
    }

    void newFolderTakesTheFreeName() {
        ActionsRoot f;
        f.start();
        QSignalSpy made(&f.actions(), &FileActions::folderMade);
        test::await(f.actions().newFolder(f.at(QStringLiteral("HWP"))));
        test::await(f.actions().newFolder(f.at(QStringLiteral("HWP"))));
        QCOMPARE(made.size(), 2);
        QCOMPARE(made[0][0].toString(), f.at(QStringLiteral("HWP/새 폴더")));
        QCOMPARE(made[1][0].toString(), f.at(QStringLiteral("HWP/새 폴더 (2)")));
        QCOMPARE(f.names(QStringLiteral("HWP")), (QStringList{"새 폴더", "새 폴더 (2)"}));
        // The walk that followed lists them.
        QVERIFY(f.controller->folders().contains(f.at(QStringLiteral("HWP/새 폴더 (2)"))));
    }

    // Shown in its folder through the opener; outside the root nothing is shown.
    void showInFolder() {
        ActionsRoot f;
        f.file(QStringLiteral("DOC/계약.docx"));
        f.start();
        test::await(f.actions().showInFolder(f.at(QStringLiteral("DOC/계약.docx"))));
        QCOMPARE(f.opener->shownInFolder, QStringList{f.at(QStringLiteral("DOC/계약.docx"))});
        test::await(f.actions().showInFolder(QDir::tempPath()));
        QVERIFY2(f.controller->message().startsWith(QStringLiteral("폴더 열기 실패: Bad state: 루트 폴더 밖에는 접근할 수 없습니다")),
                 qPrintable(f.controller->message()));
        QCOMPARE(f.opener->shownInFolder.size(), 1);
        // Explorer selects it; xdg-open can only show the folder.
        const QString path = f.at(QStringLiteral("DOC/계약.docx"));
        const QStringList expected = test::os::isWindows() ? QStringList{QStringLiteral("/select,"), path}
                                                           : QStringList{f.at(QStringLiteral("DOC"))};
        QCOMPARE(platform::showInFolderArguments(path), expected);
    }

    // Size and times of a file, and the pages of a document once the contents index read it.
    void properties() {
        ActionsRoot f;
        const QByteArray pdf = test::pdfOfPages(3);
        f.file(QStringLiteral("PDF/세 쪽.pdf"), pdf);
        f.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.controller->documents()->idle(), 60000);
        const std::optional<FileProperties> read = test::await(f.actions().properties(f.at(QStringLiteral("PDF/세 쪽.pdf"))));
        QVERIFY(read);
        QCOMPARE(read->status.size, pdf.size());
        QVERIFY(!read->status.folder);
        QCOMPARE(read->status.modifiedMicros / 1000000,
                 QFileInfo(f.at(QStringLiteral("PDF/세 쪽.pdf"))).lastModified().toSecsSinceEpoch());
        QCOMPARE(read->pages, std::optional(3));

        // Changed since the index read it: its pages are not known.
        f.file(QStringLiteral("PDF/세 쪽.pdf"), test::pdfOfPages(1) + "    ");
        const std::optional<FileProperties> changed =
            test::await(f.actions().properties(f.at(QStringLiteral("PDF/세 쪽.pdf"))));
        QVERIFY(changed);
        QCOMPARE(changed->pages, std::nullopt);
    }
};

QTEST_GUILESS_MAIN(FileActionsTest)
#include "test_file_actions.moc"
