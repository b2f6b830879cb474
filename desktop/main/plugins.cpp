#include "plugins.h"

#include "errors.h"
#include "platform/platform.h"
#include "services.h"

#include <QCoroSignal>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>

namespace quorvia {

namespace {

class StandardPathProvider : public PathProvider {
public:
    QString documentsKnownFolder() override { return platform::documentsKnownFolder(); }
};

class DesktopUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override { co_return QDesktopServices::openUrl(url); }
};

// The system's file dialogs, opened window-modal and awaited without a nested event loop.
class DialogFilePicker : public FilePicker {
public:
    QCoro::Task<QStringList> pickFiles(QStringList extensions, QString startFolder) override {
        QStringList patterns;
        for (const QString& extension : extensions) {
            patterns << QStringLiteral("*.") + extension;
        }
        QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QString(), startFolder,
                                                       patterns.join(u' '));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->open();
        const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
        if (!dialog || result != QDialog::Accepted) {
            co_return QStringList{};
        }
        co_return dialog->selectedFiles();
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) override {
        QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        dialog->open();
        const auto result = co_await qCoro(dialog.data(), &QDialog::finished);
        if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            co_return std::nullopt;
        }
        co_return dialog->selectedFiles().constFirst();
    }
};

} // namespace

std::vector<PluginRegistration> defaultPlugins() {
    return {
        {QStringLiteral("path_provider"), [] { services::setPathProvider(std::make_shared<StandardPathProvider>()); }},
        {QStringLiteral("url_launcher"), [] { services::setUrlLauncher(std::make_shared<DesktopUrlLauncher>()); }},
        {QStringLiteral("file_selector"), [] { services::setFilePicker(std::make_shared<DialogFilePicker>()); }},
    };
}

void registerPlugins(const std::vector<PluginRegistration>& plugins, std::ostream& out) {
    for (const PluginRegistration& plugin : plugins) {
        try {
            plugin.registerPlugin();
        } catch (const std::exception& error) {
            out << "Failed to register plugin " << plugin.name.toStdString() << ": "
                << displayForm(error).toStdString()
                << " (the app may not work as expected until this plugin is removed from the build)" << std::endl;
        } catch (...) {
            out << "Failed to register plugin " << plugin.name.toStdString()
                << ": unknown error (the app may not work as expected until this plugin is removed from the build)"
                << std::endl;
        }
    }
}

} // namespace quorvia
