/*
 * Turns one base64 string into an image in stages: a length cap, a strict base64 decode, a format
 * sniffed from the bytes, a size read from the header, then the full decode. Each instance carries
 * a pixel budget that successful decodes draw down, shared by all images decoded through that
 * instance.
 */
#include "platform/report/ReportImageDecoder.h"

#include "platform/core/Exception.h"

#include <QBuffer>
#include <QImageReader>

namespace brenvik {

QImage ReportImageDecoder::Decode(const QString& base64, const QString& where) {
    auto fail = [&](const QString& why) { return Exception(QStringLiteral("%1: %2").arg(where, why)); };
    // The cap of 8,388,608 characters is checked before any conversion or decoding work.
    if (base64.size() > kMaxEncodedChars)
        throw fail(QStringLiteral("embedded image is larger than %1 characters").arg(kMaxEncodedChars));
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw fail(QStringLiteral("embedded image is not valid base64"));

    QByteArray bytes = decoded.decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format comes from the bytes themselves, since the buffer has no file name to go by.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg" && format != "jpg")
        throw fail(QStringLiteral("embedded image is neither PNG nor JPEG"));
    // Format and size come from the header alone, so oversized images are refused before read()
    // allocates their pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw fail(QStringLiteral("embedded image has no readable size"));
    if (size.width() > kMaxSide || size.height() > kMaxSide)
        throw fail(QStringLiteral("embedded image of %1x%2 pixels exceeds %3 pixels a side")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(kMaxSide));
    // For example, 4096 × 4096 is 16,777,216 pixels, so two such images spend the whole budget of
    // 33,554,432. A third image of any size is then refused.
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > m_pixelsLeft)
        throw fail(QStringLiteral("embedded images exceed %1 pixels in all").arg(kMaxPixelsPerProject));
    QImage image = reader.read();
    if (image.isNull())
        throw fail(QStringLiteral("embedded image cannot be decoded: %1").arg(reader.errorString()));
    // The budget was checked against the stated size, so a decode that produces a different size
    // is refused.
    if (image.size() != size)
        throw fail(QStringLiteral("embedded image does not match its stated size"));
    // The budget is charged only after success, so a refused image costs nothing.
    m_pixelsLeft -= pixels;
    return image;
}

} // namespace brenvik
