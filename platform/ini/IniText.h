#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace brenvik {

// The parsed text of an ini file. Every line keeps its original bytes and line ending, so
// that changing one key writes every other line back exactly as it was read, whatever bytes
// (invalid UTF-8, stray NULs, lines of no known form) the file holds. Section and key names
// compare without regard to case; the first section and the first key of a name win, as
// readers of such files expect.
class IniText {
public:
    static IniText parse(const QByteArray& bytes);
    QByteArray toBytes() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Replaces the value of the key, or adds the key at the end of its section, or the section
    // at the end of the text. Names and values that would change the file's structure (line
    // breaks, '=' in a key, ']' in a section name, empty names) raise brenvik::InvalidOperation.
    void setValue(const QString& section, const QString& key, const QString& value);
    // Removes every section of that name with all its lines.
    void eraseSection(const QString& section);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray text; // without the line ending
        QByteArray eol;  // "\n", "\r\n" or empty on a last line without one
        Kind kind = Kind::Other;
        QString name; // section or key name, trimmed
        QString value;
    };

    static Line parseLine(QByteArray text, QByteArray eol, bool firstLine);
    // Index of the first header of the section, or -1; end is the index after its last line.
    int findSection(const QString& section, int* end) const;
    QByteArray newLineEnding() const;
    void insertLine(int index, const QByteArray& text);

    std::vector<Line> m_lines;
};

} // namespace brenvik
