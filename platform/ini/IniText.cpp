/*
 * Splits ini bytes into lines that keep their own bytes and endings, sorts each into a section
 * header, a key line or other, and answers every question by scanning those lines. findSection
 * underlies every lookup and edit: it returns the first header of a name and the index where the
 * next header starts, so value and keys see only the first section of a name. Edits rewrite or
 * insert single lines, so toBytes gives back every untouched byte as parsed.
 */
#include "platform/ini/IniText.h"

#include "platform/core/Exception.h"

namespace brenvik {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// Only spaces and tabs are trimmed, so a stray carriage return or other byte stays part of a name
// or value.
QByteArray trimmed(const QByteArray& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.mid(b, e - b);
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString& s) {
    return s.contains(u'\n') || s.contains(u'\r');
}

} // namespace

IniText::Line IniText::parseLine(QByteArray text, QByteArray eol, bool firstLine) {
    Line line;
    QByteArray body = text;
    if (firstLine && body.startsWith(kUtf8Bom))
        body.remove(0, kUtf8Bom.size());
    body = trimmed(body);
    // A header is "[" with a later "]": "[ Main ]x" names "Main" and ignores the text after the
    // bracket, while a "[" without "]" stays an Other line.
    if (body.startsWith('[')) {
        const qsizetype close = body.indexOf(']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = QString::fromUtf8(trimmed(body.mid(1, close - 1)));
        }
    } else if (!body.startsWith(';')) {
        // The first '=' splits, so "a = b=c" gives key "a" and value "b=c"; a line that starts
        // with '=' or whose key trims to empty stays Other.
        const qsizetype eq = body.indexOf('=');
        if (eq > 0) {
            const QByteArray key = trimmed(body.left(eq));
            if (!key.isEmpty()) {
                line.kind = Kind::Key;
                line.name = QString::fromUtf8(key);
                line.value = QString::fromUtf8(trimmed(body.mid(eq + 1)));
            }
        }
    }
    // The untrimmed bytes, byte order mark included, are kept so that toBytes writes the line back
    // unchanged.
    line.text = std::move(text);
    line.eol = std::move(eol);
    return line;
}

IniText IniText::parse(const QByteArray& bytes) {
    IniText ini;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Only "\n" ends a line: "a\r\nb\n" gives "a" with "\r\n" and "b" with "\n", while a lone
        // '\r' inside the bytes stays in the text.
        const qsizetype nl = bytes.indexOf('\n', pos);
        QByteArray text;
        QByteArray eol;
        if (nl < 0) {
            text = bytes.mid(pos);
            pos = bytes.size();
            // A carriage return that ends the file ends its last line.
            if (text.endsWith('\r')) {
                text.chop(1);
                eol = "\r";
            }
        } else {
            text = bytes.mid(pos, nl - pos);
            eol = "\n";
            pos = nl + 1;
            if (text.endsWith('\r')) {
                text.chop(1);
                eol = "\r\n";
            }
        }
        // Only the first line can carry the byte order mark.
        ini.m_lines.push_back(parseLine(std::move(text), std::move(eol), ini.m_lines.empty()));
    }
    return ini;
}

QByteArray IniText::toBytes() const {
    QByteArray out;
    for (const Line& l : m_lines)
        out += l.text + l.eol;
    return out;
}

// Lines of any kind up to the next header belong to the section; for the last section end is the
// line count.
int IniText::findSection(const QString& section, int* end) const {
    const int n = static_cast<int>(m_lines.size());
    for (int i = 0; i < n; ++i) {
        if (m_lines[i].kind != Kind::Section || !sameName(m_lines[i].name, section))
            continue;
        int j = i + 1;
        while (j < n && m_lines[j].kind != Kind::Section)
            ++j;
        if (end)
            *end = j;
        return i;
    }
    return -1;
}

std::optional<QString> IniText::value(const QString& section, const QString& key) const {
    int end = 0;
    const int start = findSection(section, &end);
    if (start < 0)
        return std::nullopt;
    for (int i = start + 1; i < end; ++i)
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
            return m_lines[i].value;
    return std::nullopt;
}

