#include "platform/ini/IniFile.h"

#include "platform/core/Exception.h"
#include "platform/ini/IniText.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cctype>
#include <optional>

namespace brenvik {

namespace {

// The file's bytes, or nothing when it is missing, unreadable or too large.
std::optional<QByteArray> readAll(const QString& fileName, QString* error) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return std::nullopt;
    }
    if (f.size() > IniFile::kMaxFileSize) {
        if (error)
            *error = QStringLiteral("file is larger than %1 bytes").arg(IniFile::kMaxFileSize);
        return std::nullopt;
    }
    QByteArray bytes = f.read(IniFile::kMaxFileSize + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > IniFile::kMaxFileSize) {
        if (error)
            *error =
                f.error() != QFileDevice::NoError ? f.errorString() : QStringLiteral("file grew while read");
        return std::nullopt;
    }
    return bytes;
}

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

IniText IniFile::load() const {
    const auto bytes = readAll(m_fileName, nullptr);
    return IniText::parse(bytes.value_or(QByteArray()));
}

IniText IniFile::loadForWrite() const {
    if (!QFileInfo::exists(m_fileName))
        return IniText::parse(QByteArray());
    QString error;
    const auto bytes = readAll(m_fileName, &error);
    if (!bytes)
        throw Exception(QStringLiteral("Cannot read settings file \"%1\" (%2); it was left unchanged")
                            .arg(m_fileName, error));
    return IniText::parse(*bytes);
}

void IniFile::save(const IniText& text) {
    QSaveFile f(m_fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(
            QStringLiteral("Cannot create a temporary file for \"%1\": %2").arg(m_fileName, f.errorString()));
    const QByteArray bytes = text.toBytes();
    if (f.write(bytes) != bytes.size()) {
        const QString error = f.errorString();
        f.cancelWriting();
        throw Exception(QStringLiteral("Cannot write settings file \"%1\": %2").arg(m_fileName, error));
    }
    if (!f.commit())
        throw Exception(
            QStringLiteral("Cannot replace settings file \"%1\": %2").arg(m_fileName, f.errorString()));
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    return load().value(section, key).value_or(def);
}

bool IniFile::parseInteger(const QString& text, int32_t* out) {
    bool ok = false;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        const QStringView digits = QStringView(text).mid(2);
        // Up to eight hexadecimal digits, read as the 32-bit pattern they spell.
        if (digits.size() > 8)
            return false;
        for (const QChar c : digits)
            if (c.unicode() > 0x7f || !std::isxdigit(c.unicode()))
                return false;
        const uint v = digits.toUInt(&ok, 16);
        if (ok)
            *out = static_cast<int32_t>(v);
        return ok;
    }
    const int v = text.toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

int32_t IniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const {
    const auto text = load().value(section, key);
    int32_t v = def;
    if (text && parseInteger(*text, &v))
        return v;
    return def;
}

bool IniFile::SectionExists(const QString& section) const {
    return load().sectionExists(section);
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return load().value(section, key).has_value();
}

QStringList IniFile::ReadSection(const QString& section) const {
    return load().keys(section);
}

QStringList IniFile::ReadSections() const {
    return load().sections();
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    IniText text = loadForWrite();
    text.setValue(section, key, value);
    save(text);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int32_t value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::EraseSection(const QString& section) {
    IniText text = loadForWrite();
    if (!text.sectionExists(section))
        return;
    text.eraseSection(section);
    save(text);
}

void IniFile::CreateIfMissing() {
    if (!QFileInfo::exists(m_fileName))
        save(IniText::parse(QByteArray()));
}

} // namespace brenvik
