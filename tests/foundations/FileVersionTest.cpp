/*
 * Tests the reading of a four-part version block embedded in an ELF program, along with the
 * host-name and user-name helpers. VERSION_PROBE_PATH, VERSION_LESS_PATH and VERSION_CORPUS_DIR
 * are macros that name prepared programs; Read and Write copy bytes so a test can damage a copy. A
 * file with no version section gives zeros, while a version section without a valid block throws
 * SilentAbort.
 */
#include "platform/sysinfo/FileVersion.h"
#include "platform/sysinfo/HostIdentity.h"

#include "platform/core/Exception.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace brenvik;

namespace {

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

TEST(FileVersion, ReadsTheEmbeddedBlock) {
    int major = -1, minor = -1, release = -1, build = -1;
    EXPECT_EQ(GetFileVersionStr(VERSION_PROBE_PATH, major, minor, release, build), "3.14.15.9265");
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, 14);
    EXPECT_EQ(release, 15);
    EXPECT_EQ(build, 9265);
    // Each part packs two numbers, the first shifted left 16 bits: 3 and 14 give 0x0003000E.
    EXPECT_EQ(GetFileVersionPart(VERSION_PROBE_PATH, true), (3u << 16) | 14u);
    EXPECT_EQ(GetFileVersionPart(VERSION_PROBE_PATH, false), (15u << 16) | 9265u);
    // This test program embeds the program's own version.
    EXPECT_EQ(GetFileVersionStr("/proc/self/exe"), "1.0.0.0");
}

TEST(FileVersion, FilesWithoutABlockGiveZeros) {
    QTemporaryDir dir;
    const QByteArray probe = Read(VERSION_PROBE_PATH);
    const QString files[] = {
        dir.filePath("missing"), Write(dir, "text", "not a program"),
        Write(dir, "empty", ""), Write(dir, "cut", probe.left(probe.size() / 2)), // the section table is gone
        VERSION_LESS_PATH,
    };
    for (const QString& file : files) {
        // The outputs start at -1, so any part the reader fails to set would show in the sum.
        int major = -1, minor = -1, release = -1, build = -1;
        EXPECT_EQ(GetFileVersionStr(file, major, minor, release, build), "0.0.0.0") << file.toStdString();
        EXPECT_EQ(major + minor + release + build, 0);
    }
}

TEST(FileVersion, VersionSectionWithoutAValidBlockAbortsSilently) {
    QByteArray probe = Read(VERSION_PROBE_PATH);
    // The block's signature and structure version, little-endian.
    const QByteArray signature("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8);
    // Debug information may hold a copy of the block's bytes too: spoil every copy.
    qsizetype at = probe.indexOf(signature);
    ASSERT_GE(at, 0);
    // Zeroing the first byte of each copy breaks the signature everywhere; the search resumes one
    // byte past the last hit.
    for (; at >= 0; at = probe.indexOf(signature, at + 1))
        probe[at] = 0;
    QTemporaryDir dir;
    // A damaged block throws SilentAbort instead of giving zeros, because the version section
    // itself is still present.
    EXPECT_THROW(GetFileVersionStr(Write(dir, "bad", probe)), SilentAbort);
}

TEST(FileVersion, ReadsImagesOfEitherClassAndByteOrder) {
    const QString corpus = QStringLiteral(VERSION_CORPUS_DIR);
    // 64-bit little-endian and 32-bit big-endian images are read alike.
    EXPECT_EQ(GetFileVersionStr(corpus + "/elf64le"), "1.0.0.0");
    EXPECT_EQ(GetFileVersionStr(corpus + "/elf32be"), "1.0.0.0");
    EXPECT_THROW(GetFileVersionStr(corpus + "/bad_signature"), SilentAbort);
    EXPECT_THROW(GetFileVersionStr(corpus + "/short_block"), SilentAbort);
}

TEST(HostIdentity, NamesOfTheComputerAndTheEffectiveUser) {
    EXPECT_EQ(GetComputerNameStr(), QSysInfo::machineHostName());
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    // The expected name is the effective user's entry in the password database, decoded as local
    // 8-bit text.
    EXPECT_EQ(GetWindowsUserName(), QString::fromLocal8Bit(pw->pw_name));
}

} // namespace
