#include "list_roles.h"
#include "shell/file_actions.h"
#include "shell/path_list_models.h"
#include "shell_support.h"
#include "widgets/labels.h"
#include "steps.h"

#include <QAbstractProxyModel>
#include <QAbstractItemView>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace quorvia;

namespace {

// The main screen with its opener recorded and its trash in the temporary profile.
struct MenuScreen : test::ShellScreen {
    MenuScreen() { QDir().mkpath(trash()); }
    QString trash() const { return profile.path(QStringLiteral("xdg-data/Trash")); }

    // The view that lists the files (whatever proxy sorts it).
    QAbstractItemView* fileView() const {
        const QAbstractItemModel* files = shell->controller()->fileList();
        for (QAbstractItemView* view : shell->findChildren<QAbstractItemView*>()) {
            const QAbstractItemModel* model = view->model();
            while (auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
                if (model == files) {
                    break;
                }
                model = proxy->sourceModel();
            }
            if (model == files) {
                return view;
            }
        }
        return nullptr;
    }
    QAbstractItemView* folderPane() const { return shell->findChild<QListView*>(QStringLiteral("folderPane")); }
    QPushButton* bannerButton(const QString& text) const {
        for (QPushButton* button : shell->findChild<QWidget*>(QStringLiteral("banner"))->findChildren<QPushButton*>()) {
            if (button->text() == text) {
                return button;
            }
        }
        return nullptr;
    }
};

// The row of `view` that stands for `path`.
QModelIndex rowOf(QAbstractItemView* view, const QString& path) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(PathRole).toString() == path) {
            return model->index(row, 0);
        }
    }
    return {};
}

// Right-clicks the row and returns the menu that opens.
QMenu* rightClick(QAbstractItemView* view, const QModelIndex& index) {
    const QPoint at = view->visualRect(index).center();
    // As a mouse does it: the press makes the row current, then the menu is asked for.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    QMenu* menu = nullptr;
    [&] { QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr); }();
    return menu;
}

QStringList entries(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : " (꺼짐)"));
    }
    return texts;
}

// Clicks the entry `text` of the open menu.
void choose(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            QTRY_VERIFY(!menu->isVisible());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}

// Types `text` as the Korean input method hands it over: committed syllables.
void type(QWidget* widget, const QString& text) {
    QInputMethodEvent committed;
    committed.setCommitString(text);
    QApplication::sendEvent(widget, &committed);
}

// Types `name` over what the in-place editor selected, then Enter.
void typeName(const QString& name) {
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) != nullptr &&
                editor->objectName() == u"nameEditor");
    type(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
}

} // namespace

