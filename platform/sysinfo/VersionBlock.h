#pragma once

#include <cstdint>

namespace brenvik {

// The fixed file-version block that the build places in an ELF section of a program
// (brenvik_embed_version in CMake). Thirteen 32-bit words in the file's byte order.
struct FixedFileInfo {
    std::uint32_t Signature;
    std::uint32_t StrucVersion;
    std::uint32_t FileVersionMS; // major << 16 | minor
    std::uint32_t FileVersionLS; // release << 16 | build
    std::uint32_t ProductVersionMS;
    std::uint32_t ProductVersionLS;
    std::uint32_t FileFlagsMask;
    std::uint32_t FileFlags;
    std::uint32_t FileOS;
    std::uint32_t FileType;
    std::uint32_t FileSubtype;
    std::uint32_t FileDateMS;
    std::uint32_t FileDateLS;
};

constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
constexpr std::uint32_t kFixedFileInfoWords = 13;
constexpr std::uint32_t kFixedFileInfoSize = kFixedFileInfoWords * 4;
static_assert(sizeof(FixedFileInfo) == kFixedFileInfoSize);

// Name of the ELF section that holds the block (a macro, since section attributes need a literal).
#define BRENVIK_VERSION_SECTION ".brenvik.version"
constexpr const char kVersionSectionName[] = BRENVIK_VERSION_SECTION;

constexpr FixedFileInfo MakeFixedFileInfo(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                          std::uint16_t build) {
    const std::uint32_t ms = static_cast<std::uint32_t>(major) << 16 | minor;
    const std::uint32_t ls = static_cast<std::uint32_t>(release) << 16 | build;
    return FixedFileInfo{kFixedFileInfoSignature, 0x00010000u, ms, ls, ms, ls, 0x3Fu, 0, 0, 1, 0, 0, 0};
}

} // namespace brenvik
