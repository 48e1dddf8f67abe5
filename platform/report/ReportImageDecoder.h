#pragma once

#include <QImage>
#include <QString>

namespace brenvik {

// Decodes the embedded images of a report project from their stored text, within limits:
// only PNG and JPEG, at most kMaxSide pixels a side, and at most the pixel budget over all images
// of one project, so that a stored report cannot make the program allocate without bound.
class ReportImageDecoder {
public:
    static constexpr qsizetype kMaxEncodedChars = 8 * 1024 * 1024;
    static constexpr int kMaxSide = 4096;
    static constexpr qint64 kMaxPixelsPerProject = 32LL * 1024 * 1024;

    // Decodes base64 text holding a PNG or JPEG file. Raises brenvik::Exception naming where.
    QImage Decode(const QString& base64, const QString& where);

private:
    qint64 m_pixelsLeft = kMaxPixelsPerProject;
};

} // namespace brenvik
