#include "shell/window_layout.h"

#include "async.h"
#include "change_debounce.h"
#include "json_file.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

#include <mutex>

namespace quorvia {

namespace {

QList<int> widthsOf(const Json& value) {
    QList<int> widths;
    if (!value.is_array()) {
        return widths;
    }
    for (const Json& width : value) {
        if (!width.is_number_integer() || width.get<int>() < 0) {
            return {};
        }
        widths << width.get<int>();
    }
    return widths;
}

Json jsonOf(const QList<int>& widths) {
    Json array = Json::array();
    for (const int width : widths) {
        array.push_back(width);
    }
    return array;
}

// The columns by the names the settings file gives them.
const char* const columnNames[] = {"name", "folder", "size", "modified", "kind"};

QMap<QString, FileSort> sortsOf(const Json& value) {
    QMap<QString, FileSort> sorts;
    if (!value.is_object()) {
        return sorts;
    }
    for (auto at = value.begin(); at != value.end(); ++at) {
        const QString category = fromUtf8(at.key());
        const auto column = at->find("column");
        const auto descending = at->find("descending");
        if (!ManagedWorkspace::categories().contains(category) || column == at->end() || !column->is_string()) {
            continue;
        }
        for (int i = 0; i < fileColumnCount; ++i) {
            if (column->get<std::string>() == columnNames[i]) {
                sorts.insert(category, FileSort{static_cast<FileColumn>(i),
                                                descending != at->end() && descending->is_boolean() && descending->get<bool>()});
            }
        }
    }
    return sorts;
}

} // namespace

WindowLayout WindowLayout::readBlocking() {
    WindowLayout layout;
    Json json;
    try {
        const QString file = ManagedWorkspace::settings();
        if (!platform::isFile(file)) {
            return layout;
        }
        json = readJsonFile(file);
    } catch (const std::exception&) {
        return layout; // the gate says what is wrong with the file
    }
    if (!json.is_object()) {
        return layout;
    }
    if (const auto window = json.find("window"); window != json.end() && window->is_object()) {
        const auto number = [&window](const char* key) {
            const auto at = window->find(key);
            return at != window->end() && at->is_number_integer() ? std::optional(at->get<int>()) : std::nullopt;
        };
        const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
        if (x && y && width > 0 && height > 0) {
            layout.window = QRect(*x, *y, *width, *height);
        }
        const auto maximized = window->find("maximized");
        layout.maximized = maximized != window->end() && maximized->is_boolean() && maximized->get<bool>();
    }
    if (const auto panes = json.find("panes"); panes != json.end()) {
        layout.panes = widthsOf(*panes);
    }
    if (const auto fileView = json.find("fileView"); fileView != json.end()) {
        layout.fileView = widthsOf(*fileView);
    }
    if (const auto category = json.find("category"); category != json.end() && category->is_string()) {
        const QString name = fromUtf8(category->get<std::string>());
        if (ManagedWorkspace::categories().contains(name)) {
            layout.category = name;
        }
    }
    if (const auto sorts = json.find("sorts"); sorts != json.end()) {
        layout.sorts = sortsOf(*sorts);
    }
    return layout;
}

void WindowLayout::writeBlocking() const {
    ManagedWorkspace::updateSettingsBlocking([this](Json& json) {
        if (window) {
            json["window"] = Json{{"x", window->x()}, {"y", window->y()}, {"width", window->width()},
                                  {"height", window->height()}, {"maximized", maximized}};
        }
        if (!panes.isEmpty()) {
            json["panes"] = jsonOf(panes);
        }
        if (!fileView.isEmpty()) {
            json["fileView"] = jsonOf(fileView);
        }
        if (category) {
            json["category"] = utf8(*category);
        }
        if (!sorts.isEmpty()) {
            Json byCategory = Json::object();
            for (auto at = sorts.cbegin(); at != sorts.cend(); ++at) {
                byCategory[utf8(at.key())] = Json{{"column", columnNames[static_cast<int>(at->column)]},
                                                  {"descending", at->descending}};
            }
            json["sorts"] = byCategory;
        }
    });
}

LayoutMemory::LayoutMemory(WindowLayout saved, QObject* parent)
    : QObject(parent), layout_(saved), written_(std::move(saved)), debounce_(new ChangeDebounce(500, 3000, this)) {
    connect(debounce_, &ChangeDebounce::due, this, &LayoutMemory::writeSoon);
}

LayoutMemory::~LayoutMemory() { flush(); }

void LayoutMemory::setWindow(const QRect& normal, bool maximized) {
    layout_.window = normal;
    layout_.maximized = maximized;
    change(false);
}

void LayoutMemory::setPanes(const QList<int>& widths) {
    layout_.panes = widths;
    change(true);
}

void LayoutMemory::setFileView(const QList<int>& widths) {
    layout_.fileView = widths;
    change(true);
}

void LayoutMemory::setCategory(const QString& category) {
    layout_.category = category;
    change(true);
}

void LayoutMemory::setSorts(const QMap<QString, FileSort>& sorts) {
    layout_.sorts = sorts;
    change(true);
}

void LayoutMemory::change(bool soon) {
    if (soon && layout_ != written_) {
        debounce_->notify();
    }
}

void LayoutMemory::writeSoon() {
    if (layout_ == written_) {
        return;
    }
    written_ = layout_;
    auto write = [layout = layout_] {
        try {
            layout.writeBlocking();
        } catch (const std::exception&) {
            // The layout is a convenience: a settings folder that can't be written costs only it.
        }
    };
    ++*writing_;
    QCoro::Task<void> writeTask = offThread(std::move(write));
    [](QCoro::Task<void> task, std::shared_ptr<int> writing) -> QCoro::Task<void> {
        co_await std::move(task);
        --*writing;
    }(std::move(writeTask), writing_);
}

void LayoutMemory::flush() {
    debounce_->cancel();
    // A write still running on a worker may end after this one: this one waits for its lock and
    // writes the latest layout after it.
    if (layout_ == written_ && *writing_ == 0) {
        return;
    }
    written_ = layout_;
    try {
        layout_.writeBlocking();
    } catch (const std::exception&) {
        // As above.
    }
}

} // namespace quorvia
