#pragma once

namespace brenvik {

// Flags in the settings file: written as 1 or 0; any value of 1 or more reads as true.
constexpr int BoolToInt(bool value) {
    return value ? 1 : 0;
}

constexpr bool IntToBool(int value) {
    return value >= 1;
}

} // namespace brenvik
