#pragma once

#include "shell/file_rows.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace quorvia {

class ChangeDebounce;

// What the main window keeps between runs, in the settings file beside the root.
struct WindowLayout {
    // The window's place and size when not maximised, in logical pixels.
    std::optional<QRect> window;
    bool maximized = false;
    // The widths of the folder pane and the content beside it.
    QList<int> panes;
    // The widths of the file view's preview and its list.
    QList<int> fileView;
    std::optional<QString> category;
    // The file view's order chosen per category.
    QMap<QString, FileSort> sorts;

    bool operator==(const WindowLayout&) const = default;

    // From the settings file; nothing of what it lacks or holds in another form (a file written
    // before these were kept opens as then).
    static WindowLayout readBlocking();
    // Its keys, replaced beside the others of the settings file (the root stays).
    void writeBlocking() const;
};

// The layout as the user leaves it: each change is written a moment later, off the UI thread,
// and what is not written yet when it goes is written then.
class LayoutMemory : public QObject {
    Q_OBJECT
public:
    explicit LayoutMemory(WindowLayout saved, QObject* parent = nullptr);
    ~LayoutMemory() override;

    const WindowLayout& layout() const { return layout_; }
    // Kept in memory; written with the next change or when the memory goes.
    void setWindow(const QRect& normal, bool maximized);
    void setPanes(const QList<int>& widths);
    void setFileView(const QList<int>& widths);
    void setCategory(const QString& category);
    void setSorts(const QMap<QString, FileSort>& sorts);
    // Writes now what changed since the last write (blocking; for the end of a run).
    void flush();

private:
    void change(bool writeSoon);
    void writeSoon();

    WindowLayout layout_;
    WindowLayout written_;
    ChangeDebounce* debounce_;
    std::shared_ptr<int> writing_ = std::make_shared<int>(0); // writes on a worker not ended yet
};

} // namespace quorvia
