/*
 * Stores the paths of many files under one root in a few shared buffers and looks a path up among
 * them. A Builder takes folders first, then names that refer to them by number; finish settles the
 * order, writes the buffers and hands them over as read-only data. Names have no length of their
 * own: each starts where the one before it ends, so the file records and the name buffer must keep
 * the same order. Sorting and lookup compare the same lower-cased key, a folder's prefix followed
 * by the name, which is what lets indexOf search by halves.
 */
#include "workspace/scanned_files.h"

#include "platform/platform.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace quorvia {

namespace {

// Lower case as QString::toLower makes it, ASCII without a string of its own.
void appendLower(QString& out, QStringView text) {
    // One character beyond ASCII sends the whole text to toLower, whose result may differ in
    // length, so it can't be written over the characters in place.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        const qsizetype at = out.size();
        out.append(text);
        for (qsizetype i = at; i < out.size(); ++i) {
            if (out[i] >= u'A' && out[i] <= u'Z') {
                out[i] = QChar(out[i].unicode() + 32);
            }
        }
        return;
    }
    out.append(text.toString().toLower());
}

// What the paths of a folder's files begin with below the root: its path and the separator.
QString prefixBelowRoot(const QString& root, const QString& folder) {
    // The x stands in for a file name, so that join decides where a separator belongs. With root
    // /r and folder /r/a, /r/a/x is cut to /a/; the root itself gives a single slash.
    const QString joined = rules().join(folder, QStringLiteral("x"));
    return joined.mid(root.size(), joined.size() - root.size() - 1);
}

// Compares two texts each given in two parts, by UTF-16 code units as QString does.
int compareJoined(QStringView a1, QStringView a2, QStringView b1, QStringView b2) {
    qsizetype i = 0;
    qsizetype j = 0;
    const qsizetype aSize = a1.size() + a2.size();
    const qsizetype bSize = b1.size() + b2.size();
    while (i < aSize && j < bSize) {
        // Each index runs over both parts as if they were one text, so /a/ with b equals /a/b with
        // an empty second part, and nothing is concatenated.
        const char16_t a = i < a1.size() ? a1[i].unicode() : a2[i - a1.size()].unicode();
        const char16_t b = j < b1.size() ? b1[j].unicode() : b2[j - b1.size()].unicode();
        if (a != b) {
            return a < b ? -1 : 1;
        }
        ++i;
        ++j;
    }
    return aSize == bSize ? 0 : (aSize < bSize ? -1 : 1);
}

} // namespace

const QString& ScannedFiles::root() const {
    static const QString none;
    // A default-made object has no data; the static empty string gives the returned reference
    // something that outlives the call.
    return d_ ? d_->root : none;
}

const QStringList& ScannedFiles::folders() const {
    static const QStringList none;
    return d_ ? d_->folders : none;
}

QStringView ScannedFiles::nameIn(const Data& d, qsizetype i) {
    // With the names ab and c the ends are 2 and 3, so file 1 takes the one unit from 2 to 3.
    const quint32 start = i == 0 ? 0 : d.files[i - 1].nameEnd;
    return QStringView(d.names).sliced(start, d.files[i].nameEnd - start);
}

QString ScannedFiles::path(qsizetype i) const { return rules().join(folder(i), name(i).toString()); }

QString ScannedFiles::relativePath(qsizetype i) const { return rules().relative(d_->root, path(i)); }

qsizetype ScannedFiles::indexOf(const QString& path) const {
    if (!d_) {
        return -1;
    }
    if (!d_->sorted) {
        for (qsizetype i = 0; i < size(); ++i) {
            if (this->path(i) == path) {
                return i;
            }
        }
        return -1;
    }
    QString wanted;
    // Must be built as the sort key is: the root cut off by length, the rest lower-cased. Whether
    // the path really begins with the root isn't checked here; the exact comparison at the end
    // decides that.
    appendLower(wanted, QStringView(path).mid(d_->root.size()));
    // Sorted by the lower-cased path below the root: the first of that key, then its equals.
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (compareBelowRoot(*d_, middle, wanted) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const QString wantedName = rules().basename(path);
    // Paths that differ only in case share a key and lie side by side, so each is tried until the
    // key changes. The name is compared first because path(i) has to build a string.
    for (qsizetype i = low; i < size() && compareBelowRoot(*d_, i, wanted) == 0; ++i) {
        if (name(i) == wantedName && this->path(i) == path) {
            return i;
        }
    }
    return -1;
}

int ScannedFiles::compareBelowRoot(const Data& d, qsizetype i, QStringView lowered) {
    // A buffer per thread: a search of a million names makes no string per step.
    thread_local QString name;
    // Emptied rather than replaced, so the buffer's memory serves the next step of the search.
    name.resize(0);
    appendLower(name, nameIn(d, i));
    return compareJoined(d.lowerPrefixes[d.files[i].folder], name, lowered, {});
}

QStringList ScannedFiles::paths() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) {
        out.append(path(i));
    }
    return out;
}

qsizetype ScannedFiles::bytes() const {
    if (!d_) {
        return 0;
    }
    qsizetype folders = 0;
    for (qsizetype f = 0; f < d_->folders.size(); ++f) {
        folders += (d_->folders[f].capacity() + d_->prefixes[f].capacity() + d_->lowerPrefixes[f].capacity()) * 2 +
                   3 * qsizetype(sizeof(QString));
    }
    return qsizetype(sizeof(Data)) + folders + d_->names.capacity() * 2 +
           static_cast<qsizetype>(d_->files.capacity() * sizeof(File)) + d_->keys.bytes();
}

