#include "quorvia_app.h"

#include "widgets/theme.h"
#include "gate/workspace_gate.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVBoxLayout>

namespace quorvia {

bool installToolkitTranslations() {
    static QTranslator* installed = nullptr;
    if (installed) {
        return true;
    }
    // Deployed beside the executable on Windows; Qt's own folder where the system packages Qt.
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    auto* translator = new QTranslator(QCoreApplication::instance());
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_ko"), folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return true;
        }
    }
    delete translator;
    return false;
}

QuorviaApp::QuorviaApp(QWidget* parent) : QWidget(parent) {
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvia"));
    // The toolkit's own texts (file dialogs, context menus, standard buttons) in Korean too.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    installToolkitTranslations();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applyTheme(*app);
    }
    home_ = new WorkspaceGate(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(home_);
}

} // namespace quorvia
