/*
 * Finds the fixed version block in an ELF executable by walking its section header table, reading
 * each field through seeks whose bounds are checked against the device size. ElfImage reads the
 * identification first and then decodes fields in the image's class and byte order. SectionTable
 * must be loaded after ReadIdent, because the header offsets it uses depend on the class.
 * ReadVersionBlock scans the sections by name and decodes the first one named kVersionSectionName
 * into a FixedFileInfo.
 */
#include "platform/sysinfo/VersionBlockReader.h"

#include "platform/core/Exception.h"

#include <QByteArray>
#include <cstring>

namespace brenvik {

namespace {

// Reads fixed-size fields of an ELF image in its class (32/64 bit) and byte order.
class ElfImage {
public:
    explicit ElfImage(QIODevice& device) : m_device(device), m_size(device.size()) {}

    // Reads the identification; false when the device holds no ELF image we can read.
    bool ReadIdent() {
        QByteArray ident;
        if (!Read(0, 16, ident) || std::memcmp(ident.constData(),
                                               "\x7F"
                                               "ELF",
                                               4) != 0)
            return false;
        // Byte 4 is the class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (1
        // little-endian, 2 big-endian); any other value is refused.
        m_is64 = ident[4] == 2;
        m_bigEndian = ident[5] == 2;
        return (ident[4] == 1 || ident[4] == 2) && (ident[5] == 1 || ident[5] == 2);
    }

    bool Is64() const { return m_is64; }

    // Reads bytes count bytes at offset; false when they lie outside the image.
    bool Read(quint64 offset, quint64 count, QByteArray& out) {
        // Comparing count with the room left after offset, rather than adding offset and count,
        // keeps the check from wrapping.
        if (m_size < 0 || offset > static_cast<quint64>(m_size) ||
            count > static_cast<quint64>(m_size) - offset)
            return false;
        if (!m_device.seek(static_cast<qint64>(offset)))
            return false;
        out = m_device.read(static_cast<qint64>(count));
        return out.size() == static_cast<qsizetype>(count);
    }

    // An unsigned field of width bytes (2, 4 or 8) at offset, in the image's byte order.
    bool Field(quint64 offset, int width, quint64& value) {
        QByteArray bytes;
        if (!Read(offset, static_cast<quint64>(width), bytes))
            return false;
        value = Decode(bytes.constData(), width);
        return true;
    }

    quint64 Decode(const char* bytes, int width) const {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            // Example: the bytes 34 12 with width 2 give 0x1234 in a little-endian image and
            // 0x3412 in a big-endian one.
            const int k = m_bigEndian ? i : width - 1 - i;
            value = (value << 8) | static_cast<unsigned char>(bytes[k]);
        }
        return value;
    }

private:
    QIODevice& m_device;
    qint64 m_size;
    bool m_is64 = false;
    bool m_bigEndian = false;
};

struct Section {
    quint64 name = 0;
    quint64 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
};

constexpr quint64 kSectionNoBits = 8;

class SectionTable {
public:
    explicit SectionTable(ElfImage& elf) : m_elf(elf) {}

    bool Load() {
        const bool w = m_elf.Is64();
        quint64 entrySize = 0, strIndex = 0;
        // Reads the section table offset, entry size, entry count and name-table index from the
        // ELF header, at offsets that differ by class.
        if (!m_elf.Field(w ? 0x28 : 0x20, w ? 8 : 4, m_offset) ||
            !m_elf.Field(w ? 0x3A : 0x2E, 2, entrySize) || !m_elf.Field(w ? 0x3C : 0x30, 2, m_count) ||
            !m_elf.Field(w ? 0x3E : 0x32, 2, strIndex))
            return false;
        m_entrySize = entrySize;
        // An entry smaller than the standard section header would put the fields that At reads
        // outside it. A zero offset means the image has no section table.
        if (m_offset == 0 || m_entrySize < (w ? 64u : 40u) || strIndex >= m_count)
            return false;
        return At(strIndex, m_names);
    }

    quint64 Count() const { return m_count; }

    bool At(quint64 index, Section& s) {
        const bool w = m_elf.Is64();
        const quint64 base = m_offset + index * m_entrySize;
        if (base < m_offset)
            return false;
        return m_elf.Field(base, 4, s.name) && m_elf.Field(base + 4, 4, s.type) &&
               m_elf.Field(base + (w ? 24 : 16), w ? 8 : 4, s.offset) &&
               m_elf.Field(base + (w ? 32 : 20), w ? 8 : 4, s.size);
    }

    // Whether the section's name in the name table is exactly name.
    bool NameIs(const Section& s, const char* name) {
        // The terminating zero is compared as well, so a longer name that merely starts with name
        // does not match.
        const quint64 length = std::strlen(name) + 1;
        QByteArray stored;
        return s.name < m_names.size && m_names.size - s.name >= length &&
               m_elf.Read(m_names.offset + s.name, length, stored) &&
               std::memcmp(stored.constData(), name, length) == 0;
    }

private:
    ElfImage& m_elf;
    quint64 m_offset = 0;
    quint64 m_entrySize = 0;
    quint64 m_count = 0;
    Section m_names;
};

} // namespace

std::optional<FixedFileInfo> ReadVersionBlock(QIODevice& device) {
    ElfImage elf(device);
    SectionTable sections(elf);
    if (!elf.ReadIdent() || !sections.Load())
        return std::nullopt;
    for (quint64 i = 0; i < sections.Count(); ++i) {
        Section s;
        if (!sections.At(i, s))
            return std::nullopt;
        if (!sections.NameIs(s, kVersionSectionName))
            continue;
        // The program has a version section: from here on a fault is an abort, not "no version".
        QByteArray block;
        // A no-bits section has no bytes in the file, so its offset holds no block. Only the first
        // kFixedFileInfoSize bytes are read, even from a larger section.
        if (s.type == kSectionNoBits || s.size < kFixedFileInfoSize ||
            !elf.Read(s.offset, kFixedFileInfoSize, block))
            throw SilentAbort();
        // Each word is decoded in the image's byte order before it is copied into the struct,
        // whose size equals thirteen words.
        std::uint32_t words[kFixedFileInfoWords];
        for (std::uint32_t w = 0; w < kFixedFileInfoWords; ++w)
            words[w] = static_cast<std::uint32_t>(elf.Decode(block.constData() + 4 * w, 4));
        FixedFileInfo info{};
        std::memcpy(&info, words, sizeof info);
        if (info.Signature != kFixedFileInfoSignature)
            throw SilentAbort();
        return info;
    }
    return std::nullopt;
}

} // namespace brenvik
