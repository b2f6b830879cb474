#include "json_file.h"

#include "errors.h"

#include "platform/platform.h"

#include <QFile>

namespace quorvia {

QByteArray encodeJson(const Json& value) {
    const std::string text = value.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void replaceFile(const QString& path, const QByteArray& content) { platform::replaceFileContent(path, content); }

void writeJsonFile(const QString& path, const Json& value) { replaceFile(path, encodeJson(value)); }

namespace {

QByteArray readAll(QFile& file) {
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(file.fileName(), file.errorString()));
    }
    return content;
}

} // namespace

QByteArray readWholeFile(const QString& path) {
    // A file inside is read through an opener that holds its folders; this one by its path lies
    // outside the root (the settings, a file that the user picked).
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(path, file.errorString()));
    }
    return readAll(file);
}

QByteArray readWholeFile(const QString& path, const FileOpener& open) {
    if (!open) {
        return readWholeFile(path);
    }
    const std::unique_ptr<QFile> file = open(path);
    return readAll(*file);
}

Json readJsonFile(const QString& path) {
    const QByteArray content = readWholeFile(path);
    return Json::parse(content.constBegin(), content.constEnd());
}

} // namespace quorvia
