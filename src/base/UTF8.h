#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace parvel::UTF8 {

// Length of the well-formed UTF-8 sequence that starts at bytes[at] (1 to 4), or 0 when it is not one.
// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
inline std::size_t sequenceLength(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
    const std::uint8_t lead = bytes[at];
    std::size_t length;
    std::uint32_t minimum;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000;
    } else {
        return 0;
    }
    if (size - at < length) {
        return 0;
    }
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((bytes[at + k] & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (bytes[at + k] & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

inline bool isValid(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
        const std::size_t length = sequenceLength(bytes, size, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

inline std::size_t sequenceLength(std::string_view text, std::size_t at) {
    return sequenceLength(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), at);
}

} // namespace parvel::UTF8
