#include "list_roles.h"
#include "mp4_panel/clip_cards.h"
#include "mp4_panel/mp4_panel.h"
#include "shell/path_list_models.h"
#include "shell_support.h"
#include "test_support.h"
#include "widgets/labels.h"
#include "widgets/rows_delegate.h"
#include "widgets/theme.h"

#include <QFontMetricsF>
#include <QListView>
#include <QPaintEngine>
#include <QScreen>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QtTest>

#include <optional>

using namespace quorvia;

namespace {

// A paint device that keeps the text drawn on it, as it is drawn: at the DPI and pixel ratio it is
// given (a screen's by default).
class TextRecorder : public QPaintDevice {
public:
    struct Drawn {
        QString text;
        QRectF box; // in the painter's coordinates, as Qt's units
    };

    TextRecorder(QSize size, int dpi = 0)
        : size_(size), dpi_(dpi ? dpi : qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())),
          ratio_(QGuiApplication::primaryScreen()->devicePixelRatio()) {}
    ~TextRecorder() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }
    QList<Drawn> drawn;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmWidthMM: return qRound(size_.width() * 25.4 / dpi_);
        case PdmHeightMM: return qRound(size_.height() * 25.4 / dpi_);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return qRound(ratio_);
        case PdmDevicePixelRatioScaled: return qRound(ratio_ * devicePixelRatioFScale());
        default: return QPaintDevice::metric(m);
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(TextRecorder* owner) : QPaintEngine(AllFeatures), owner_(owner) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& changed) override {
            if (changed.state() & DirtyTransform) {
                transform_ = changed.transform();
            }
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            // The painter's transform includes the pixel ratio: back to Qt's units.
            const qreal ratio = owner_->ratio_;
            owner_->drawn << Drawn{item.text(), (transform_ * QTransform::fromScale(1 / ratio, 1 / ratio)).mapRect(box)};
        }
        Type type() const override { return User; }

    private:
        TextRecorder* owner_;
        QTransform transform_;
    };

    QSize size_;
    int dpi_;
    qreal ratio_;
    mutable Engine engine_{this};
};

// The lines drawn, joined where one line is drawn in pieces (a marked term), top to bottom.
QStringList linesOf(const QList<TextRecorder::Drawn>& drawn) {
    QMap<int, QString> lines;
    for (const TextRecorder::Drawn& d : drawn) {
        lines[qRound(d.box.top())] += d.text;
    }
    return lines.values();
}

qreal rightmost(const QList<TextRecorder::Drawn>& drawn) {
    qreal right = 0;
    for (const TextRecorder::Drawn& d : drawn) {
        right = std::max(right, d.box.right());
    }
    return right;
}

const QString longFile = QStringLiteral("아주 긴 회의록 이름이 붙은 2024년 상반기 결산 보고서 최종본.hwp");
const QString longChat = QStringLiteral("카카오톡 · KakaoTalk_Chat_우리 가족 단톡방_2024-05-01-09-30-00 (2)");
const QString longPath = QStringLiteral("HWP/회의록/2024/상반기/결산/아주_긴_폴더_이름/아주_긴_회의록_이름이_붙은_보고서.hwp");

} // namespace

class RowsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        applyTheme(*qApp);
        // The run at 120 DPI is told so: it must not pass as a second run at 96.
        const QByteArray expected = qgetenv("QUORVIA_EXPECT_PIXEL_RATIO");
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), expected.isEmpty() ? 1.0 : expected.toDouble());
    }

    // The rule itself: the result fits the width as the device measures it, ends in "…" and keeps
    // what tells rows apart.
    void elideRowKeepsWhatTellsRowsApart_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const int plain = int(RowText::Plain), file = int(RowText::FileName), note = int(RowText::NoteTitle);
        QTest::newRow("file keeps its extension") << file << longFile << 240 << QStringLiteral("아주 긴") << QStringLiteral("\u2026.hwp");
        QTest::newRow("numbered copy") << file << QStringLiteral("아주 긴 회의록 이름이 붙은 결산 보고서 (2).hwp") << 200
                                       << QStringLiteral("아주") << QStringLiteral("\u2026 (2).hwp");
        QTest::newRow("dot file is all stem") << file << QStringLiteral(".아주긴설정파일이름이붙은숨은파일") << 120 << QStringLiteral(".아주")
                                              << QStringLiteral("\u2026");
        QTest::newRow("name with a dot and spaces") << file << QStringLiteral("버전 1.2 회의 내용과 다음 계획") << 120
                                                    << QStringLiteral("버전 1.2") << QStringLiteral("\u2026");
        QTest::newRow("too narrow for the extension") << file << longFile << 40 << QStringLiteral("아") << QStringLiteral("\u2026");
        QTest::newRow("path") << plain << longPath << 240 << QStringLiteral("HWP/회의록/") << QStringLiteral("\u2026");
        QTest::newRow("chat shows its room") << note << longChat << 260 << QStringLiteral("카카오톡 · 우리 가족 단톡방")
                                             << QStringLiteral("\u2026 (2)");
        QTest::newRow("narrow chat") << note << longChat << 150 << QStringLiteral("카카오톡 · 우") << QStringLiteral("\u2026 (2)");
        QTest::newRow("note title") << note << QStringLiteral("2024년 상반기 결산 보고를 위한 회의 내용 정리와 다음 분기 계획") << 200
                                    << QStringLiteral("2024년 상반기") << QStringLiteral("\u2026");
    }
    void elideRowKeepsWhatTellsRowsApart() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, start);
        QFETCH(QString, end);
        for (const int dpi : {96, 120}) {
            // A font in points: its width follows the device's DPI.
            QFont font = qApp->font();
            font.setPointSizeF(10.5);
            const TextRecorder device(QSize(400, 100), dpi);
            const QFontMetricsF metrics(font, &device);
            const QString shown = elideRow(text, RowText(kind), metrics, width);
            const QString where = QStringLiteral("%1 dpi: %2").arg(dpi).arg(shown);
            QVERIFY2(shown.startsWith(start) && shown.endsWith(end), qPrintable(where));
            QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(where));
            QVERIFY2(shown.size() < text.size(), qPrintable(where));
        }
        const QFontMetricsF metrics(qApp->font());
        QCOMPARE(elideRow(text, RowText(kind), metrics, metrics.horizontalAdvance(text) + 1), text);
    }

    // What the lists' delegate draws: a title and its subtitle lines, each inside the row and cut with
    // "…", measured on the device it draws on (the screen's, or one at 120 DPI with fonts in points).
    void rowsDrawnEndInAnEllipsis_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("titleEnd");
        QTest::addColumn<QString>("titleHas");
        QTest::addColumn<int>("dpi");
        const QString body = QStringLiteral("2024-05-01 09:30  https://example.com/%EC%95%84%EC%A3%BC/%EA%B8%B4/"
                                            "%EC%A3%BC%EC%86%8C/report-final-2024 회의에서 정한 다음 분기 계획과 결산 일정, 담당자 목록");
        for (const int dpi : {0, 120}) {
            const QByteArray at = dpi ? QByteArray(" at 120 dpi") : QByteArray(" on the screen");
            QTest::newRow("file" + at) << int(RowText::FileName) << longFile << longPath << 1 << 300 << QStringLiteral("\u2026.hwp")
                                       << QStringLiteral("아주 긴") << dpi;
            QTest::newRow("note" + at) << int(RowText::NoteTitle)
                                       << QStringLiteral("2024년 상반기 결산 보고를 위한 회의 내용 정리와 다음 분기 계획") << body << 2
                                       << 360 << QStringLiteral("\u2026") << QStringLiteral("2024년") << dpi;
            QTest::newRow("chat" + at) << int(RowText::NoteTitle) << longChat << body << 2 << 300 << QStringLiteral("\u2026 (2)")
                                       << QStringLiteral("우리 가족 단톡방") << dpi;
        }
    }
    void rowsDrawnEndInAnEllipsis() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(int, lines);
        QFETCH(int, width);
        QFETCH(QString, titleEnd);
        QFETCH(QString, titleHas);
        QFETCH(int, dpi);
        QStandardItemModel model;
        auto* item = new QStandardItem(title);
        item->setData(subtitle, SubtitleRole);
        model.appendRow(item);
        RowsDelegate delegate(RowText(kind), lines, nullptr);
        QStyleOptionViewItem option;
        option.font = qApp->font();
        if (dpi) {
            option.font.setPointSizeF(10.5);
        }
        option.rect = QRect(0, 0, width, 100);
        TextRecorder device(QSize(width, 100), dpi);
        QPainter painter(&device);
        delegate.paint(&painter, option, model.index(0, 0));
        painter.end();

        const QStringList drawn = linesOf(device.drawn);
        QCOMPARE(drawn.size(), 1 + lines);
        QVERIFY2(drawn.constFirst().endsWith(titleEnd) && drawn.constFirst().contains(titleHas), qPrintable(drawn.constFirst()));
        QVERIFY2(drawn.constLast().endsWith(QStringLiteral("\u2026")), qPrintable(drawn.constLast()));
        // Inside the row's text box (the row less 16 pixels a side), at the DPI drawn on.
        QVERIFY2(rightmost(device.drawn) <= width - 16 + 0.5, qPrintable(drawn.join(u'|')));
    }

    // The main screen's lists as drawn at 1280×800: the file list and the folder pane.
    void theShellsListsEndInAnEllipsis() {
        test::ShellScreen f;
        const QString folder = QStringLiteral("HWP/상반기 결산 회의록과 다음 분기 계획 모음");
        f.file(folder + u'/' + longFile);
        f.refreshNow();
        f.shell->selectCategory(QStringLiteral("HWP"));
        QTRY_COMPARE(f.listed(), QStringList{folder + u'/' + longFile});
        QTRY_VERIFY(f.shell->controller()->fileList()->fileRows().constFirst().size >= 0); // looked at: its size shows

        auto* files = f.shell->findChild<QAbstractItemView*>(QStringLiteral("fileTable"));
        QVERIFY(files);
        auto* folders = f.shell->findChild<QListView*>(QStringLiteral("folderPane"));
        QTRY_VERIFY(folders->model()->rowCount() > 1);
        for (QAbstractItemView* list : {files, static_cast<QAbstractItemView*>(folders)}) {
            QWidget* viewport = list->viewport();
            // A view lays its rows out on a timer of its own: drawn once that has run.
            list->doItemsLayout();
            std::optional<TextRecorder> recorded;
            QTRY_VERIFY2((recorded.emplace(viewport->size()), viewport->render(&*recorded), !recorded->drawn.isEmpty()),
                         list->objectName().toUtf8());
            const TextRecorder& device = *recorded;
            const QStringList drawn = linesOf(device.drawn);
            for (const QString& line : drawn) {
                QVERIFY2(!line.contains(QStringLiteral("결산 보고서 최종본")) && !line.contains(QStringLiteral("다음 분기 계획 모음")),
                         qPrintable(drawn.join(u'|')));
            }
            QVERIFY2(rightmost(device.drawn) <= viewport->width(), qPrintable(drawn.join(u'|')));
            // A folder is cut in its middle: its start and its end stay.
            const auto cutFolder = [](const QString& line) {
                return line.startsWith(QStringLiteral("HWP/상")) && line.contains(u'\u2026') && line.endsWith(QStringLiteral("모음"));
            };
            QVERIFY2(list == files || std::any_of(drawn.begin(), drawn.end(), cutFolder), qPrintable(drawn.join(u'|')));
            if (list == files) {
                // Each cell cut in its own column: the name keeps its extension, the folder its two ends.
                QCOMPARE(drawn.size(), 1);
                const QString& row = drawn.constFirst();
                static const QRegularExpression cells(QStringLiteral("^아주 .*\u2026\\.hwpHWP.*\u2026.*모음1 KB.*HWP 파일$"));
                QVERIFY2(cells.match(row).hasMatch(), qPrintable(row));
            }
        }
    }

    // Three clips in the MP4 panel of a window of 1280×800 pixels (at 120 DPI, 1024×640 in Qt's
    // units): all three cards in view, their names cut at the end with the extension kept.
    void theMp4ListShowsThreeCards() {
        test::ShellScreen f;
        f.shell->resize(QSize(1280, 800) / f.shell->devicePixelRatioF());
        QStringList clips;
        for (int i = 1; i <= 3; ++i) {
            clips << f.at(QStringLiteral("MP4/%1 %2 2024년 5월 1일 오전 촬영본.mp4")
                              .arg(i)
                              .arg(QStringLiteral("아주 긴 여행 영상 이름이 붙은 가족 나들이 ").repeated(3)));
            test::writeFile(clips.constLast(), "x");
        }
        f.shell->selectCategory(QStringLiteral("MP4"));
        f.picker->answers = {clips};
        test::await(f.shell->mp4Panel()->add());
        QCOMPARE(f.shell->mp4Panel()->files(), clips);

        // All three cards inside the part of the list that is on screen.
        ClipView* view = f.shell->mp4Panel()->cards();
        view->doItemsLayout();
        QTRY_VERIFY(!view->visibleRegion().isEmpty());
        const QRect inView = view->viewport()->visibleRegion().boundingRect();
        for (int row = 0; row < 3; ++row) {
            const QRect card = view->visualRect(view->model()->index(row, 0));
            QVERIFY2(inView.contains(card), qPrintable(QStringLiteral("card %1 of %2").arg(row).arg(view->viewport()->height())));
        }
        // Each card's name cut with its extension kept, its line beneath cut too, both left of its buttons.
        std::optional<TextRecorder> recorded;
        QTRY_VERIFY((recorded.emplace(view->viewport()->size()), view->viewport()->render(&*recorded), recorded->drawn.size() >= 9));
        for (int row = 0; row < 3; ++row) {
            const QRect card = view->visualRect(view->model()->index(row, 0));
            QList<TextRecorder::Drawn> inCard;
            for (const TextRecorder::Drawn& d : std::as_const(recorded->drawn)) {
                if (card.contains(d.box.center().toPoint()) && d.text != QString::number(row + 1)) {
                    inCard << d;
                }
            }
            const QStringList lines = linesOf(inCard);
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines[0].endsWith(QStringLiteral("\u2026.mp4")), qPrintable(lines[0]));
            QVERIFY2(lines[1].endsWith(QStringLiteral("\u2026")), qPrintable(lines[1]));
            QVERIFY2(rightmost(inCard) <= view->actionRect(row, CardAction::Up).left(), qPrintable(lines.join(u'|')));
        }
        // The clips' descriptions run in the background: the test ends once they have.
        QTRY_COMPARE_WITH_TIMEOUT(f.shell->mp4Panel()->controller()->describing(), 0, 60000);
    }
};

QTEST_MAIN(RowsTest)
#include "test_rows.moc"
