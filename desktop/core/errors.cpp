#include "errors.h"

#include <cstring>

namespace quorvia {

QuorviaError::QuorviaError(QString message) : message_(std::move(message)) {}

void QuorviaError::setWhat(const QString& display) { what_ = display.toUtf8(); }

StateError::StateError(QString message) : QuorviaError(std::move(message)) { setWhat(displayForm()); }

QString StateError::displayForm() const { return QStringLiteral("Bad state: ") + message(); }

ArgumentError::ArgumentError(QString message) : QuorviaError(std::move(message)) { setWhat(displayForm()); }

QString ArgumentError::displayForm() const { return QStringLiteral("Invalid argument(s): ") + message(); }

FileSystemError::FileSystemError(const QString& text) : std::runtime_error(text.toStdString()) {}

ProcessError::ProcessError(const QString& text) : std::runtime_error(text.toStdString()) {}

FormatError::FormatError(const QString& text) : std::runtime_error(text.toStdString()) {}

DatabaseError::DatabaseError(const QString& text) : std::runtime_error(text.toStdString()) {}

DataIntegrityError::DataIntegrityError(const QString& text) : std::runtime_error(text.toStdString()) {}

ReportedError::ReportedError(const QString& text) : std::runtime_error(text.toStdString()) {}

void throwErrno(const QString& action, const QString& path, int err) {
    throw FileSystemError(QStringLiteral("%1: %2 (%3, errno = %4)")
                              .arg(action, path, QString::fromLocal8Bit(std::strerror(err)))
                              .arg(err));
}

QString displayForm(const std::exception& error) {
    if (auto* own = dynamic_cast<const QuorviaError*>(&error)) {
        return own->displayForm();
    }
    return QString::fromUtf8(error.what());
}

QString displayForm(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return displayForm(e);
    } catch (...) {
        return QStringLiteral("알 수 없는 오류");
    }
}

} // namespace quorvia
