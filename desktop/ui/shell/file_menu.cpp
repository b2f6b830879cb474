/*
 * Gives the file view and the folder view their context menus, their F2 and Delete keys, the name
 * editor over a row and the properties dialog. A click or key is resolved to a path through the
 * row's PathRole, and the work on that path is handed to FileActions. Menus, editor and dialog are
 * shown without blocking, so their callbacks hold copied paths or persistent indexes that stay
 * meaningful when the rows change. One editor is tracked at a time, and opening another finishes
 * the earlier one. A folder just made comes back through folderMade and goes straight into
 * renaming.
 */
#include "shell/file_menu.h"

#include "list_roles.h"
#include "platform/platform.h"
#include "shell/file_actions.h"
#include "shell/file_rows.h"
#include "shell/path_list_models.h"
#include "shell/shell_controller.h"
#include "widgets/buttons.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quorvia {

namespace {

// The name being typed over a row: Enter or leaving it renames, Escape leaves the name as it was.
class NameEditor : public QLineEdit {
public:
    // The callback receives the typed name only if it is committed and differs from the name given
    // here.
    NameEditor(const QString& name, bool file, QWidget* parent, std::function<void(const QString&)> done)
        : QLineEdit(name, parent), original_(name), done_(std::move(done)) {
        setObjectName(QStringLiteral("nameEditor"));
        setAccessibleName(QStringLiteral("새 이름"));
        // The theme's fields are roomy; over a row the name keeps the row's height.
        setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { padding: 0 4px; border: 1px solid %1; border-radius: 2px; }")
                          .arg(scheme().primary.name()));
        // As in Explorer: the name is selected without its extension, ready to be typed over.
        const qsizetype dot = name.lastIndexOf(u'.');
        // "report.pdf" has its last dot at 6, so "report" is selected; "a.tar.gz" selects "a.tar".
        // A name without a dot, or with its only dot in front as in ".profile", is selected whole,
        // and so is a folder's name even if it contains a dot.
        setSelection(0, static_cast<int>(file && dot > 0 ? dot : name.size()));
        // Covers leaving the field by a click elsewhere or by clearFocus; Enter and Escape are
        // caught in keyPressEvent before the line edit sees them.
        connect(this, &QLineEdit::editingFinished, this, [this] { finish(true); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            // Finishing without a commit also marks the editor as done, so the loss of focus that
            // follows cannot rename after all.
            finish(false);
            return;
        }
        // A line edit lets Enter go on to its parent, here the list, whose Enter opens the row.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            finish(true);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    // Ends the editing once, whichever way it comes. Hiding a focused field takes its focus, which
    // emits editingFinished and calls this again, so the flag must be set before hide().
    void finish(bool commit) {
        if (finished_) {
            return;
        }
        finished_ = true;
        const QString name = text();
        hide();
        // Deferred, because this runs inside the editor's own key or focus event; the members are
        // still valid for the callback below.
        deleteLater();
        if (commit && name != original_) {
            done_(name);
        }
    }

    QString original_;
    std::function<void(const QString&)> done_;
    // Set by the first finish; later calls do nothing.
    bool finished_ = false;
};

QString sizeText(qint64 bytes) {
    const QLocale numbers(QLocale::English);
    const QString exact = numbers.toString(bytes) + QStringLiteral(" 바이트");
    if (bytes < 1024) {
        return exact;
    }
    const double kb = static_cast<double>(bytes) / 1024;
    const QString shortForm = kb < 1024 ? numbers.toString(kb, 'f', 1) + QStringLiteral(" KB")
                                        : numbers.toString(kb / 1024, 'f', 1) + QStringLiteral(" MB");
    return shortForm + QStringLiteral(" (") + exact + u')';
}

// Plain text, because a label would otherwise guess the format and could render a file name
// containing tags as markup. The value can be selected with the mouse for copying, and long paths
// wrap.
QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// A menu that goes when it closes; an entry that does not apply reads as such (the theme's
// palette gives disabled text the colour of enabled text).
QMenu* newMenu(const QString& name, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The menus are opened with popup(), which returns at once, so no caller is left to delete
    // them.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(name);
    QPalette palette = menu->palette();
    QColor muted = scheme().onSurface;
    muted.setAlphaF(0.38f);
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, muted);
    }
    menu->setPalette(palette);
    return menu;
}

} // namespace

