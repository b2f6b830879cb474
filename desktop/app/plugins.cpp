#include "plugins.h"

#include "errors.h"
#include "platform/platform.h"
#include "services.h"
#include "signal_wait.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>

#include <memory>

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
        auto* dialog = new QFileDialog(QApplication::activeWindow(), QString(), startFolder, patterns.join(u' '));
        dialog->setFileMode(QFileDialog::ExistingFiles);
        co_return co_await chosen(dialog);
    }

    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString startFolder) override {
        auto* dialog = new QFileDialog(QApplication::activeWindow(), title, startFolder);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        const QStringList folders = co_await chosen(dialog);
        if (folders.isEmpty()) {
            co_return std::nullopt;
        }
        co_return folders.constFirst();
    }

private:
    // Shows the dialog and returns what was accepted (nothing on cancel, or when the dialog went
    // with its window). The answer is read as the dialog finishes; the dialog goes only after.
    static QCoro::Task<QStringList> chosen(QFileDialog* dialog) {
        QPointer<QFileDialog> guard(dialog);
        auto answer = std::make_shared<QStringList>();
        QObject::connect(
            dialog, &QDialog::finished, dialog,
            [dialog, answer](int result) {
                if (result == QDialog::Accepted) {
                    for (const QString& path : dialog->selectedFiles()) {
                        answer->append(rules().native(path));
                    }
                }
            },
            Qt::SingleShotConnection);
        SignalOrGone<int> finished(dialog, &QDialog::finished);
        dialog->open();
        co_await std::move(finished);
        if (guard) {
            guard->deleteLater();
        }
        co_return *answer;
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
