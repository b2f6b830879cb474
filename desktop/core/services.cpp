#include "services.h"

#include "errors.h"
#include "platform/platform.h"

namespace quorvia {

QCoro::Task<void> ProgramOpener::showInFolder(QString path) { return platform::showInFolder(std::move(path)); }

} // namespace quorvia

namespace quorvia::services {

namespace {

std::shared_ptr<PathProvider> thePathProvider;
std::shared_ptr<UrlLauncher> theUrlLauncher;
std::shared_ptr<FilePicker> theFilePicker;
std::shared_ptr<ProgramOpener> theProgramOpener;

class PlatformOpener : public ProgramOpener {
public:
    QCoro::Task<void> open(QString path) override { return platform::openWithAssociatedProgram(std::move(path)); }
};

template <typename T>
T& registered(const std::shared_ptr<T>& service, const char* name) {
    if (!service) {
        throw StateError(QStringLiteral("%1 플러그인이 등록되지 않았습니다.").arg(QLatin1String(name)));
    }
    return *service;
}

} // namespace

PathProvider& pathProvider() { return registered(thePathProvider, "path_provider"); }
UrlLauncher& urlLauncher() { return registered(theUrlLauncher, "url_launcher"); }
FilePicker& filePicker() { return registered(theFilePicker, "file_selector"); }

ProgramOpener& programOpener() {
    if (!theProgramOpener) {
        theProgramOpener = std::make_shared<PlatformOpener>();
    }
    return *theProgramOpener;
}

void setProgramOpener(std::shared_ptr<ProgramOpener> opener) { theProgramOpener = std::move(opener); }

void setPathProvider(std::shared_ptr<PathProvider> provider) { thePathProvider = std::move(provider); }
void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { theUrlLauncher = std::move(launcher); }
void setFilePicker(std::shared_ptr<FilePicker> picker) { theFilePicker = std::move(picker); }

} // namespace quorvia::services
