#include "foundations/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <langinfo.h>
#include <memory>
#include <mutex>

namespace brenvik {

namespace {

// One instance per process. `present` stands for the lock existing: false before start and
// after shutdown, when LogError must refuse to write.
struct LogState {
    std::mutex lock;
    bool present = false;
    QString fileName;
    std::unique_ptr<QFile> file;
    ErrorLog::Clock clock;
};

LogState& State() {
    static LogState state;
    return state;
}

// Opens name for appending, creating it when absent. Unbuffered, so that a failed write leaves
// nothing behind to be written twice with the next entry.
std::unique_ptr<QFile> OpenForAppend(const QString& name) {
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return nullptr;
    return file;
}

// Opens the day's file. An existing file that cannot be appended to keeps its entries; the
// day's file in the temporary folder takes the new ones. Updates fileName to the file used.
std::unique_ptr<QFile> OpenLogFile(QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return OpenForAppend(fileName);
    if (auto file = OpenForAppend(fileName))
        return file;
    const QString fallback = QDir(QDir::tempPath()).filePath(QFileInfo(fileName).fileName());
    if (QFileInfo(fallback).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath())
        return nullptr;
    fileName = fallback;
    return OpenForAppend(fileName);
}

// The locale's character set. Qt's System encoder is UTF-8 on every Unix whatever the locale, so
// the set is asked of the C library. One that cannot hold the log's own labels (the ASCII of the
// C locale) would turn them into "?": those entries are written in UTF-8 instead.
QStringEncoder LocaleEncoder() {
    static const QString labels = QStringLiteral("[Грешка][Процедура][Код на грешка][Операция][Описание]");
    const char* codeset = nl_langinfo(CODESET);
    QStringEncoder encoder(codeset);
    QStringDecoder decoder(codeset);
    if (encoder.isValid() && decoder.isValid()) {
        const QByteArray probe = encoder.encode(labels);
        const QString back = decoder.decode(probe);
        if (!encoder.hasError() && back == labels)
            return QStringEncoder(codeset);
    }
    return QStringEncoder(QStringConverter::Utf8);
}

// A value longer than this is cut, with a mark saying how much went: one entry stays small
// whatever text reaches it (a server's error message may be millions of characters, and polling
// would log it again and again).
constexpr qsizetype kMaxValueChars = 8192;

QString Bounded(const QString& value) {
    if (value.size() <= kMaxValueChars)
        return value;
    qsizetype keep = kMaxValueChars;
    if (value.at(keep - 1).isHighSurrogate())
        --keep; // never split a surrogate pair
    return value.left(keep) + QStringLiteral(" ... [%1 more characters cut]").arg(value.size() - keep);
}

void CloseLocked(LogState& s) {
    if (s.file) {
        s.file->close();
        s.file.reset();
        const QFileInfo info(s.fileName);
        if (info.exists() && info.size() == 0)
            QFile::remove(s.fileName);
    }
    s.present = false;
}

} // namespace

QString ErrorLog::BuildLogFileName(const QString& exePath, const QDate& startDay) {
    const QFileInfo exe(exePath);
    const QString name = exe.fileName();
    // The last four characters go whatever they are: "Brenvik.exe" and "brenvik" alike.
    const QString base = name.left(std::max<qsizetype>(0, name.size() - 4));
    QString folder = exe.absolutePath() + QLatin1Char('/') + base + QStringLiteral("Log");
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        folder = QDir::tempPath();
    return QDir(folder).filePath(startDay.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".LOG"));
}

void ErrorLog::InitErrorLog() {
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    InitErrorLog(exe.isEmpty() ? QStringLiteral("/proc/self/exe") : exe, QDate::currentDate());
}

void ErrorLog::InitErrorLog(const QString& exePath, const QDate& startDay, Clock clock) {
    LogState& s = State();
    std::lock_guard guard(s.lock);
    CloseLocked(s);
    s.fileName = BuildLogFileName(exePath, startDay);
    s.file = OpenLogFile(s.fileName);
    s.clock = std::move(clock);
    s.present = true;
}

void ErrorLog::CloseLogFile() {
    LogState& s = State();
    std::lock_guard guard(s.lock);
    CloseLocked(s);
}

QString ErrorLog::LogFileName() {
    LogState& s = State();
    std::lock_guard guard(s.lock);
    return s.fileName;
}

bool ErrorLog::LogIsOpen() {
    LogState& s = State();
    std::lock_guard guard(s.lock);
    return s.file != nullptr;
}

// Called with the lock held.
int ErrorLog::WriteEntry(const QString& text) {
    LogState& s = State();
    const QDateTime now = s.clock ? s.clock() : QDateTime::currentDateTime();
    const QString header =
        QLatin1Char('[') + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral("] [Error] ");
    if (!s.file)
        return 0;
    QStringEncoder encoder = LocaleEncoder();
    const QByteArray bytes = encoder.encode(header + QStringLiteral("\r\n") + text + QStringLiteral("\r\n"));
    if (s.file->write(bytes) != bytes.size() || !s.file->flush())
        return -2;
    return 0;
}

int LogError(const QString& ErrMsg, const QString& ProcName, int ErrCode, const QString& OperDesc,
             const QString& Desc) {
    LogState& s = State();
    std::lock_guard guard(s.lock);
    if (!s.present)
        return -1;
    try {
        const QString crlf = QStringLiteral("\r\n");
        return ErrorLog::WriteEntry(
            QStringLiteral("[Грешка]: ") + Bounded(ErrMsg) + crlf + QStringLiteral("[Процедура]: ") +
            Bounded(ProcName) + crlf + QStringLiteral("[Код на грешка]: ") + QString::number(ErrCode) + crlf +
            QStringLiteral("[Операция]: ") + Bounded(OperDesc) + crlf + QStringLiteral("[Описание]: ") +
            Bounded(Desc) + crlf);
    } catch (...) {
        return -2;
    }
}

void LogMessage(const QString& Msg, const QString& ProcName) {
    LogError(Msg, ProcName, 0, QString(), QString());
}

} // namespace brenvik
