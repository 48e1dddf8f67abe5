#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace brenvik {

class IniText;

// A settings file read and written through the file itself on every call: nothing is kept in
// memory, so every reader sees what the last writer stored. Sections and keys compare without
// regard to case. A missing, unreadable or malformed value reads as the default.
//
// Every write replaces the whole file atomically: the new text goes into a temporary file beside
// it, reaches the disk (written, synced and closed, each step checked), and only then is renamed
// over the old one, keeping every other line as it was; a crash or a full disk leaves the old file
// byte for byte. The file holds passwords: it is created, and rewritten, with mode 0600.
// Writers in this process and in others change the file one at a time (a lock on the file
// "<name>.lock" beside it, held from the read to the rename), so that no key written at the same
// time is lost. A link is followed: the file it names is the one rewritten, and a link to nothing
// is refused.
// A write raises brenvik::Exception naming the failed step, and refuses to touch a file that
// exists but cannot be read (or is larger than any settings file could be), so that its
// contents are never lost. A path that is not a regular file (a named pipe, a device, a folder)
// is never waited on: it reads as empty, and writing or creating it raises at once.
class IniFile {
public:
    explicit IniFile(QString fileName);

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal with an optional sign, or hexadecimal after "0x"; anything else gives def.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The key names of a section, in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    void EraseSection(const QString& section);

    // Before the program uses the file: creates it empty when it does not exist, and makes an
    // existing file of the user's own private when others may read it. Raises when the path is
    // not a regular file, is a link to nothing, or cannot be created.
    void PrepareForUse();

    // Parses an integer as ReadInteger does.
    static bool parseInteger(const QString& text, int32_t* out);

    // Larger files are not settings files; they read as empty and are never rewritten.
    static constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

private:
    IniText load() const;
    IniText loadForWrite(const QString& target) const;
    // Read, edit and rename as one step among writers; edit returns false when nothing changed.
    void change(const std::function<bool(IniText&)>& edit);
    void save(const IniText& text, const QString& target);

    QString m_fileName;
};

} // namespace brenvik
