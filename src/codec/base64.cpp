/*
 * Turns bytes into base-64 text, with optional line feeds, and back. The encoder reads kAlphabet
 * directly. The decoder looks each character up in kDigits, a table built from the same alphabet
 * at compile time, so the two always agree. Callers size the encoder's buffer with
 * base64_encoded_size, which counts line feeds the same way base64_encode writes them.
 */
#include "codec/base64.h"

#include <array>

namespace zorva::codec {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Digit value of each byte, or -1 for bytes outside the alphabet.
constexpr std::array<int8_t, 256> make_digits() {
    std::array<int8_t, 256> t{};
    // Every byte starts at -1, so the decoder skips any character not given a digit below.
    for (auto& d : t) d = -1;
    for (int i = 0; i < 64; i++) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return t;
}
constexpr std::array<int8_t, 256> kDigits = make_digits();

}  // namespace

size_t base64_encoded_size(size_t n, size_t line_width) {
    size_t chars = (n + 2) / 3 * 4;
    // Adds one feed per full or partial line: 4 bytes give 8 characters, and a width of 76 adds 1,
    // for 9.
    if (line_width) chars += (chars + line_width - 1) / line_width;
    return chars;
}

size_t base64_encode(const uint8_t* in, size_t n, char* out, size_t line_width) {
    char* p = out;
    size_t column = 0;
    // Without line feeds whole groups take the fast loop; the rest (and
    // every group when lines are wanted) goes digit by digit.
    auto emit = [&](char c) {
        *p++ = c;
        if (line_width && ++column == line_width) {
            *p++ = '\n';
            column = 0;
        }
    };
    size_t i = 0;
    if (line_width == 0) {
        for (; i + 3 <= n; i += 3) {
            uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
            p[0] = kAlphabet[v >> 18];
            p[1] = kAlphabet[v >> 12 & 63];
            p[2] = kAlphabet[v >> 6 & 63];
            p[3] = kAlphabet[v & 63];
            p += 4;
        }
    }
    for (; i < n; i += 3) {
        size_t left = n - i;
        // Missing bytes count as zero. A single byte 0x4D gives digits 19 and 16, and the two
        // padding places become "=", so the output is TQ==.
        uint32_t v = uint32_t(in[i]) << 16 | (left > 1 ? uint32_t(in[i + 1]) << 8 : 0) |
                     (left > 2 ? in[i + 2] : 0);
        emit(kAlphabet[v >> 18]);
        emit(kAlphabet[v >> 12 & 63]);
        emit(left > 1 ? kAlphabet[v >> 6 & 63] : '=');
        emit(left > 2 ? kAlphabet[v & 63] : '=');
    }
    if (line_width && column) *p++ = '\n';
    return static_cast<size_t>(p - out);
}

size_t base64_decode(std::string_view text, uint8_t* out) {
    uint8_t* p = out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        int d = kDigits[static_cast<uint8_t>(ch)];
        if (d < 0) continue;
        bits = bits << 6 | static_cast<uint32_t>(d);
        count += 6;
        // Decoding TQ==, T and Q give 12 bits, value 1232. 1232 >> 4 = 0x4D, and the 4 low bits
        // stay unused and are dropped at the end.
        if (count >= 8) {
            count -= 8;
            *p++ = static_cast<uint8_t>(bits >> count);
        }
    }
    return static_cast<size_t>(p - out);
}

}  // namespace zorva::codec
