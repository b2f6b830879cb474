#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace quorvia {

// Base of our own two error kinds; they carry the Korean message meant for the user.
class QuorviaError : public std::exception {
public:
    explicit QuorviaError(QString message);
    const QString& message() const { return message_; }
    virtual QString displayForm() const = 0;
    const char* what() const noexcept override { return what_.constData(); }

protected:
    void setWhat(const QString& display);

private:
    QString message_;
    QByteArray what_;
};

// Displayed as "Bad state: " + message.
class StateError : public QuorviaError {
public:
    explicit StateError(QString message);
    QString displayForm() const override;
};

// Displayed as "Invalid argument(s): " + message.
class ArgumentError : public QuorviaError {
public:
    explicit ArgumentError(QString message);
    QString displayForm() const override;
};

// Errors of the file system and of other outside sources; their text is shown as it stands.
class FileSystemError : public std::runtime_error {
public:
    explicit FileSystemError(const QString& text);
};

// A child process that could not be started.
class ProcessError : public std::runtime_error {
public:
    explicit ProcessError(const QString& text);
};

// A file that breaks the rules of its format (encodings, parsers).
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& text);
};

// An SQLite error, with SQLite's own message.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& text);
};

// A request that its caller gave up (a newer search replaced it); nobody shows it.
class CancelledError : public DatabaseError {
public:
    CancelledError() : DatabaseError(QStringLiteral("cancelled")) {}
};

// A row that breaks the table's rules before any SQL ran (a required field missing).
class DataIntegrityError : public std::runtime_error {
public:
    explicit DataIntegrityError(const QString& text);
};

// A failure that was already put into words elsewhere, handed on with the same text.
class ReportedError : public std::runtime_error {
public:
    explicit ReportedError(const QString& text);
};

// "<what failed>: <path> (<system text>)" for a failed call that set errno.
[[noreturn]] void throwErrno(const QString& action, const QString& path, int err);

// The one-line text a screen shows for any error.
QString displayForm(const std::exception& error);
QString displayForm(std::exception_ptr error);

} // namespace quorvia