ScannedFiles ScannedFiles::ofPaths(const QString& root, const QStringList& paths) {
    Builder builder(root);
    QHash<QString, quint32> folders;
    for (const QString& path : paths) {
        const QString folder = rules().dirname(path);
        auto at = folders.find(folder);
        if (at == folders.end()) {
            // The builder already holds the root as folder 0; adding it again would list it twice.
            // Other folders are numbered as they first appear.
            at = folders.insert(folder, folder == root ? 0 : builder.addFolder(folder));
        }
        builder.add(*at, rules().basename(path), -1, 0);
    }
    return builder.finish(false);
}

const ScannedFiles::Order& ScannedFiles::order(const std::function<Order(const ScannedFiles&)>& make) const {
    static const Order none;
    if (!d_) {
        return none;
    }
    // Callers on other threads wait until the ranks are made. If make throws, nothing counts as
    // done and the next call tries again; after a success, a different make is ignored.
    std::call_once(d_->ordered, [&] { d_->order = make(*this); });
    return d_->order;
}

ScannedFiles::Builder::Builder(QString root) : d_(std::make_unique<Data>()) {
    d_->root = std::move(root);
    addFolder(d_->root);
}

quint32 ScannedFiles::Builder::addFolder(const QString& path) {
    d_->folders.append(path);
    return static_cast<quint32>(d_->folders.size() - 1);
}

void ScannedFiles::Builder::add(quint32 folder, QStringView name, qint64 size, qint64 modifiedMicros) {
    // The name's start is the buffer's size before the append below, so these two steps can't
    // change places.
    added_.push_back({size, modifiedMicros, folder, static_cast<quint32>(names_.size()),
                      static_cast<quint32>(name.size())});
    names_.append(name);
}

// Gives the builder's data away, so it can be called once and nothing may be added afterwards.
ScannedFiles ScannedFiles::Builder::finish(bool sort) {
    Data& d = *d_;
    for (const QString& folder : std::as_const(d.folders)) {
        QString lowered;
        appendLower(lowered, prefixBelowRoot(d.root, folder));
        d.lowerPrefixes.append(lowered);
    }
    const auto nameOf = [this](const Added& file) {
        return QStringView(names_).sliced(file.nameStart, file.nameLength);
    };
    // Only these numbers are sorted; the collected records stay put, so lowerEnds can be indexed
    // by the order of adding.
    std::vector<quint32> order(added_.size());
    std::iota(order.begin(), order.end(), 0);
    if (sort) {
        // The lower-cased parts, made once and freed before the copies below: the sort only compares them.
        const QStringList& folders = d.lowerPrefixes;
        QString lowerNames;
        lowerNames.reserve(names_.size());
        std::vector<quint32> lowerEnds;
        lowerEnds.reserve(added_.size());
        for (const Added& file : added_) {
            appendLower(lowerNames, nameOf(file));
            lowerEnds.push_back(static_cast<quint32>(lowerNames.size()));
        }
        const auto lowerName = [&](quint32 i) {
            const quint32 start = i == 0 ? 0 : lowerEnds[i - 1];
            return QStringView(lowerNames).sliced(start, lowerEnds[i] - start);
        };
        std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
            const quint32 fa = added_[a].folder;
            const quint32 fb = added_[b].folder;
            // Within one folder the prefixes are equal, so the names alone decide. This must agree
            // with compareBelowRoot, or the search by halves would miss files.
            if (fa == fb) {
                return lowerName(a) < lowerName(b);
            }
            return compareJoined(folders[fa], lowerName(a), folders[fb], lowerName(b)) < 0;
        });
    }
    d.names.reserve(names_.size());
    d.files.reserve(added_.size());
    for (const quint32 i : order) {
        const Added& file = added_[i];
        d.names.append(nameOf(file));
        // Taken after the append, the buffer's size is this name's end and the next one's start.
        d.files.push_back({file.size, file.modified, file.folder, static_cast<quint32>(d.names.size())});
    }
    // The collected names are freed before the keys are built, to keep the peak of memory down.
    // nameOf's views point into them and can't be used from here on.
    names_ = QString();
    added_ = {};
    // The keys of the folders' parts once (their paths relative to the root), then of each name after them.
    d.prefixes.clear();
    for (const QString& folder : std::as_const(d.folders)) {
        d.prefixes.append(SearchKey::of(rules().relative(d.root, rules().join(folder, QStringLiteral("x"))).chopped(1)).text);
    }
    const qsizetype count = static_cast<qsizetype>(d.files.size());
    // An estimate: the last folder's prefix length stands for every file's, and with the root
    // alone no prefix is counted. The squeeze below returns what was too much.
    d.keys.reserve(count, d.names.size() + count * (d.prefixes.size() > 1 ? d.prefixes.constLast().size() : 0));
    for (qsizetype i = 0; i < count; ++i) {
        d.keys.appendJoined(d.prefixes[d.files[i].folder], nameIn(d, i));
    }
    d.keys.squeeze();
    d.names.squeeze();
    // Tells indexOf whether it may search by halves or must compare the paths one by one.
    d.sorted = sort;
    return ScannedFiles(std::shared_ptr<const Data>(d_.release()));
}

} // namespace quorvia
