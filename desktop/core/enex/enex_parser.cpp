#include "enex_parser.h"

#include "enex/html_to_plain_text.h"
#include "enex/utf8_trim.h"
#include "enex/xml_events.h"
#include "errors.h"
#include "text.h"

#include <QRegularExpression>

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

// The text taken out of the raw note, trimmed.
std::string takeTrimmed(std::optional<std::string>& text) {
    if (!text) {
        return {};
    }
    std::string kept = std::move(*text);
    const std::string_view view = trimmedUtf8(kept);
    if (view.size() != kept.size()) {
        kept = std::string(view);
    }
    return kept;
}

std::optional<qint64> epochSeconds(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmedText = trimmedUtf8(*text);
    const std::optional<QDateTime> date =
        parseEnexDate(QString::fromUtf8(trimmedText.data(), static_cast<qsizetype>(trimmedText.size())));
    // As the database stores a date: whole seconds, the sub-second part dropped.
    return date ? std::optional<qint64>(date->toMSecsSinceEpoch() / 1000) : std::nullopt;
}

Utf8Note convert(RawNote& raw, const std::string& source) {
    Utf8Note note;
    note.title = takeTrimmed(raw.title);
    if (note.title.empty()) {
        note.title = "(제목 없음)";
    }
    note.contentHtml = takeTrimmed(raw.content);
    appendPlainText(note.content, note.contentHtml);
    note.created = epochSeconds(raw.created);
    note.updated = raw.updated ? epochSeconds(raw.updated) : std::nullopt;
    if (!note.updated) {
        note.updated = note.created;
    }
    for (const std::string& tag : raw.tags) {
        const std::string_view name = trimmedUtf8(tag);
        if (!name.empty()) {
            note.tags.append(note.tags.empty() ? "" : ", ").append(name);
        }
    }
    note.sourceFile = source;
    return note;
}

} // namespace

struct EnexParser::State {
    explicit State(const QString& sourcePath) : source(sourcePath.toStdString()), tokenizer(collector) {}
    std::string source;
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

std::vector<Utf8Note> EnexParser::take(qsizetype most) {
    std::vector<Utf8Note> notes;
    auto& done = state_->collector.done;
    notes.reserve(static_cast<size_t>(std::min<qsizetype>(most, pending())));
    while (!done.empty() && static_cast<qsizetype>(notes.size()) < most) {
        notes.push_back(convert(done.front(), state_->source));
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

} // namespace quorvia
