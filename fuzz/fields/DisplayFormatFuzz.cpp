// Display formats as the server stores them for fields: any text, applied to numbers and dates.
#include "platform/dataset/DisplayFormat.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace brenvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes pick the number; the rest is the format.
    double value = 0;
    if (size >= sizeof value) {
        std::memcpy(&value, data, sizeof value);
        data += sizeof value;
        size -= sizeof value;
    }
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const double v : {value, 0.0, -1234.5678, 1e300, std::numeric_limits<double>::quiet_NaN()})
        (void)formatFloat(v, format);
    (void)formatDateTime(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9, 7)), format);
    (void)formatDateTime(QDateTime(), format);
    return 0;
}