// The view passed as files and the one passed as folders are told apart later by pointer, so their
// order matters: it decides which menu opens and how much of a name is selected.
FileMenu::FileMenu(ShellController* controller, QAbstractItemView* files, QAbstractItemView* folders, QWidget* parent)
    : QObject(parent), controller_(controller), actions_(controller->fileActions()), files_(files), folders_(folders),
      parent_(parent) {
    for (QAbstractItemView* view : {files_, folders_}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        installKeys(view);
    }
    connect(files_, &QWidget::customContextMenuRequested, this, &FileMenu::showFileMenu);
    connect(folders_, &QWidget::customContextMenuRequested, this, &FileMenu::showFolderMenu);
    connect(actions_, &FileActions::folderMade, this, &FileMenu::editNewFolder);
}

// An invalid index yields an empty string, so a click on empty space and a row without a path look
// the same to the callers.
QString FileMenu::pathAt(const QModelIndex& index) const { return index.data(PathRole).toString(); }

// Both views get the same two keys. Limiting each shortcut to its view and the view's children
// keeps them from being ambiguous within the window. While a name is being edited, the line edit
// claims Delete for its own text, so the key does not reach the shortcut.
void FileMenu::installKeys(QAbstractItemView* view) {
    auto* rename = new QShortcut(QKeySequence(Qt::Key_F2), view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(rename, &QShortcut::activated, this, [this, view] {
        const QModelIndex current = view->currentIndex();
        const QString path = pathAt(current);
        // Rows without a path, such as the one for the whole root, and fixed folders are left
        // alone by both keys.
        if (current.isValid() && !path.isEmpty() && !actions_->fixedFolder(path)) {
            renameInPlace(view, current);
        }
    });
    auto* remove = new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, [this, view] {
        const QString path = pathAt(view->currentIndex());
        if (!path.isEmpty() && !actions_->fixedFolder(path)) {
            actions_->moveToTrash(path);
        }
    });
}

