#pragma once

#include "platform/report/ReportProjectDefinition.h"

#include <QByteArray>

namespace brenvik {

// Reads a stored report project (our JSON form, see docs/report-format.md). The bytes come from
// the server and are treated as untrusted: sizes, nesting and counts are bounded, every value is
// checked, and every fault raises brenvik::Exception with a message naming the place in the
// project. Nothing in a project can name a file, a program or a network address.
class ReportLoader {
public:
    static constexpr qsizetype kMaxBytes = 16 * 1024 * 1024;
    static constexpr int kMaxDepth = 16;
    static constexpr int kMaxReports = 100;
    static constexpr int kMaxDataViews = 100;
    static constexpr int kMaxFieldsPerView = 1000;
    static constexpr int kMaxBandsPerReport = 100;
    static constexpr int kMaxItems = 20000; // over the whole project
    static constexpr int kMaxTextChars = 65536;
    static constexpr int kMaxNameChars = 255;

    static ReportProjectDefinition Parse(const QByteArray& bytes);
};

} // namespace brenvik
