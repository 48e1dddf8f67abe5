#pragma once

#include <QString>
#include <exception>
#include <string>

namespace brenvik {

// Base of every exception the program raises on purpose: carries a message text.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& Message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// Raised where a value cannot be converted or an array index is out of range.
class VariantError : public Exception {
public:
    using Exception::Exception;
};

// Raised for invalid calls (a missing connection, a closed data set, ...).
class InvalidOperation : public Exception {
public:
    using Exception::Exception;
};

// A silent abort: unwinds like any exception, but the application handler logs nothing.
class SilentAbort : public Exception {
public:
    SilentAbort();
};

} // namespace brenvik
