#include "gate/root_name_dialog.h"

#include "workspace/workspace.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace quorvia {

RootNameDialog::RootNameDialog(const QString& documents, QWidget* parent)
    : QDialog(parent), state_(new RootNameDialogState(documents, this)) {
    setWindowTitle(QStringLiteral("로컬 루트 폴더 만들기"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(state_);
    connect(state_->laterButton(), &QPushButton::clicked, this, &QDialog::reject);
    connect(state_->createButton(), &QPushButton::clicked, this, [this] {
        if (!ManagedWorkspace::validateName(state_->name())) {
            chosen_ = state_->name();
            accept();
        }
    });
    connect(state_->useExistingButton(), &QPushButton::clicked, this, [this] {
        existing_ = true;
        accept();
    });
}

} // namespace quorvia
