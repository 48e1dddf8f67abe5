/*
 * Gives tests a file system with no free space by mounting a 64 KiB tmpfs on a QTemporaryDir and
 * filling it with one file. The constructor stops at its first failure and leaves the reason in
 * m_error. Only a successful mount sets m_mounted and runs Fill, and only then does the destructor
 * unmount. MakeRoom deletes the filler and Files lists everything else.
 */
#include "support/FullFileSystem.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace brenvik::test {

namespace {
const char kFiller[] = "filler";
}

FullFileSystem::FullFileSystem() {
    if (!m_dir.isValid()) {
        m_error = m_dir.errorString();
        return;
    }
    const QByteArray path = QFile::encodeName(m_dir.path());
    // Needs CAP_SYS_ADMIN. The tmpfs root gets mode 0700.
    if (::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
        m_error = QStringLiteral("cannot mount a tmpfs (needs root): %1")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_mounted = true;
    Fill();
}

void FullFileSystem::Fill() {
    const int fd =
        ::open(QFile::encodeName(FilePath(kFiller)).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    // Until the file system refuses; bounded, since the tmpfs is small.
    static const char block[512] = {};
    // This stops at the first write that returns 0 or fails (ENOSPC). 64k/512 is about 128 blocks,
    // so the 100000 cap only guards against a never-filling target. After MakeRoom the file is
    // recreated and filled again.
    for (int i = 0; i < 100000 && ::write(fd, block, sizeof block) > 0; ++i) {
    }
    ::close(fd);
}

FullFileSystem::~FullFileSystem() {
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

void FullFileSystem::MakeRoom() {
    QFile::remove(FilePath(kFiller));
}

QStringList FullFileSystem::Files() const {
    QStringList files =
        QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    files.removeAll(kFiller);
    return files;
}

} // namespace brenvik::test