// Opens only over a row that has a path. The entries capture that path by value, so they act on
// the file that was clicked even if the list is reordered while the menu is open.
void FileMenu::showFileMenu(const QPoint& at) {
    const QModelIndex index = files_->indexAt(at);
    const QString path = pathAt(index);
    if (path.isEmpty()) {
        return;
    }
    QMenu* menu = newMenu(QStringLiteral("fileMenu"), files_);
    menu->addAction(QStringLiteral("열기"), this, [this, path] { actions_->open(path); });
    menu->addAction(QStringLiteral("폴더에서 보기"), this, [this, path] { actions_->showInFolder(path); });
    menu->addAction(QStringLiteral("경로 복사"), this, [path] { QApplication::clipboard()->setText(path); });
    menu->addSeparator();
    // Renaming needs the row itself, to place the editor over it. The persistent index follows the
    // row when others are inserted or removed and turns invalid when it goes, in which case the
    // entry does nothing.
    const QPersistentModelIndex row(index);
    menu->addAction(QStringLiteral("이름 바꾸기"), this, [this, row] {
        if (row.isValid()) {
            renameInPlace(files_, row);
        }
    });
    menu->addAction(QStringLiteral("삭제"), this, [this, path] { actions_->moveToTrash(path); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("속성"), this, [this, path] { showProperties(path); });
    // The requested position is relative to the viewport, not to the view with its header, so it
    // is mapped from there.
    menu->popup(files_->viewport()->mapToGlobal(at));
}

// Here an empty path is not a reason to stop, as it is for files, so the index itself is tested.
void FileMenu::showFolderMenu(const QPoint& at) {
    const QModelIndex index = folders_->indexAt(at);
    if (!index.isValid()) {
        return;
    }
    // "루트 전체" (no path) stands for the category's own folder here.
    const QString path = pathAt(index);
    const QString folder = path.isEmpty() ? controller_->workspace().folder(controller_->category()) : path;
    const bool fixed = actions_->fixedFolder(folder);
    QMenu* menu = newMenu(QStringLiteral("folderMenu"), folders_);
    menu->addAction(QStringLiteral("새 폴더"), this, [this, folder] { actions_->newFolder(folder); });
    const QPersistentModelIndex row(index);
    QAction* rename = menu->addAction(QStringLiteral("이름 바꾸기"), this, [this, row] {
        if (row.isValid()) {
            renameInPlace(folders_, row);
        }
    });
    QAction* remove = menu->addAction(QStringLiteral("삭제"), this, [this, folder] { actions_->moveToTrash(folder); });
    // A fixed folder can still receive new folders and be shown; only renaming and deleting are
    // greyed out.
    rename->setEnabled(!fixed);
    remove->setEnabled(!fixed);
    menu->addSeparator();
    menu->addAction(QStringLiteral("폴더에서 보기"), this, [this, folder] { actions_->showInFolder(folder); });
    menu->popup(folders_->viewport()->mapToGlobal(at));
}

// Typed over the row's name; the view's rows may change meanwhile, the path it stands for stays.
void FileMenu::renameInPlace(QAbstractItemView* view, const QModelIndex& index) {
    if (editor_) {
        // Losing the focus commits the earlier edit, so a name half typed over another row is
        // saved rather than dropped.
        editor_->clearFocus();
    }
    const QString path = pathAt(index);
    const QString name = rules().basename(path);
    const bool file = view == files_;
    editor_ = new NameEditor(name, file, view->viewport(), [this, path](const QString& typed) {
        actions_->rename(path, typed);
    });
    // The rectangle is in viewport coordinates, which is why the editor is the viewport's child.
    // Column 0 is used whichever cell was clicked, so the field covers the name and not, say, the
    // size.
    editor_->setGeometry(view->visualRect(index.siblingAtColumn(0)));
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
}

// Follows FileActions::folderMade. A folder that is not in the list shown has no row to edit and
// is passed over. The row number comes from the controller's folder list and is used on the view's
// model, so the two must have the same rows.
void FileMenu::editNewFolder(const QString& path) {
    const int row = controller_->folderList()->rowOf(path);
    if (row < 0) {
        return;
    }
    const QModelIndex index = folders_->model()->index(row, 0);
    // Must come before the editor is placed: the rectangle of a row out of sight would lie outside
    // the viewport.
    folders_->scrollTo(index);
    renameInPlace(folders_, index);
}

// Reads the properties asynchronously and then opens the dialog; if they cannot be had, no dialog
// appears.
void FileMenu::showProperties(const QString& shownPath) {
    // The coroutine takes its data as parameters, not captures: parameters are copied into its
    // frame, while captures would live in the local closure, which is gone once this function
    // returns and the read is still waiting.
    auto read = [](QPointer<FileMenu> self, QString path) -> QCoro::Task<void> {
        const std::optional<FileProperties> properties = co_await self->actions_->properties(path);
        // The menu object may have been destroyed during the wait, so it is checked before parent_
        // is read.
        if (!self || !properties) {
            co_return;
        }
        auto* dialog = new QDialog(self->parent_);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setObjectName(QStringLiteral("propertiesDialog"));
        dialog->setWindowTitle(rules().basename(path) + QStringLiteral(" 속성"));
        auto* layout = new QVBoxLayout(dialog);
        layout->setContentsMargins(24, 20, 24, 16);
        auto* form = new QFormLayout();
        form->addRow(QStringLiteral("이름"), valueLabel(rules().basename(path), dialog));
        form->addRow(QStringLiteral("위치"), valueLabel(rules().dirname(path), dialog));
        form->addRow(QStringLiteral("크기"), valueLabel(sizeText(properties->status.size), dialog));
        // The page count and the creation date are optional, and their rows are left out when
        // there is no value.
        if (properties->pages) {
            form->addRow(QStringLiteral("쪽수"), valueLabel(QStringLiteral("%1쪽").arg(*properties->pages), dialog));
        }
        if (properties->status.createdMicros) {
            form->addRow(QStringLiteral("만든 날짜"), valueLabel(modifiedLine(*properties->status.createdMicros), dialog));
        }
        form->addRow(QStringLiteral("수정한 날짜"), valueLabel(modifiedLine(properties->status.modifiedMicros), dialog));
        layout->addLayout(form);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch();
        QPushButton* close = makeButton(QStringLiteral("닫기"), "text", dialog);
        buttons->addWidget(close);
        layout->addLayout(buttons);
        QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
        close->setDefault(true);
        dialog->resize(420, dialog->sizeHint().height());
        // Opens window-modal and returns at once; the dialog deletes itself on closing.
        dialog->open();
    };
    read(this, shownPath);
}

} // namespace quorvia
