#include "enex_parser.h"

#include "enex/xml_events.h"
#include "errors.h"
#include "text.h"

#include <QRegularExpression>
#include <QStringView>

#include <chrono>
#include <deque>
#include <memory>

namespace quorvia {

namespace {

// The direct children of a note that become columns.
struct RawNote {
    std::optional<std::string> title, content, created, updated;
    std::vector<std::string> tags;
};

// Selects `note` subtrees and gathers the text of the children that matter; the text of
// everything else (attachments above all) is never kept.
class NoteCollector : public XmlEventHandler {
public:
    std::deque<RawNote> done;

    void startElement(std::string_view name, bool selfClosing) override {
        if (open_.empty()) {
            if (name != "note") {
                return;
            }
            current_ = RawNote{};
            open_.emplace_back(name);
            if (selfClosing) {
                closeNote();
            }
            return;
        }
        open_.emplace_back(name);
        if (open_.size() == 2) {
            capture_ = slotFor(name);
            if (capture_) {
                capture_->emplace();
            }
        }
        if (selfClosing) {
            pop();
        }
    }

    void endElement(std::string_view name) override {
        if (open_.empty()) {
            return; // outside a note nothing is checked
        }
        if (open_.back() != name) {
            throw FormatError(QStringLiteral("XML 형식 오류: 끝 태그 </%1>가 열린 태그 <%2>와 맞지 않습니다")
                                  .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
                                       QString::fromStdString(open_.back())));
        }
        pop();
    }

    void text(std::string_view raw) override {
        if (capture_) {
            appendDecodedText(**capture_, raw);
        }
    }

    void cdata(std::string_view data) override {
        if (capture_) {
            (*capture_)->append(data);
        }
    }

    bool insideNote() const { return !open_.empty(); }

private:
    std::optional<std::string>* slotFor(std::string_view name) {
        if (name == "title") {
            return current_.title ? nullptr : &current_.title;
        }
        if (name == "content") {
            return current_.content ? nullptr : &current_.content;
        }
        if (name == "created") {
            return current_.created ? nullptr : &current_.created;
        }
        if (name == "updated") {
            return current_.updated ? nullptr : &current_.updated;
        }
        if (name == "tag") {
            tag_.reset();
            return &tag_;
        }
        return nullptr;
    }

    void pop() {
        open_.pop_back();
        if (open_.size() == 1) {
            if (capture_ == &tag_) {
                current_.tags.push_back(std::move(*tag_));
                tag_.reset();
            }
            capture_ = nullptr;
        } else if (open_.empty()) {
            closeNote();
        }
    }

    void closeNote() {
        open_.clear();
        capture_ = nullptr;
        done.push_back(std::move(current_));
    }

    std::vector<std::string> open_;
    RawNote current_;
    std::optional<std::string> tag_;
    std::optional<std::string>* capture_ = nullptr;
};

QString fromUtf8(const std::optional<std::string>& text) {
    return text ? QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())) : QString();
}

NotesCompanion convert(const RawNote& raw, const QString& source) {
    QString title = trimmed(fromUtf8(raw.title));
    if (title.isEmpty()) {
        title = QStringLiteral("(제목 없음)");
    }
    const QString html = trimmed(fromUtf8(raw.content));
    const std::optional<QDateTime> created = raw.created ? parseEnexDate(trimmed(fromUtf8(raw.created))) : std::nullopt;
    std::optional<QDateTime> updated = raw.updated ? parseEnexDate(trimmed(fromUtf8(raw.updated))) : std::nullopt;
    if (!updated) {
        updated = created;
    }
    QStringList tags;
    for (const std::string& tag : raw.tags) {
        const QString name = trimmed(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())));
        if (!name.isEmpty()) {
            tags << name;
        }
    }
    return NotesCompanion::insert(title, htmlToPlainText(html), html, source, created, updated,
                                  tags.join(QStringLiteral(", ")));
}

} // namespace

struct EnexParser::State {
    explicit State(QString sourcePath) : source(std::move(sourcePath)), tokenizer(collector) {}
    QString source;
    Utf8Validator utf8;
    NoteCollector collector;
    XmlTokenizer tokenizer;
};

