#include "shell_support.h"
#include "test_support.h"
#include "mp4_panel/clip_cards.h"
#include "mp4_panel/mp4_panel.h"

#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace quorvia;
using quorvia::test::TemporaryProfile;

namespace {

struct Fixture : test::ScreenRoot {
    int refreshes = 0;
    std::unique_ptr<Mp4Panel> panel;

    Fixture() {
        panel = std::make_unique<Mp4Panel>(ws, [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        });
        panel->resize(900, 700);
        panel->show();
    }
    QPushButton* button(const QString& text) const {
        for (auto* b : panel->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        return nullptr;
    }
    ClipView* view() const { return panel->cards(); }
    bool enabled(int row, CardAction action) const {
        return ClipCardDelegate::actionEnabled(view()->model()->index(row, 0), action);
    }
    void click(int row, CardAction action) const {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->actionRect(row, action).center());
    }
    // A card dragged onto `at` in the view: what a drag of the view carries (the model's data of
    // the row), entered, moved and dropped there.
    void drop(int row, QPoint at) const {
        QWidget* viewport = view()->viewport();
        const std::unique_ptr<QMimeData> data(view()->model()->mimeData({view()->model()->index(row, 0)}));
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QDropEvent dropped(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &dropped);
        QVERIFY(dropped.isAccepted());
    }
    QStringList names() const {
        QStringList listed;
        for (const QString& file : panel->files()) {
            listed << QFileInfo(file).fileName();
        }
        return listed;
    }
};

void makeClip(const QString& path, const QString& picture = QStringLiteral("testsrc=size=160x120:rate=30:duration=1")) {
    QDir().mkpath(QFileInfo(path).path());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), picture, QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
}

