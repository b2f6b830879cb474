/*
 * Builds a modal dialog, opens it without blocking the event loop and suspends until it finishes
 * or is destroyed. The answer is true only for an accepted dialog.
 */
#include "widgets/confirm_dialog.h"

#include "signal_wait.h"
#include "widgets/buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace quorvia {

QCoro::Task<bool> askToConfirm(QWidget* parent, QString title, QString text, QString keep, QString confirm) {
    // A QPointer, because the parent can delete the dialog during the wait.
    QPointer dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    auto* heading = new QLabel(title, dialog);
    heading->setProperty("role", "title");
    layout->addWidget(heading);
    layout->addWidget(new QLabel(text, dialog));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* keeping = makeButton(keep, "text", dialog);
    auto* confirming = makeButton(confirm, "filled", dialog);
    buttons->addWidget(keeping);
    buttons->addWidget(confirming);
    layout->addLayout(buttons);
    QObject::connect(keeping, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirming, &QPushButton::clicked, dialog, &QDialog::accept);
    // Enter keeps too: only a deliberate choice confirms.
    keeping->setDefault(true);
    keeping->setFocus();
    dialog->open();
    const std::optional<int> finished = co_await SignalOrGone<int>(dialog.data(), &QDialog::finished);
    // No result means the dialog went first, so there is nothing left to delete.
    if (!finished || !dialog) {
        co_return false;
    }
    // Closing only hides the dialog; without this it would stay until its parent is deleted.
    dialog->deleteLater();
    co_return *finished == QDialog::Accepted;
}

} // namespace quorvia
