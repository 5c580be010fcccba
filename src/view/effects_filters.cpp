// The 3x3 filters. Each output row is made from three source rows; the
// source rows a row needs are kept as they were before it is overwritten
// (two rows of copy), so the filter reads the unfiltered image throughout.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "view/effects.h"

namespace zorva::view {

namespace {

// A kernel known when compiling: zero taps and constant divisors cost
// nothing, and sums fit 16 bits (|taps| add up to at most 128), which lets
// the compiler filter many bytes at once.
template <Kernel K>
struct FixedKernel {
    using Sum = int16_t;
    static constexpr int tap(int i) { return K.taps[i]; }
    static constexpr int divisor() { return K.divisor; }
    static constexpr int offset() { return K.offset; }
};

// Any other kernel: taps and divisor read as the filter runs.
struct RuntimeKernel {
    using Sum = int64_t;
    const Kernel& k;
    int64_t tap(int i) const { return k.taps[i]; }
    int64_t divisor() const { return k.divisor; }
    int64_t offset() const { return k.offset; }
};

template <class K>
constexpr bool fits_16_bits() {
    if constexpr (std::is_same_v<typename K::Sum, int16_t>) {
        int weight = 0;
        for (int i = 0; i < 9; i++) weight += K::tap(i) < 0 ? -K::tap(i) : K::tap(i);
        return weight <= 128 && K::offset() >= -255 && K::offset() <= 255;
    }
    return true;
}

template <class K, typename Sum = typename K::Sum>
inline uint8_t filtered(const K& k, Sum ul, Sum u, Sum ur, Sum l, Sum c, Sum r, Sum dl, Sum d,
                        Sum dr) {
    Sum s = Sum(k.tap(0) * ul + k.tap(1) * u + k.tap(2) * ur + k.tap(3) * l + k.tap(4) * c +
                k.tap(5) * r + k.tap(6) * dl + k.tap(7) * d + k.tap(8) * dr);
    s = Sum(s / Sum(k.divisor()) + Sum(k.offset()));
    return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
}

// One output pixel whose neighbours are clamped at the row's ends.
template <class K>
void edge_pixel(const K& k, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out,
                int64_t x, int64_t w) {
    using Sum = typename K::Sum;
    int64_t l = (x > 0 ? x - 1 : 0) * 4, m = x * 4, r = (x + 1 < w ? x + 1 : w - 1) * 4;
    for (int c = 0; c < 3; c++)
        out[m + c] = filtered<K>(k, Sum(up[l + c]), Sum(up[m + c]), Sum(up[r + c]), Sum(mid[l + c]),
                                 Sum(mid[m + c]), Sum(mid[r + c]), Sum(dn[l + c]), Sum(dn[m + c]),
                                 Sum(dn[r + c]));
    out[m + 3] = mid[m + 3];
}

// One row: the pixels inside are filtered byte by byte (alpha included,
// then put back), the two end pixels with clamped neighbours.
template <class K>
void filter_row(const K& k, const uint8_t* up, const uint8_t* mid, const uint8_t* dn, uint8_t* out,
                int64_t w) {
    using Sum = typename K::Sum;
    int64_t end = (w - 1) * 4;
    for (int64_t i = 4; i < end; i++)
        out[i] =
            filtered<K>(k, Sum(up[i - 4]), Sum(up[i]), Sum(up[i + 4]), Sum(mid[i - 4]), Sum(mid[i]),
                        Sum(mid[i + 4]), Sum(dn[i - 4]), Sum(dn[i]), Sum(dn[i + 4]));
    for (int64_t i = 7; i < end; i += 4) out[i] = mid[i];
    edge_pixel(k, up, mid, dn, out, 0, w);
    if (w > 1) edge_pixel(k, up, mid, dn, out, w - 1, w);
}

template <class K>
void filter(ImageRecord* img, const K& k) {
    static_assert(fits_16_bits<K>());
    if (!img || !img->pixels || img->width < 1 || img->height < 1) return;
    int64_t w = img->width, h = img->height;
    size_t row = size_t(w) * 4;
    // plain bytes outside the collector's heap; without them nothing changes
    std::unique_ptr<uint8_t, decltype(&std::free)> saved(
        static_cast<uint8_t*>(std::malloc(row * 2)), &std::free);
    if (!saved) return;
    uint8_t* prev = saved.get();  // row y - 1 as it was (row 0 for the first)
    uint8_t* cur = prev + row;    // row y as it was
    std::memcpy(prev, img->pixels, row);
    for (int64_t y = 0; y < h; y++) {
        uint8_t* out = img->pixels + size_t(y) * row;
        std::memcpy(cur, out, row);
        const uint8_t* dn = y + 1 < h ? out + row : cur;  // not overwritten yet
        filter_row(k, prev, cur, dn, out, w);
        std::swap(prev, cur);
    }
}

bool same(const Kernel& a, const Kernel& b) {
    return std::equal(a.taps, a.taps + 9, b.taps) && a.divisor == b.divisor && a.offset == b.offset;
}

}  // namespace

void convolve(ImageRecord* img, const Kernel& kernel) {
    if (kernel.divisor == 0) return;
    if (same(kernel, kBlurKernel))
        filter(img, FixedKernel<kBlurKernel>{});
    else if (same(kernel, kSharpenKernel))
        filter(img, FixedKernel<kSharpenKernel>{});
    else if (same(kernel, kEmbossKernel))
        filter(img, FixedKernel<kEmbossKernel>{});
    else
        filter(img, RuntimeKernel{kernel});
}

void emboss(ImageRecord* img) {
    filter(img, FixedKernel<kEmbossKernel>{});
}

}  // namespace zorva::view