EnexParser::EnexParser(QString sourcePath) : state_(std::make_unique<State>(std::move(sourcePath))) {}

EnexParser::~EnexParser() = default;

void EnexParser::feed(const char* data, qsizetype size) {
    if (!state_->utf8.feed(data, size)) {
        throw FormatError(malformedUtf8Message(state_->utf8.offset()));
    }
    state_->tokenizer.feed(data, static_cast<size_t>(size));
}

void EnexParser::finish() {
    if (!state_->utf8.finish()) {
        throw FormatError(malformedUtf8Message(state_->utf8.offset()));
    }
    state_->tokenizer.finish();
    if (state_->collector.insideNote()) {
        throw FormatError(QStringLiteral("XML 형식 오류: note 요소가 닫히지 않았습니다"));
    }
}

qsizetype EnexParser::pending() const { return static_cast<qsizetype>(state_->collector.done.size()); }

QList<NotesCompanion> EnexParser::take(qsizetype most) {
    QList<NotesCompanion> notes;
    auto& done = state_->collector.done;
    while (!done.empty() && notes.size() < most) {
        notes.append(convert(done.front(), state_->source));
        done.pop_front();
    }
    return notes;
}

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::hours;
using std::chrono::January;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::months;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;
using std::chrono::year;

// A proleptic Gregorian date whose month and day may lie outside their range and carry into the
// next unit. The calendar repeats every 400 years; shifting by whole cycles keeps years that the
// chrono calendar cannot hold (it stops at ±32767) exact.
sys_days civilDay(qint64 yearNumber, qint64 monthNumber, qint64 dayNumber) {
    constexpr qint64 cycleYears = 400;
    constexpr days cycle = sys_days{year{cycleYears} / January / 1} - sys_days{year{0} / January / 1};
    const qint64 cycles = (yearNumber >= 0 ? yearNumber : yearNumber - (cycleYears - 1)) / cycleYears;
    const auto month = year{static_cast<int>(yearNumber - cycles * cycleYears)} / January + months{monthNumber - 1};
    return sys_days{month / 1} + days{dayNumber - 1} + cycle * cycles;
}

// The whole second that a fraction, rounded to the microsecond, may carry into.
seconds fractionCarry(const QString& fraction) {
    if (fraction.isEmpty()) {
        return seconds{0};
    }
    return floor<seconds>(microseconds{(fraction.left(7).leftJustified(7, u'0').toLongLong() + 5) / 10});
}

// "+09:00", "-0530", "+09": how far the zone is ahead of UTC.
seconds zoneOffset(QString zone) {
    if (zone == u"Z" || zone == u"z") {
        return seconds{0};
    }
    const int sign = zone.startsWith(u'-') ? -1 : 1;
    zone.remove(u':');
    return sign * (hours{zone.mid(1, 2).toLongLong()} + minutes{zone.mid(3, 2).toLongLong()});
}

// A time without a zone: that wall-clock time in the local zone.
std::optional<QDateTime> localWallClock(sys_seconds at) {
    const sys_days day = floor<days>(at);
    const QDate date = QDate(1970, 1, 1).addDays(day.time_since_epoch().count());
    const auto inDay = std::chrono::duration_cast<milliseconds>(at - day);
    const QDateTime local(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(inDay.count())), Qt::LocalTime);
    return local.isValid() ? std::optional(local) : std::nullopt;
}

} // namespace

std::optional<QDateTime> parseEnexDate(const QString& text) {
    static const QRegularExpression grammar(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
        "(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?( ?(?:[zZ]|[+-]\\d\\d(?::?\\d\\d)?))?)?$"));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QRegularExpressionMatch m = grammar.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    auto number = [&m](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toLongLong(); };
    const sys_seconds at = civilDay(number(1), number(2), number(3)) + hours{number(4)} + minutes{number(5)}
                         + seconds{number(6)} + fractionCarry(m.captured(7));
    const QString zone = m.captured(8).trimmed();
    if (zone.isEmpty()) {
        return localWallClock(at);
    }
    const sys_seconds utc = at - zoneOffset(zone);
    return QDateTime::fromSecsSinceEpoch(utc.time_since_epoch().count(), Qt::UTC).toLocalTime();
}

