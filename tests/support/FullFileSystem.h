#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace brenvik::test {

// A file system with no room left: a tiny tmpfs mounted on a fresh folder and filled up with one
// file. Mounting needs root; without it Mounted() is false and Error() says why. Unmounted when
// the object goes.
class FullFileSystem {
public:
    FullFileSystem();
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const QString& Error() const { return m_error; }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

    // Fills what room there is with the filler (done once when mounted).
    void Fill();
    // Removes the filler, so that there is room again.
    void MakeRoom();
    // The files in it other than the filler.
    QStringList Files() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

} // namespace brenvik::test
