#include "shell/unread_documents_dialog.h"

#include "shell/shell_controller.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvia {

namespace {

constexpr int pageSize = 100;

} // namespace

UnreadDocumentsDialog::UnreadDocumentsDialog(ShellController* controller, QWidget* parent)
    : QDialog(parent), controller_(controller), list_(new QListWidget(this)),
      more_(new QPushButton(QStringLiteral("더 보기"), this)) {
    setWindowTitle(QStringLiteral("읽지 못한 문서"));
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    list_->setWordWrap(true);
    layout->addWidget(list_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(more_, QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(more_, &QPushButton::clicked, this, [this] { showMore(); });
    more_->setVisible(false);
    showMore();
}

QCoro::Task<void> UnreadDocumentsDialog::showMore() {
    more_->setEnabled(false);
    const QPointer<UnreadDocumentsDialog> self(this);
    QList<UnreadDocument> page;
    try {
        page = co_await controller_->unreadDocuments(list_->count(), pageSize);
    } catch (const std::exception& error) {
        if (self) {
            list_->addItem(QString::fromUtf8(error.what()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    const QString root = controller_->workspace().root();
    for (const UnreadDocument& document : std::as_const(page)) {
        auto* item = new QListWidgetItem(document.key.mid(root.size() + 1) + QStringLiteral("\n    ") + document.reason);
        item->setToolTip(document.key);
        list_->addItem(item);
    }
    more_->setVisible(page.size() == pageSize);
    more_->setEnabled(true);
}

} // namespace quorvia
