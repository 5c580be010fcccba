// The emboss filter the draw dialect's `emboss` command runs over its image.
#include <algorithm>
#include <vector>

#include "runtime/memory.h"
#include "view/draw.h"

namespace zorva::view {

// Sharpens diagonal edges: each RGB channel becomes 127 plus the kernel sum over its neighbours,
// clamped to 0..255, so a flat area, where the kernel weights cancel, gives grey 127. Neighbours
// outside the image repeat the border pixel. Reading from a copy keeps new values out of later
// sums, and the fourth byte is left as it was.
void emboss_image(runtime::ImageRecord& img) {
    if (!img.pixels || img.width < 1 || img.height < 1) return;
    static constexpr int kKernel[3][3] = {{-1, -1, 0}, {-1, 0, 1}, {0, 1, 1}};
    const int64_t w = img.width, h = img.height;
    runtime::untraced_vector<uint8_t> src(img.pixels, img.pixels + w * h * 4);
    for (int64_t y = 0; y < h; y++) {
        for (int64_t x = 0; x < w; x++) {
            int sum[3] = {127, 127, 127};
            for (int ky = 0; ky < 3; ky++) {
                int64_t sy = std::clamp<int64_t>(y + ky - 1, 0, h - 1);
                for (int kx = 0; kx < 3; kx++) {
                    int k = kKernel[ky][kx];
                    if (!k) continue;
                    int64_t sx = std::clamp<int64_t>(x + kx - 1, 0, w - 1);
                    const uint8_t* p = src.data() + (sy * w + sx) * 4;
                    for (int c = 0; c < 3; c++) sum[c] += k * p[c];
                }
            }
            uint8_t* out = img.pixels + (y * w + x) * 4;
            for (int c = 0; c < 3; c++) out[c] = uint8_t(std::clamp(sum[c], 0, 255));
        }
    }
}

}  // namespace zorva::view