// The titles of a merged file's chapters, in their order: one per source, named after its file.
QStringList chapterTitles(const QString& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("chapter_tags=title"), QStringLiteral("-of"),
                                              QStringLiteral("csv=p=0"), path});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
        return {QStringLiteral("ffprobe failed")};
    }
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class Mp4PanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qunsetenv("QUORVIA_FFMPEG"); }

    // The naming rules themselves are tested in test_video (mergeOutputPath).
    void outputName() {
        Fixture f;
        QCOMPARE(f.panel->outputPath(), f.at(QStringLiteral("MP4/출력/merged.mp4")));
        f.panel->setOutputName(QStringLiteral("report"));
        QCOMPARE(f.panel->outputPath(), f.at(QStringLiteral("MP4/출력/report.mp4")));
        f.panel->setOutputName(QStringLiteral("a?"));
        QCOMPARE(f.panel->outputPath(), QString());
    }

    void addListsImportsInOrderAndMoves() {
        Fixture f;
        const QString outside = f.profile.path(QStringLiteral("trip.mp4"));
        test::writeFile(outside, "x");
        test::writeFile(f.at(QStringLiteral("MP4/trip.mp4")), "taken");
        test::writeFile(f.at(QStringLiteral("MP3/inside.mp4")), "x");
        f.picker->answers = {{}, {outside, f.at(QStringLiteral("MP3/inside.mp4")), outside}};
        test::await(f.panel->add()); // cancelled: still one refresh
        QCOMPARE(f.refreshes, 1);
        QCOMPARE(f.picker->askedExtensions.constFirst(), (QStringList{"mp4", "mov", "m4v"}));
        QCOMPARE(f.picker->askedFolders.constFirst(), f.ws.folder(QStringLiteral("MP4")));
        test::await(f.panel->add());
        // The second pick of the same clip finds the first one's copy: listed twice, copied once.
        QCOMPARE(f.panel->files(), (QStringList{f.at(QStringLiteral("MP4/trip (2).mp4")), f.at(QStringLiteral("MP3/inside.mp4")),
                                                f.at(QStringLiteral("MP4/trip (2).mp4"))}));
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("MP4/trip (3).mp4"))));
        QCOMPARE(f.refreshes, 2);
        QVERIFY(!f.panel->busy());

        QCOMPARE(f.view()->model()->rowCount(), 3);
        QVERIFY(!f.enabled(0, CardAction::Up));
        QVERIFY(f.enabled(2, CardAction::Up));
        QVERIFY(!f.enabled(2, CardAction::Down));
        f.click(0, CardAction::Down);
        QCOMPARE(f.panel->files().constFirst(), f.at(QStringLiteral("MP3/inside.mp4")));
        f.click(2, CardAction::Remove);
        QCOMPARE(f.panel->files().size(), 2);
        f.panel->remove(0);
        QVERIFY(!f.enabled(0, CardAction::Up));
        QVERIFY(!f.enabled(0, CardAction::Down));

        // Added again later: the root has its bytes, the panel says so and lists that file.
        f.picker->answers = {{outside}};
        test::await(f.panel->add());
        QCOMPARE(f.panel->files().constLast(), f.at(QStringLiteral("MP4/trip (2).mp4")));
        QCOMPARE(f.panel->message(), QStringLiteral("이미 루트에 있는 파일입니다: ") + f.at(QStringLiteral("MP4/trip (2).mp4")));
        QVERIFY(!QFileInfo::exists(f.at(QStringLiteral("MP4/trip (3).mp4"))));
    }

    void aPickerThatFailsIsReported() {
        Fixture f;
        services::setFilePicker(nullptr);
        test::await(f.panel->add());
        QCOMPARE(f.panel->message(), QStringLiteral("가져오기 실패: Bad state: file_selector 플러그인이 등록되지 않았습니다."));
        QVERIFY(!f.panel->busy());
        test::await(f.panel->save());
        QCOMPARE(f.panel->message(), QStringLiteral("Bad state: file_selector 플러그인이 등록되지 않았습니다."));
    }

    void saveRefusesAFolderOutsideTheRoot() {
        Fixture f;
        QDir().mkpath(f.profile.path(QStringLiteral("elsewhere")));
        f.picker->answers = {{f.profile.path(QStringLiteral("elsewhere"))}, {f.at(QStringLiteral("DOC"))}};
        test::await(f.panel->save());
        QVERIFY(f.panel->message().startsWith(QStringLiteral("Bad state: 루트 폴더 밖에는 접근할 수 없습니다: ")));
        QCOMPARE(f.panel->outputFolder(), f.at(QStringLiteral("MP4/출력")));
        test::await(f.panel->save());
        QCOMPARE(f.panel->outputPath(), f.at(QStringLiteral("DOC/merged.mp4")));
    }

    void mergeThroughThePanel() {
        Fixture f;
        makeClip(f.at(QStringLiteral("MP4/a.mp4")));
        makeClip(f.at(QStringLiteral("MP4/b.mp4")));
        f.picker->answers = {{f.at(QStringLiteral("MP4/a.mp4")), f.at(QStringLiteral("MP4/b.mp4"))}};
        test::await(f.panel->add());
        QStringList messages;
        QObject::connect(f.panel.get(), &Mp4Panel::redrawn, [&] {
            if (messages.isEmpty() || messages.last() != f.panel->message()) {
                messages << f.panel->message();
            }
        });
        test::await(f.panel->merge());
        const QString out = f.at(QStringLiteral("MP4/출력/merged.mp4"));
        QCOMPARE(f.panel->message(), QStringLiteral("완료: ") + out);
        QCOMPARE(f.panel->progress(), 1.0);
        QVERIFY(QFileInfo(out).size() > 0);
        // Nothing else is left beside it: the hidden name it was written under is gone.
        QCOMPARE(QDir(f.at(QStringLiteral("MP4/출력"))).entryList(QDir::Files | QDir::Hidden), QStringList{"merged.mp4"});
        QVERIFY(messages.contains(QStringLiteral("준비 중")));
        QVERIFY(messages.contains(QStringLiteral("동일 규격 · 스트림 복사")));
        QVERIFY(!f.panel->busy());

        // The same name again: the merge refuses to overwrite.
        test::await(f.panel->merge());
        QCOMPARE(f.panel->message(), QStringLiteral("실패: Bad state: 기존 파일이 있습니다. 다른 이름을 지정하세요."));

        // A listed file deleted from disk stops the merge before FFmpeg starts.
        QVERIFY(QFile::remove(f.at(QStringLiteral("MP4/b.mp4"))));
        f.panel->setOutputName(QStringLiteral("again"));
        test::await(f.panel->merge());
        QCOMPARE(f.panel->message(), QStringLiteral("실패: Bad state: 루트 안에 있는 영상만 처리할 수 있습니다."));
        QCOMPARE(f.panel->progress(), 0.0);
    }

    // Cards reordered by dragging one and by the keyboard: the rows move (never a reset), the moved
    // card stays current, and the merge joins the clips in the new order.
    void dragAndKeysReorderTheMerge() {
        Fixture f;
        QStringList clips;
        for (const QString name : {"a", "b", "c"}) {
            clips << f.at(QStringLiteral("MP4/%1.mp4").arg(name));
            makeClip(clips.constLast());
        }
        f.picker->answers = {clips};
        test::await(f.panel->add());
        ClipView* view = f.view();
        QAbstractItemModel* model = view->model();
        view->doItemsLayout();
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);

        // c onto the upper half of the first card: before it; a onto the lower half of the last: after it.
        const QRect first = view->visualRect(model->index(0, 0));
        f.drop(2, QPoint(first.center().x(), first.top() + first.height() / 4));
        QCOMPARE(f.names(), (QStringList{"c.mp4", "a.mp4", "b.mp4"}));
        const QRect last = view->visualRect(model->index(2, 0));
        f.drop(1, QPoint(last.center().x(), last.bottom() - last.height() / 4));
        QCOMPARE(f.names(), (QStringList{"c.mp4", "b.mp4", "a.mp4"}));

        view->setFocus();
        view->setCurrentIndex(model->index(2, 0));
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(f.names(), (QStringList{"c.mp4", "a.mp4", "b.mp4"}));
        QCOMPARE(view->currentIndex().row(), 1);
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier); // at the top already
        QCOMPARE(f.names(), (QStringList{"a.mp4", "c.mp4", "b.mp4"}));
        QCOMPARE(view->currentIndex().row(), 0);
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(f.names(), (QStringList{"c.mp4", "a.mp4", "b.mp4"}));
        QCOMPARE(moved.count(), 5);
        QCOMPARE(reset.count(), 0);

        test::await(f.panel->merge());
        QCOMPARE(f.panel->message(), QStringLiteral("완료: ") + f.at(QStringLiteral("MP4/출력/merged.mp4")));
        QCOMPARE(chapterTitles(f.at(QStringLiteral("MP4/출력/merged.mp4"))), (QStringList{"c", "a", "b"}));
    }

    // 취소 while a merge runs, which then writes nothing; 재생 and 폴더 열기 once one has finished,
    // opening its file and its folder.
    void cancelPlayAndOpenFolder() {
        Fixture f;
        auto opener = std::make_shared<test::RecordingOpener>();
        services::setProgramOpener(opener);
        makeClip(f.at(QStringLiteral("MP4/a.mp4")));
        makeClip(f.at(QStringLiteral("MP4/b.mp4")));
        f.picker->answers = {{f.at(QStringLiteral("MP4/a.mp4")), f.at(QStringLiteral("MP4/b.mp4"))}};
        test::await(f.panel->add());
        QPushButton* cancel = f.button(QStringLiteral("취소"));
        QPushButton* play = f.button(QStringLiteral("재생"));
        QPushButton* folder = f.button(QStringLiteral("폴더 열기"));
        QVERIFY(cancel && play && folder);
        QVERIFY(!cancel->isVisible() && !play->isVisible() && !folder->isVisible());

        QCoro::Task<void> merging = f.panel->merge();
        QVERIFY(cancel->isVisible() && !play->isVisible());
        QVERIFY(!f.enabled(0, CardAction::Down)); // the order is fixed while it runs
        QTest::mouseClick(cancel, Qt::LeftButton);
        test::await(std::move(merging));
        QCOMPARE(f.panel->message(), QStringLiteral("병합을 취소했습니다. 저장한 파일은 없습니다."));
        QVERIFY(!cancel->isVisible() && !play->isVisible() && !folder->isVisible());
        QCOMPARE(QDir(f.at(QStringLiteral("MP4/출력"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(f.enabled(0, CardAction::Down));

        test::await(f.panel->merge());
        const QString out = f.at(QStringLiteral("MP4/출력/merged.mp4"));
        QCOMPARE(f.panel->message(), QStringLiteral("완료: ") + out);
        QVERIFY(!cancel->isVisible() && play->isVisible() && folder->isVisible());
        QTest::mouseClick(play, Qt::LeftButton);
        QTest::mouseClick(folder, Qt::LeftButton);
        QTRY_COMPARE(opener->opened, (QStringList{out, f.at(QStringLiteral("MP4/출력"))}));
    }

    // Once a clip is described its card draws its frame, upright and whole, where a blank stood.
    void aCardDrawsItsFrameOnceDescribed() {
        Fixture f;
        const QStringList clips{f.at(QStringLiteral("MP4/red.mp4")), f.at(QStringLiteral("MP4/blue.mp4"))};
        makeClip(clips[0], QStringLiteral("color=c=red:size=160x90:rate=30:duration=1"));
        makeClip(clips[1], QStringLiteral("color=c=blue:size=90x160:rate=30:duration=1"));
        f.picker->answers = {clips};
        test::await(f.panel->add());
        QTRY_COMPARE_WITH_TIMEOUT(f.panel->controller()->describing(), 0, 30000);
        ClipView* view = f.view();
        const QModelIndex second = view->model()->index(1, 0);
        QCOMPARE(second.data(ClipList::DetailRole).toString(), QStringLiteral("0:01 · 90×160 · H.264"));
        QVERIFY2(second.data(ClipList::JoinRole).toString().startsWith(QStringLiteral("다시 인코딩: ")),
                 qPrintable(second.data(ClipList::JoinRole).toString()));

        view->doItemsLayout();
        QImage shown(view->viewport()->size(), QImage::Format_ARGB32);
        shown.fill(Qt::white);
        view->viewport()->render(&shown);
        const auto colourAt = [&](int row) {
            return shown.pixelColor(ClipCardDelegate::thumbnailRect(view->visualRect(view->model()->index(row, 0))).center());
        };
        const QColor red = colourAt(0);
        const QColor blue = colourAt(1);
        QVERIFY2(red.red() > 200 && red.green() < 60 && red.blue() < 60, qPrintable(red.name()));
        QVERIFY2(blue.blue() > 200 && blue.red() < 60 && blue.green() < 60, qPrintable(blue.name()));
    }

    // Adding clips, choosing the output folder and merging, through the real dialogs.
    void mergeThroughTheRealDialogs() {
        Fixture f;
        test::useRealDialogs();
        const QString camera = f.profile.path(QStringLiteral("camera"));
        const QStringList clips{camera + QStringLiteral("/1.mp4"), camera + QStringLiteral("/2.mp4"), camera + QStringLiteral("/3.mp4")};
        for (const QString& clip : clips) {
            makeClip(clip);
        }
        QCoro::Task<void> adding = f.panel->add();
        test::answerFileDialog(clips);
        test::await(std::move(adding));
        QCOMPARE(f.panel->files(), (QStringList{f.at(QStringLiteral("MP4/1.mp4")), f.at(QStringLiteral("MP4/2.mp4")),
                                                f.at(QStringLiteral("MP4/3.mp4"))}));

        QDir().mkpath(f.at(QStringLiteral("MP4/여행")));
        QCoro::Task<void> saving = f.panel->save();
        test::answerFileDialog({f.at(QStringLiteral("MP4/여행"))});
        test::await(std::move(saving));
        QCOMPARE(f.panel->outputPath(), f.at(QStringLiteral("MP4/여행/merged.mp4")));

        QList<double> progress;
        QObject::connect(f.panel.get(), &Mp4Panel::redrawn, [&] {
            if (f.panel->busy()) {
                progress << f.panel->progress();
            }
        });
        auto* mergeButton = f.button(QStringLiteral("병합"));
        QVERIFY(mergeButton && mergeButton->isEnabled());
        QTest::mouseClick(mergeButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!f.panel->busy(), 60000);
        QCOMPARE(f.panel->message(), QStringLiteral("완료: ") + f.at(QStringLiteral("MP4/여행/merged.mp4")));
        QVERIFY(QFileInfo(f.at(QStringLiteral("MP4/여행/merged.mp4"))).size() > 0);
        QVERIFY2(std::adjacent_find(progress.cbegin(), progress.cend(), std::greater<>()) == progress.cend(),
                 "progress never goes back");
        QVERIFY(progress.size() > 2);
    }

    void checkReportsTheEncoderOrHowToFix() {
        Fixture f;
        test::await(f.panel->checkFfmpeg());
        QCOMPARE(f.panel->message(), QStringLiteral("FFmpeg · ffprobe 사용 가능 / libx264"));
        qputenv("QUORVIA_FFMPEG", f.profile.path(QStringLiteral("nothing")).toUtf8());
        test::await(f.panel->checkFfmpeg());
        qunsetenv("QUORVIA_FFMPEG");
        QVERIFY(f.panel->message().startsWith(QStringLiteral("FFmpeg 확인 실패: ")));
        QVERIFY(f.panel->message().endsWith(QStringLiteral("\nFFmpeg를 설치하거나 QUORVIA_FFMPEG에 bin 폴더를 지정하세요.")));
    }
};

QTEST_MAIN(Mp4PanelTest)
#include "test_mp4_panel.moc"
