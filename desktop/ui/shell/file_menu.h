#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>

class QAbstractItemView;
class QLineEdit;
class QMenu;
class QPoint;
class QWidget;

namespace quorvia {

class FileActions;
class ShellController;
struct FileProperties;

// The context menus of the file view's rows (열기, 폴더에서 보기, 경로 복사, 이름 바꾸기, 삭제,
// 속성) and of the folder pane's folders (새 폴더, 이름 바꾸기, 삭제, 폴더에서 보기), with F2 and
// Delete on the current row, and the names edited in place over the row. The views' rows carry
// their path in PathRole; every operation is the controller's (FileActions).
class FileMenu : public QObject {
    Q_OBJECT
public:
    FileMenu(ShellController* controller, QAbstractItemView* files, QAbstractItemView* folders, QWidget* parent);

    // The name being edited in place, or null.
    QLineEdit* nameEditor() const { return editor_; }

private:
    void showFileMenu(const QPoint& at);
    void showFolderMenu(const QPoint& at);
    void renameInPlace(QAbstractItemView* view, const QModelIndex& index);
    void showProperties(const QString& path);
    void editNewFolder(const QString& path);
    QString pathAt(const QModelIndex& index) const;
    void installKeys(QAbstractItemView* view);

    ShellController* controller_;
    FileActions* actions_;
    QAbstractItemView* files_;
    QAbstractItemView* folders_;
    QWidget* parent_;
    QPointer<QLineEdit> editor_;
};

} // namespace quorvia