namespace {

bool equalsIgnoringAsciiCase(QStringView text, qsizetype at, QLatin1StringView lower) {
    if (at + lower.size() > text.size()) {
        return false;
    }
    for (qsizetype i = 0; i < lower.size(); ++i) {
        char16_t c = text[at + i].unicode();
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + 32);
        }
        if (c != static_cast<char16_t>(lower[i].unicode())) {
            return false;
        }
    }
    return true;
}

// Replaces, left to right, each match that begins at a '<' with `replacement`. `matchEnd` gives
// the index of the match's closing '>' for a '<' at `at`, or -1 when none begins there.
QString replaceTags(const QString& text, qsizetype (*matchEnd)(const QString&, qsizetype), QStringView replacement) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype at = text.indexOf(u'<');
    while (at >= 0) {
        const qsizetype end = matchEnd(text, at);
        if (end >= 0) {
            out.append(QStringView(text).mid(copied, at - copied));
            out.append(replacement);
            copied = end + 1;
            at = text.indexOf(u'<', copied);
        } else {
            at = text.indexOf(u'<', at + 1);
        }
    }
    out.append(QStringView(text).mid(copied));
    return out;
}

// <\?xml[^>]*\?>
qsizetype xmlDeclarationEnd(const QString& text, qsizetype at) {
    if (!QStringView(text).mid(at).startsWith(u"<?xml")) {
        return -1;
    }
    const qsizetype gt = text.indexOf(u'>', at + 5);
    return gt > at + 5 && text[gt - 1] == u'?' ? gt : -1;
}

// <!DOCTYPE[^>]*>, ignoring case
qsizetype doctypeEnd(const QString& text, qsizetype at) {
    return equalsIgnoringAsciiCase(text, at + 1, QLatin1StringView("!doctype")) ? text.indexOf(u'>', at + 9) : -1;
}

// <(br|/p|/div|/li|/h[1-6]|/tr)[^>]*>, ignoring case
qsizetype lineBreakTagEnd(const QString& text, qsizetype at) {
    qsizetype after = -1;
    for (const char* name : {"br", "/p", "/div", "/li", "/tr"}) {
        const QLatin1StringView n(name);
        if (equalsIgnoringAsciiCase(text, at + 1, n)) {
            after = at + 1 + n.size();
            break;
        }
    }
    if (after < 0 && equalsIgnoringAsciiCase(text, at + 1, QLatin1StringView("/h")) && at + 3 < text.size()
        && text[at + 3] >= u'1' && text[at + 3] <= u'6') {
        after = at + 4;
    }
    return after < 0 ? -1 : text.indexOf(u'>', after);
}

// <[^>]+>
qsizetype anyTagEnd(const QString& text, qsizetype at) {
    return at + 1 < text.size() && text[at + 1] != u'>' ? text.indexOf(u'>', at + 1) : -1;
}

// The entities a note body uses most; "&amp;" last, so that "&amp;lt;" stays "&lt;".
QString decodeCommonEntities(QString text) {
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// \n{3,} → \n\n
QString collapseBlankLines(const QString& text) {
    QString collapsed;
    collapsed.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'\n') {
            collapsed.append(text[i++]);
            continue;
        }
        qsizetype run = 0;
        while (i < text.size() && text[i] == u'\n') {
            ++run;
            ++i;
        }
        collapsed.append(QString(run >= 3 ? 2 : run, u'\n'));
    }
    return collapsed;
}

} // namespace

// Hand-written forms of regular expressions, with the same leftmost, non-overlapping matches;
// they run on every imported note.
QString htmlToPlainText(const QString& html) {
    QString text = replaceTags(html, xmlDeclarationEnd, u"");
    text = replaceTags(text, doctypeEnd, u"");
    text = replaceTags(text, lineBreakTagEnd, u"\n");
    text = replaceTags(text, anyTagEnd, u"");
    return trimmed(collapseBlankLines(decodeCommonEntities(std::move(text))));
}

} // namespace quorvia
