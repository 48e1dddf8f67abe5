#pragma once

// The window manager of a test's desktop (tools/with-wm.sh runs IceWM), asked from the tests.
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace brenvik::test {

constexpr int kBound = 10000; // ms that any window manager's answer may take at most

// The window manager's command tool; its output.
inline QString wm(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("icesh"), args);
    EXPECT_TRUE(p.waitForFinished(kBound)) << args.join(' ').toStdString();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Until the window manager has handled every request so far, and the program every answer of it.
inline void settle() {
    for (int i = 0; i < 2; ++i) {
        QGuiApplication::sync();
        wm({"sync"});
        QGuiApplication::sync();
    }
}

inline bool shown(QWidget& w) {
    return w.isVisible() && !w.isMinimized() && w.windowHandle() && w.windowHandle()->isExposed();
}

} // namespace brenvik::test
