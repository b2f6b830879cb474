#include "shell_support.h"
#include "test_support.h"
#include "mp4_panel/mp4_panel.h"

#include <QProcess>
#include <QPushButton>
#include <QToolButton>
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
    QList<QToolButton*> tools(const QString& tip) const {
        QList<QToolButton*> found;
        for (auto* b : panel->findChildren<QToolButton*>()) {
            if (b->toolTip() == tip) {
                found << b;
            }
        }
        return found;
    }
};

void makeClip(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=30:duration=1"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=1"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    QVERIFY(ffmpeg.waitForFinished(30000));
    QCOMPARE(ffmpeg.exitCode(), 0);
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

        QCOMPARE(f.tools(QStringLiteral("위로")).size(), 3);
        QVERIFY(!f.tools(QStringLiteral("위로")).constFirst()->isEnabled());
        QVERIFY(f.tools(QStringLiteral("위로")).constLast()->isEnabled());
        QVERIFY(!f.tools(QStringLiteral("아래로")).constLast()->isEnabled());
        QTest::mouseClick(f.tools(QStringLiteral("아래로")).constFirst(), Qt::LeftButton);
        QTRY_COMPARE(f.panel->files().constFirst(), f.at(QStringLiteral("MP3/inside.mp4")));
        QTest::mouseClick(f.tools(QStringLiteral("목록에서 제거")).constLast(), Qt::LeftButton);
        QTRY_COMPARE(f.panel->files().size(), 2);
        f.panel->remove(0);
        QVERIFY(!f.tools(QStringLiteral("위로")).constFirst()->isEnabled());
        QVERIFY(!f.tools(QStringLiteral("아래로")).constFirst()->isEnabled());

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
