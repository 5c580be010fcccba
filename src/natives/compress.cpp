// compress and decompress: zlib streams followed by the uncompressed length
// in four bytes, least significant first. Deflating goes through zlib;
// inflating is the system's own (codec/inflate).
#include <zlib.h>

#include <new>

#include "codec/inflate.h"
#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/series.h"

namespace zorva::natives {

using codec::inflate_zlib;
using codec::Inflated;
using codec::InflateStatus;
using codec::kInflateLimit;

namespace {

// Deflates at level 6 in one pass into a buffer of zlib's bound; none when
// zlib fails. A binary is compressed from its head, a string from its index.
void n_compress(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    if (v.type != Type::Binary && v.type != Type::String) {
        *out = v;
        return;
    }
    std::string_view in = v.series->view(v.type == Type::Binary ? 0 : v.index);
    uint64_t n = in.size();
    uint64_t bound = n + n / 4096 + n / 16384 + n / 33554432 + 13;
    Series* s = series_new(SeriesKind::Bytes, static_cast<int64_t>(bound + 4));
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) {
        set_none(out);
        return;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = s->bytes;
    z.avail_out = static_cast<uInt>(bound);
    int rc = deflate(&z, Z_FINISH);
    uint64_t written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) {
        set_none(out);
        return;
    }
    for (int i = 0; i < 4; i++) s->bytes[written + i] = static_cast<uint8_t>(n >> (8 * i));
    s->length = static_cast<uint32_t>(written + 4);
    set_series(out, Type::Binary, s);
}

// A string! of the inflated bytes, or none for corrupt data. The length
// trailer only sizes the first buffer, when it is plausible (deflate cannot
// expand past 1032 to 1).
void n_decompress(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    if (v.type != Type::Binary) {
        *out = v;
        return;
    }
    const Series* src = v.series;
    size_t n = src->length, hint = 0;
    if (n >= 4) {
        const uint8_t* t = src->bytes + n - 4;
        hint = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
        if (hint > n * 1032) hint = 0;
    }
    Inflated r;
    InflateStatus st = InflateStatus::TooLarge;
    try {
        st = inflate_zlib(src->bytes, n, &r, kInflateLimit, hint);
    } catch (const std::bad_alloc&) {
        // reported below like output past the limit
    }
    if (st == InflateStatus::TooLarge) raise(ErrorId::OutOfMemory);
    if (st != InflateStatus::Ok) {
        set_none(out);
        return;
    }
    Series* s = series_new(SeriesKind::Text, 1);
    s->bytes = r.data;
    s->capacity = static_cast<uint32_t>(r.capacity - 1);
    s->length = static_cast<uint32_t>(r.size);
    s->bytes[r.size] = 0;
    set_series(out, Type::String, s);
}

}  // namespace

constexpr NativeRow kCompressRows[] = {
    {"compress", n_compress},
    {"decompress", n_decompress},
};

const NativeTable kCompressNatives{"compression", kCompressRows};

}  // namespace zorva::natives
