#pragma once

#include <QtGlobal>

namespace brenvik::wire {

// Version byte that opens every message.
constexpr quint8 kProtocolVersion = 1;
// Bytes of the length prefix in front of every message.
constexpr qsizetype kFrameHeaderSize = 4;
// The largest message (without its length prefix) either side accepts or sends.
constexpr qsizetype kMaxMessageSize = 64 * 1024 * 1024;
// Arrays nested deeper than this are refused; decoding recurses once per level.
constexpr int kMaxNesting = 32;
// Values (array elements included) in one message: bounds the memory one message can cost
// beyond its own bytes.
constexpr qsizetype kMaxValuesPerMessage = 1000000;

} // namespace brenvik::wire