bool IniText::sectionExists(const QString& section) const {
    return findSection(section, nullptr) >= 0;
}

// Names repeated in another case are listed once, in the spelling seen first.
QStringList IniText::sections() const {
    QStringList out;
    for (const Line& l : m_lines)
        if (l.kind == Kind::Section && !out.contains(l.name, Qt::CaseInsensitive))
            out << l.name;
    return out;
}

QStringList IniText::keys(const QString& section) const {
    QStringList out;
    int end = 0;
    const int start = findSection(section, &end);
    if (start < 0)
        return out;
    for (int i = start + 1; i < end; ++i)
        if (m_lines[i].kind == Kind::Key && !out.contains(m_lines[i].name, Qt::CaseInsensitive))
            out << m_lines[i].name;
    return out;
}

// New lines copy the first ending in the text; with none, "\n" is used.
QByteArray IniText::newLineEnding() const {
    for (const Line& l : m_lines)
        if (!l.eol.isEmpty())
            return l.eol;
    return "\n";
}

void IniText::insertLine(int index, const QByteArray& text) {
    const QByteArray eol = newLineEnding();
    // The line before the new one may be a last line without a full ending.
    if (index > 0) {
        // Without a full ending on the previous line, the new line would be joined to it when the
        // file is parsed again.
        QByteArray& before = m_lines[index - 1].eol;
        if (before.isEmpty())
            before = eol;
        else if (before == "\r")
            before = "\r\n";
    }
    m_lines.insert(m_lines.begin() + index, parseLine(text, eol, index == 0));
}

void IniText::setValue(const QString& section, const QString& key, const QString& value) {
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // These names would parse back differently: a key "[x" reads as a header, a key with '='
    // splits early, and a section with ']' ends early.
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || sectionName.contains(u']'))
        throw InvalidOperation(QStringLiteral("Invalid ini section name \"%1\"").arg(section));
    if (keyName.isEmpty() || hasLineBreak(keyName) || keyName.contains(u'=') || keyName.startsWith(u'[') ||
        keyName.startsWith(u';'))
        throw InvalidOperation(QStringLiteral("Invalid ini key name \"%1\"").arg(key));
    if (hasLineBreak(value))
        throw InvalidOperation(QStringLiteral("Ini value of key \"%1\" holds a line break").arg(key));

    int end = 0;
    const int start = findSection(sectionName, &end);
    // The second insert at n+1 comes after the header, which the first insert already placed and
    // which the second insert gives a line ending.
    if (start < 0) {
        const int n = static_cast<int>(m_lines.size());
        insertLine(n, "[" + sectionName.toUtf8() + "]");
        insertLine(n + 1, keyName.toUtf8() + "=" + value.toUtf8());
        return;
    }
    // Starting at the header puts a new key right after it when the section has no keys, otherwise
    // after the last key, ahead of trailing comments or blank lines.
    int lastKey = start;
    for (int i = start + 1; i < end; ++i) {
        Line& l = m_lines[i];
        if (l.kind != Kind::Key)
            continue;
        // Only the first key of the name is rewritten, and spacing around '=' is dropped: "Name =
        // x" becomes "Name=new".
        if (sameName(l.name, keyName)) {
            // Keep the key as the file spells it.
            l = parseLine(l.name.toUtf8() + "=" + value.toUtf8(), l.eol, i == 0);
            return;
        }
        lastKey = i;
    }
    insertLine(lastKey + 1, keyName.toUtf8() + "=" + value.toUtf8());
}

void IniText::eraseSection(const QString& section) {
    int end = 0;
    // Each pass erases the first remaining section of the name, from its header up to the next
    // header, until none is found; a missing name changes nothing.
    for (int start = findSection(section, &end); start >= 0; start = findSection(section, &end))
        m_lines.erase(m_lines.begin() + start, m_lines.begin() + end);
}

} // namespace brenvik
