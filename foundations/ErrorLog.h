#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace brenvik {

// The program's error log: one file per day of program start, in a folder beside the
// executable, shared by the whole process. Entries are written with LogError/LogMessage.
//
// The program opens it first thing in main (ScopedErrorLog) and closes it last;
// tests open it for an explicit executable path, day and clock.
class ErrorLog {
public:
    using Clock = std::function<QDateTime()>;

    // Opens the log of the running executable (/proc/self/exe), dated today.
    static void InitErrorLog();
    // Opens the log as if the executable at exePath had started on startDay. The clock gives
    // the time stamp of each entry (the local time when empty).
    static void InitErrorLog(const QString& exePath, const QDate& startDay, Clock clock = {});
    // Closes the file, removes it when nothing was written, and makes LogError return -1 again.
    static void CloseLogFile();

    // Full path of the log file chosen at start (empty before the first start).
    static QString LogFileName();
    // Whether the file was opened, i.e. entries reach the disk.
    static bool LogIsOpen();

    // "<exe folder>/<exe file name less its last four characters>Log/YYYYMMDD.LOG"
    static QString BuildLogFileName(const QString& exePath, const QDate& startDay);

private:
    friend int LogError(const QString&, const QString&, int, const QString&, const QString&);
    static int WriteEntry(const QString& text);
};

// Writes one entry. Each value keeps at most 8192 UTF-16 code units; a longer one is cut and ends in
// " ... [N more characters cut]". 0: done (also when the file could not be opened), -1: the log is not open,
// -2: writing failed.
int LogError(const QString& ErrMsg, const QString& ProcName, int ErrCode, const QString& OperDesc,
             const QString& Desc);

// An entry with code 0 and empty operation and description.
void LogMessage(const QString& Msg, const QString& ProcName);

// Opens the running executable's log for the lifetime of the object; meant for main().
class ScopedErrorLog {
public:
    ScopedErrorLog() { ErrorLog::InitErrorLog(); }
    ~ScopedErrorLog() { ErrorLog::CloseLogFile(); }
    ScopedErrorLog(const ScopedErrorLog&) = delete;
    ScopedErrorLog& operator=(const ScopedErrorLog&) = delete;
};

} // namespace brenvik