// The context menus on the real screen, with real files of a root.
class FileMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { steps::setHook({}); }

    // 열기 through the opener, 폴더에서 보기 through it too, 경로 복사 onto the clipboard.
    void theFileMenuOpensShowsAndCopies() {
        MenuScreen f;
        f.file(QStringLiteral("PDF/2024/견적서.pdf"));
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        const QString file = f.at(QStringLiteral("PDF/2024/견적서.pdf"));
        QAbstractItemView* view = f.fileView();
        QVERIFY(view);
        QTRY_VERIFY(rowOf(view, file).isValid());

        QMenu* menu = rightClick(view, rowOf(view, file));
        QCOMPARE(entries(menu), (QStringList{"열기", "폴더에서 보기", "경로 복사", "-", "이름 바꾸기", "삭제", "-", "속성"}));
        choose(menu, QStringLiteral("열기"));
        QTRY_COMPARE(f.opener->opened, QStringList{file});

        choose(rightClick(view, rowOf(view, file)), QStringLiteral("폴더에서 보기"));
        QTRY_COMPARE(f.opener->shownInFolder, QStringList{file});

        QApplication::clipboard()->clear();
        choose(rightClick(view, rowOf(view, file)), QStringLiteral("경로 복사"));
        QCOMPARE(QApplication::clipboard()->text(), file);

        choose(rightClick(view, rowOf(view, file)), QStringLiteral("속성"));
        QDialog* properties = nullptr;
        QTRY_VERIFY((properties = f.shell->findChild<QDialog*>(QStringLiteral("propertiesDialog"))) != nullptr);
        QStringList shown;
        for (QLabel* label : properties->findChildren<QLabel*>()) {
            shown << label->text();
        }
        QVERIFY2(shown.contains(QStringLiteral("1 바이트")) && shown.contains(QStringLiteral("견적서.pdf")), qPrintable(shown.join(u'|')));
        properties->close();
    }

    // Renamed in place to a name that is taken: the free name, and the list shows it.
    void renameInPlaceGetsTheFreeName() {
        MenuScreen f;
        f.file(QStringLiteral("PDF/초안.pdf"), "초안");
        f.file(QStringLiteral("PDF/회의록.pdf"), "회의록");
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        QAbstractItemView* view = f.fileView();
        QTRY_VERIFY(rowOf(view, f.at(QStringLiteral("PDF/초안.pdf"))).isValid());
        choose(rightClick(view, rowOf(view, f.at(QStringLiteral("PDF/초안.pdf")))), QStringLiteral("이름 바꾸기"));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("초안.pdf"));
        QCOMPARE(editor->selectedText(), QStringLiteral("초안")); // the extension stays
        typeName(QStringLiteral("회의록"));
        QTRY_VERIFY(rowOf(view, f.at(QStringLiteral("PDF/회의록 (2).pdf"))).isValid());
        QCOMPARE(test::readFile(f.at(QStringLiteral("PDF/회의록 (2).pdf"))), QByteArray("초안"));
        QCOMPARE(test::readFile(f.at(QStringLiteral("PDF/회의록.pdf"))), QByteArray("회의록"));
        QVERIFY(!rowOf(view, f.at(QStringLiteral("PDF/초안.pdf"))).isValid());
        QCOMPARE(f.opener->opened, QStringList()); // the editor's Enter opens nothing

        // Escape leaves the name as it was; F2 edits the current row too.
        view->setCurrentIndex(rowOf(view, f.at(QStringLiteral("PDF/회의록.pdf"))));
        f.shell->activateWindow();
        QTRY_VERIFY(f.shell->isActiveWindow());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QTRY_VERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        type(QApplication::focusWidget(), QStringLiteral("다른"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!f.shell->findChild<QLineEdit*>(QStringLiteral("nameEditor")));
        QVERIFY(QFileInfo::exists(f.at(QStringLiteral("PDF/회의록.pdf"))));
    }

    // 삭제 goes to the test's trash; the banner's "되돌리기" brings it back.
    void deleteAndUndoFromTheBanner() {
        MenuScreen f;
        f.file(QStringLiteral("HWP/계획.hwp"), "계획");
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("HWP"));
        const QString file = f.at(QStringLiteral("HWP/계획.hwp"));
        QAbstractItemView* view = f.fileView();
        QTRY_VERIFY(rowOf(view, file).isValid());
        choose(rightClick(view, rowOf(view, file)), QStringLiteral("삭제"));
        QTRY_COMPARE(f.shell->message(), QStringLiteral("휴지통으로 옮겼습니다"));
        QTRY_VERIFY(!rowOf(view, file).isValid());
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(test::readFile(f.trash() + QStringLiteral("/files/계획.hwp")), QByteArray("계획"));
        QPushButton* undo = f.bannerButton(QStringLiteral("되돌리기"));
        QVERIFY(undo && undo->isVisible());
        QTest::mouseClick(undo, Qt::LeftButton);
        QTRY_VERIFY(rowOf(view, file).isValid());
        QCOMPARE(test::readFile(file), QByteArray("계획"));
        QTRY_VERIFY(!f.shell->findChild<QWidget*>(QStringLiteral("banner"))->isVisible());

        // Delete on the current row does the same.
        view->setCurrentIndex(rowOf(view, file));
        f.shell->activateWindow();
        QTRY_VERIFY(f.shell->isActiveWindow());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QTRY_COMPARE(f.shell->message(), QStringLiteral("휴지통으로 옮겼습니다"));
        QVERIFY(!QFileInfo::exists(file));
    }

    // A folder on the file's way swapped for a link outside after the click's check: refused,
    // the banner says so, nothing outside is touched.
    void aDeleteThroughASwappedLinkIsRefused() {
        MenuScreen f;
        f.file(QStringLiteral("DOC/swap/계약.docx"), "안쪽");
        const QString outside = f.profile.path(QStringLiteral("outside"));
        test::writeFile(outside + QStringLiteral("/계약.docx"), "바깥");
        QUORVIA_SKIP_UNLESS_SUPPORTED(test::linksUnsupported());
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("DOC"));
        const QString folder = f.at(QStringLiteral("DOC/swap"));
        const QString file = f.at(QStringLiteral("DOC/swap/계약.docx"));
        QAbstractItemView* view = f.fileView();
        QTRY_VERIFY(rowOf(view, file).isValid());
        std::atomic<bool> swapped = false;
        steps::setHook([&](std::string_view step) {
            if (step == "entry.act" && !swapped) {
                swapped = QDir().rename(folder, f.at(QStringLiteral("DOC/.held"))) && test::makeLink(outside, folder).error.isEmpty();
            }
        });
        choose(rightClick(view, rowOf(view, file)), QStringLiteral("삭제"));
        const QString refusal = QStringLiteral("삭제 실패: Bad state: 외부 연결은 사용할 수 없습니다: ") + folder;
        QTRY_COMPARE(f.shell->message(), refusal);
        QVERIFY(swapped);
        auto* banner = f.shell->findChild<QWidget*>(QStringLiteral("banner"));
        QVERIFY(banner->isVisible());
        QCOMPARE(toolTipText(banner->findChild<QLabel*>()->toolTip()), refusal);
        QPushButton* undo = f.bannerButton(QStringLiteral("되돌리기"));
        QVERIFY(!undo || !undo->isVisible());
        QCOMPARE(test::readFile(outside + QStringLiteral("/계약.docx")), QByteArray("바깥"));
    }

    // The folder pane's menu: a new folder, named in place; the fixed folders keep their names.
    void theFolderMenuMakesANamedFolder() {
        MenuScreen f;
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("PDF"));
        QAbstractItemView* pane = f.folderPane();
        QTRY_VERIFY(rowOf(pane, f.at(QStringLiteral("PDF"))).isValid());
        QMenu* menu = rightClick(pane, rowOf(pane, f.at(QStringLiteral("PDF"))));
        QCOMPARE(entries(menu), (QStringList{"새 폴더", "이름 바꾸기 (꺼짐)", "삭제 (꺼짐)", "-", "폴더에서 보기"}));
        choose(menu, QStringLiteral("새 폴더"));
        // The offscreen platform gives the window no activation back when a menu closes.
        f.shell->activateWindow();
        QTRY_VERIFY(f.shell->isActiveWindow());
        auto* editor = [&] {
            QLineEdit* e = nullptr;
            [&] { QTRY_VERIFY((e = f.shell->findChild<QLineEdit*>(QStringLiteral("nameEditor"))) != nullptr && e->hasFocus()); }();
            return e;
        }();
        QVERIFY(editor);
        QCOMPARE(editor->selectedText(), QStringLiteral("새 폴더"));
        typeName(QStringLiteral("2024 자료"));
        QTRY_VERIFY(rowOf(pane, f.at(QStringLiteral("PDF/2024 자료"))).isValid());
        QVERIFY(QFileInfo(f.at(QStringLiteral("PDF/2024 자료"))).isDir());
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("PDF/새 폴더"))));

        choose(rightClick(pane, rowOf(pane, f.at(QStringLiteral("PDF/2024 자료")))), QStringLiteral("폴더에서 보기"));
        QTRY_COMPARE(f.opener->shownInFolder, QStringList{f.at(QStringLiteral("PDF/2024 자료"))});
        QMenu* sub = rightClick(pane, rowOf(pane, f.at(QStringLiteral("PDF/2024 자료"))));
        QCOMPARE(entries(sub), (QStringList{"새 폴더", "이름 바꾸기", "삭제", "-", "폴더에서 보기"}));
        choose(sub, QStringLiteral("삭제"));
        QTRY_VERIFY(!rowOf(pane, f.at(QStringLiteral("PDF/2024 자료"))).isValid());
        QTRY_COMPARE(f.shell->message(), QStringLiteral("휴지통으로 옮겼습니다")); // the row may go with a pass of the watch first
    }
};

QTEST_MAIN(FileMenuTest)
#include "test_file_menu.moc"
