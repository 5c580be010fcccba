// save: the file it names and the text it writes; PNG files written for
// images (the chunks, their CRCs and the pixel rows).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "boot/startup.h"
#include "boot_once.h"
#include "codec/inflate.h"
#include "codec/png.h"
#include "eval/eval.h"
#include "runtime/globals.h"
#include "runtime/image.h"
#include "text/scanner.h"

using namespace zorva;
using runtime::Value;

namespace {

using Bytes = std::vector<uint8_t>;

// Makes a fresh, uniquely named directory under /tmp with mkdtemp and keeps its path with a
// trailing "/" so file names can be appended directly. The path stays empty when mkdtemp fails,
// which is why the tests assert it is non-empty before writing. The destructor removes the
// directory and everything written into it.
struct TempDir {
    std::string path;
    TempDir() {
        char name[] = "/tmp/zorva-png-XXXXXX";
        path = mkdtemp(name) ? std::string(name) + "/" : std::string();
    }
    ~TempDir() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
};

// Reads the whole file one byte at a time. A file that cannot be opened gives an empty vector, so
// a missing file fails any comparison with expected non-empty contents.
Bytes read_file(const std::string& name) {
    Bytes b;
    if (FILE* f = std::fopen(name.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    return b;
}

// Reads a big-endian 32-bit value at the offset; the caller must make sure four bytes are present.
// For example, bytes 00 00 00 0D give 13.
uint32_t be32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct Chunk {
    std::string type;
    Bytes data;
};

// The chunks after the signature; a bad CRC or a chunk past the end fails the test.
std::vector<Chunk> chunks_of(const Bytes& file) {
    static const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<Chunk> out;
    EXPECT_GE(file.size(), 8u);
    if (file.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
        ADD_FAILURE() << "no PNG signature";
        return out;
    }
    size_t at = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it needs 12
    // bytes beyond its data. The loop stops once fewer than 12 bytes remain.
    while (at + 12 <= file.size()) {
        uint32_t n = be32(file, at);
        if (at + 12 + n > file.size()) {
            ADD_FAILURE() << "chunk runs past the end";
            break;
        }
        Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
                Bytes(file.begin() + at + 8, file.begin() + at + 8 + n)};
        // The PNG CRC covers the type and the data (n + 4 bytes from the type field), computed
        // here with zlib's crc32.
        EXPECT_EQ(be32(file, at + 8 + n), crc32(0, file.data() + at + 4, n + 4)) << c.type;
        out.push_back(c);
        at += 12 + n;
    }
    // Trailing bytes too short to hold a chunk leave at short of the size and fail here.
    EXPECT_EQ(at, file.size());
    return out;
}

using test::boot_once;

// Loads the code as a block and evaluates it in the current global context; the result is dropped.
// boot_once must have run first.
void run(const std::string& code) {
    Value block, result;
    text::load_text(&block, code.c_str());
    eval::eval_block(&result, block.series, 0, runtime::g.current);
}

// Checks only the length and the first two signature bytes; chunks_of does the full check.
bool is_png(const std::string& name) {
    Bytes b = read_file(name);
    return b.size() > 8 && b[0] == 0x89 && b[1] == 'P';
}

}  // namespace

TEST(Png, HeaderChunksAndRowsWithAlphaTurnedBack) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Value img;
    runtime::set_image(&img, 2, 2);
    // The PNG rows written from these pixels carry 255 minus each stored alpha. So 0 becomes 255,
    // 255 becomes 0, 128 becomes 127 and 1 becomes 254.
    const uint8_t pixels[16] = {255, 0, 0, 0,   0, 255, 0, 255,  // opaque red, clear green
                                1,   2, 3, 128, 9, 8,   7, 1};
    std::copy(pixels, pixels + 16, img.image->pixels);
    std::string name = dir.path + "a.png";
    ASSERT_TRUE(codec::write_png(name.c_str(), img.image));

    std::vector<Chunk> chunks = chunks_of(read_file(name));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    // Width 2 and height 2 as big-endian words, then bit depth 8, colour type 6 (RGBA), and
    // compression, filter and interlace all 0.
    EXPECT_EQ(chunks[0].data, (Bytes{0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0}));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());

    codec::Inflated raw;
    ASSERT_EQ(codec::inflate_zlib(chunks[1].data.data(), chunks[1].data.size(), &raw),
              codec::InflateStatus::Ok);
    Bytes rows(raw.data, raw.data + raw.size);
    // Each row is a filter byte 0 followed by 2 pixels of 4 bytes, 9 bytes per row.
    EXPECT_EQ(rows, (Bytes{0, 255, 0, 0, 255, 0, 255, 0, 0,  //
                           0, 1, 2, 3, 127, 9, 8, 7, 254}));
}

TEST(Png, NothingWrittenWhenTheFileCannotBeMade) {
    Value img;
    runtime::set_image(&img, 1, 1);
    EXPECT_FALSE(codec::write_png("/nonexistent-dir/x.png", img.image));
    // A zero-size image with no pixels is refused as well, and the check below confirms that no
    // file is left behind.
    runtime::ImageRecord empty{0, 0, nullptr};
    TempDir dir;
    std::string name = dir.path + "empty.png";
    EXPECT_FALSE(codec::write_png(name.c_str(), &empty));
    EXPECT_EQ(access(name.c_str(), F_OK), -1);
}

TEST(Png, SaveWritesImagesAsPngByNameOrRefinement) {
    boot_once();
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string& d = dir.path;
    run("png-test-img: make image! 3x2");
    // PNG is chosen by a .png extension in either case or by the /png refinement. Without either,
    // text.img gets the molded "make image! [" text. A string saved to a .png name gets its plain
    // text, and a name that is only ".png" still gets PNG.
    run("save %" + d + "upper.PNG png-test-img");
    run("save/png %" + d + "plain.img png-test-img");
    run("save %" + d + "text.img png-test-img");
    run("save %" + d + "string.png {abc}");
    run("save %" + d + ".png png-test-img");
    EXPECT_TRUE(is_png(d + "upper.PNG"));
    EXPECT_TRUE(is_png(d + "plain.img"));
    EXPECT_TRUE(is_png(d + ".png"));
    Bytes text = read_file(d + "text.img");
    EXPECT_EQ(std::string(text.begin(), text.begin() + 13), "make image! [");
    EXPECT_EQ(read_file(d + "string.png"), (Bytes{'a', 'b', 'c'}));
}

TEST(Save, NameIsTheTextOfWhereFromItsPosition) {
    boot_once();
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string& d = dir.path;
    // The name is read from each value's position. next drops the leading x and at ... 3 skips the
    // "xx" bytes. The block saved from next [0 1.5] writes only 1.5 and no outer brackets. A tag
    // also serves as a name.
    run("save next %x" + d + "file.txt [1 \"a\" [b]]");
    run("save at to binary! {xx" + d + "bin.txt} 3 next [0 1.5]");
    run("save <" + d + "tag.txt> 7");
    EXPECT_EQ(read_file(d + "file.txt"), (Bytes{'1', ' ', '"', 'a', '"', ' ', '[', 'b', ']'}));
    EXPECT_EQ(read_file(d + "bin.txt"), (Bytes{'1', '.', '5'}));
    EXPECT_EQ(read_file(d + "tag.txt"), (Bytes{'7'}));
}
