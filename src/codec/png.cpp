/*
 * Encodes an image record into PNG bytes in memory, then writes them to the named file. write_png
 * checks the record first. encode_png builds the whole file in a vector: the signature, then IHDR,
 * one IDAT and IEND, each framed by put_chunk with its length and CRC. The file is opened only
 * after encoding succeeds, so a failed encode or allocation leaves no file behind.
 */
#include "codec/png.h"

#include <zlib.h>

#include <cstdio>
#include <new>
#include <vector>

namespace zorva::codec {

using runtime::ImageRecord;

namespace {

// Appends v most significant byte first, as PNG stores every integer field; 0x0000010A becomes 00
// 00 01 0A.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Length, type, data and the CRC-32 over type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t n) {
    put_be32(out, static_cast<uint32_t>(n));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    // The CRC starts at the type bytes (start), not at the length, so it covers n + 4 bytes; for
    // IEND n is 0 and only the four type letters are summed.
    put_be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(n + 4))));
}

// The PNG file of an image: one IDAT of unfiltered RGBA rows deflated at level 6.
bool encode_png(const ImageRecord* img, std::vector<uint8_t>& out) {
    auto w = static_cast<size_t>(img->width), h = static_cast<size_t>(img->height);
    // Each row is one filter byte, then 4 bytes per pixel: a 3-pixel row takes 13 bytes.
    size_t row = w * 4 + 1;
    std::vector<uint8_t> raw(row * h);
    const uint8_t* px = img->pixels;
    for (size_t y = 0; y < h; y++) {
        uint8_t* p = raw.data() + y * row;
        *p++ = 0;  // filter: none
        // Pixels are read as packed 4-byte groups in row order; the fourth byte is written
        // inverted (255 minus it), so a stored 0 becomes a fully opaque 255.
        for (size_t x = 0; x < w; x++, px += 4) {
            *p++ = px[0];
            *p++ = px[1];
            *p++ = px[2];
            *p++ = static_cast<uint8_t>(255 - px[3]);
        }
    }
    // compressBound gives the worst-case size; compress2 then lowers packed_size to the bytes it
    // really wrote, which is the length the IDAT chunk takes.
    uLongf packed_size = compressBound(raw.size());
    std::vector<uint8_t> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), raw.size(), 6) != Z_OK) return false;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(w));
    put_be32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
    put_chunk(out, "IHDR", header.data(), header.size());
    put_chunk(out, "IDAT", packed.data(), packed_size);
    put_chunk(out, "IEND", nullptr, 0);
    return true;
}

}  // namespace

bool write_png(const char* name, const ImageRecord* img) {
    // Null or zero-sized input fails before any file is opened.
    if (!name || !img || !img->pixels || img->width < 1 || img->height < 1) return false;
    std::vector<uint8_t> file;
    try {
        if (!encode_png(img, file)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // fclose runs even after a short write, and both must succeed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace zorva::codec
