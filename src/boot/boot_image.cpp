/*
 * Turns the loaded values of the embedded start-up scripts into a compact binary image and reads
 * them back, so start-up can skip scanning text. Writer encodes each script's value into a body
 * while numbering the word spellings it meets; finish then puts the magic, the spelling table and
 * the script count in front of that body. Reader checks every read against the end of its buffer
 * and keeps a single failure flag that callers test once, after decoding. image() parses the
 * compiled-in image once into interned spellings and per-script byte ranges, and read_boot_image
 * decodes one script on demand; load_embedded scans the script's text when that decoding finds
 * nothing or fails.
 */
#include "boot/boot_image.h"

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "boot/embedded.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scanner.h"

// The image compiled into the program, when it was built with one.
extern "C" __attribute__((weak)) const unsigned char* zorva_boot_image_bytes(size_t* size);

namespace zorva::boot {

using namespace runtime;

namespace {

// Layout (numbers are unsigned LEB128):
//   "ZBI1", spelling count, each spelling (length, bytes),
//   script count, each script (name length, name bytes, value length, value).
// A value is its datatype and flags bytes, then by kind:
//   words: the spelling's number;
//   series: position, storage kind, closing-newline byte, length, and the
//           cells (values) or the bytes;
//   plain values: aux, index and the 24 payload bytes as they are.
constexpr char kMagic[] = "ZBI1";
// Bounds recursion in both writing and reading: deeper nesting makes the write or the read fail
// instead of exhausting the stack.
constexpr int kMaxDepth = 10000;

// Types whose whole content sits in aux, index and the payload bytes, so they can be stored raw
// with no pointers to follow.
bool is_plain(Type t) {
    switch (t) {
        case Type::None:
        case Type::Unset:
        case Type::Logic:
        case Type::Integer:
        case Type::Decimal:
        case Type::Char:
        case Type::Tuple:
        case Type::Pair:
        case Type::Datatype:
        case Type::Time:
        case Type::Date:
        case Type::Money: return true;
        default: return false;
    }
}

// Every byte of Value from the integer member onward is copied raw, so an image reads correctly
// only under the same Value layout and byte order.
constexpr size_t kPayload = sizeof(Value) - offsetof(Value, integer);

class Writer {
public:
    // Seven low bits per byte, with the high bit marking that more bytes follow: 300 is written as
    // 0xAC 0x02. Because the loop is a do-while, zero still writes one 0 byte.
    void number(std::string& out, uint64_t n) {
        do {
            uint8_t b = n & 0x7f;
            n >>= 7;
            out.push_back(char(n ? b | 0x80 : b));
        } while (n);
    }

    // A script: its name, then its value with the value's length first so
    // that readers can step over it.
    bool script(std::string_view name, const Value& v) {
        // The value is encoded into its own string first so its length is known beforehand; a
        // value that fails to encode leaves body_ untouched.
        std::string data;
        if (!value(data, v, 0)) return false;
        number(body_, name.size());
        body_.append(name);
        number(body_, data.size());
        body_ += data;
        return true;
    }

    // Spellings go first but are only complete once every script is written; word numbers in the
    // body index this table in first-seen order.
    std::string finish(uint64_t scripts) {
        std::string out(kMagic, 4);
        number(out, spellings_.size());
        for (Sym s : spellings_) {
            std::string_view text = spelling_view(s);
            number(out, text.size());
            out.append(text);
        }
        number(out, scripts);
        return out + body_;
    }

private:
    bool value(std::string& out, const Value& v, int depth) {
        if (depth > kMaxDepth) return false;
        out.push_back(char(v.type));
        out.push_back(char(v.flags));
        if (is_any_word(v.type)) {
            // A bound word points at a context outside the image, so it cannot be stored and the
            // whole write fails.
            if (v.word.binding) return false;
            number(out, spelling_number(v.index));
            return true;
        }
        if (has_series(v.type)) {
            const Series* s = v.series;
            number(out, v.index);
            out.push_back(char(s->kind));
            out.push_back(char(s->closing_newline));
            number(out, s->length);
            if (s->is_cells()) {
                for (uint32_t i = 0; i < s->length; i++)
                    if (!value(out, s->cells[i], depth + 1)) return false;
            } else {
                out.append(reinterpret_cast<const char*>(s->bytes), s->length);
            }
            return true;
        }
        // Any other type, such as an object or function, makes the write fail, and
        // write_boot_image then returns an empty string.
        if (!is_plain(v.type)) return false;
        number(out, v.aux);
        number(out, v.index);
        out.append(reinterpret_cast<const char*>(&v.integer), kPayload);
        return true;
    }

    // emplace inserts only on a spelling's first use, so each Sym keeps one number, its position
    // in spellings_.
    uint32_t spelling_number(Sym s) {
        auto [it, added] = numbers_.emplace(s, uint32_t(spellings_.size()));
        if (added) spellings_.push_back(s);
        return it->second;
    }

    std::string body_;
    std::vector<Sym> spellings_;
    std::unordered_map<Sym, uint32_t> numbers_;
};

class Reader {
public:
    Reader(const uint8_t* p, size_t size) : p_(p), end_(p + size) {}

    bool ok() const { return ok_; }

    // Fails, returning 0 and clearing ok_, at the buffer end or after ten bytes without a final
    // byte; callers test ok() later instead of after every number.
    uint64_t number() {
        uint64_t n = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ >= end_) break;
            uint8_t b = *p_++;
            n |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return n;
        }
        ok_ = false;
        return 0;
    }

    std::string_view bytes(uint64_t n) {
        // The comparison subtracts pointers rather than adding n to p_, so even a huge corrupt n
        // cannot overflow.
        if (uint64_t(end_ - p_) < n) {
            ok_ = false;
            return {};
        }
        std::string_view v(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return v;
    }

    bool header(std::vector<Sym>* spellings) {
        // The assignment both records the failure and returns false.
        if (bytes(4) != std::string_view(kMagic, 4)) return ok_ = false;
        uint64_t n = number();
        for (uint64_t i = 0; i < n && ok_; i++) spellings->push_back(intern(bytes(number())));
        return ok_;
    }

    void value(Value* out, const std::vector<Sym>& spellings, int depth) {
        if (depth > kMaxDepth || end_ - p_ < 2) {
            ok_ = false;
            return;
        }
        auto type = Type(*p_++);
        uint8_t flags = *p_++;
        Value v;
        clear(&v);
        if (is_any_word(type)) {
            uint64_t k = number();
            // A spelling number past the table fails instead of indexing out of bounds.
            if (k >= spellings.size()) {
                ok_ = false;
                return;
            }
            set_word(&v, type, spellings[k]);
        } else if (has_series(type)) {
            uint64_t index = number();
            if (!ok_ || p_ + 2 > end_) {
                ok_ = false;
                return;
            }
            auto kind = SeriesKind(*p_++);
            bool closing_newline = *p_++ != 0;
            uint64_t length = number();
            // Rejecting the length before series_new keeps a corrupt count from allocating a huge
            // series.
            if (length > uint64_t(end_ - p_)) {  // every element takes a byte at least
                ok_ = false;
                return;
            }
            Series* s = series_new(kind, int64_t(length));
            if (kind == SeriesKind::Cells) {
                for (uint64_t i = 0; i < length && ok_; i++)
                    value(&s->cells[i], spellings, depth + 1);
                s->length = uint32_t(length);
            } else {
                std::string_view data = bytes(length);
                series_append_bytes(s, data.data(), data.size());
            }
            s->closing_newline = closing_newline;
            set_series(&v, type, s, uint32_t(index));
        } else {
            v.type = type;
            v.aux = uint16_t(number());
            v.index = uint32_t(number());
            std::string_view payload = bytes(kPayload);
            // The payload is copied only when all of its bytes were there; otherwise v keeps its
            // cleared payload and ok_ is false.
            if (ok_) std::memcpy(&v.integer, payload.data(), kPayload);
        }
        // The stored flags are applied after the set_ calls, so they are what the value finally
        // carries.
        v.flags = flags;
        *out = v;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

// The program's image, read once: its spellings interned and its scripts'
// names and values found.
struct Image {
    std::vector<Sym> spellings;
    std::vector<std::pair<std::string_view, std::string_view>> scripts;  // name, value bytes
};

Image& image() {
    // Built once, on the first call. A program without the weak symbol, empty data or a bad header
    // gives an image with no scripts, so every lookup misses.
    static Image img = [] {
        Image i;
        size_t size = 0;
        const uint8_t* data = zorva_boot_image_bytes ? zorva_boot_image_bytes(&size) : nullptr;
        if (!data || !size) return i;
        Reader r(data, size);
        if (!r.header(&i.spellings)) return i;
        for (uint64_t k = 0, n = r.number(); k < n && r.ok(); k++) {
            // The views point into the compiled-in bytes rather than copying them; an entry that
            // runs past the end is dropped.
            std::string_view name = r.bytes(r.number());
            std::string_view value = r.bytes(r.number());
            if (r.ok()) i.scripts.emplace_back(name, value);
        }
        return i;
    }();
    return img;
}

}  // namespace

std::string write_boot_image() {
    Writer w;
    // A script that cannot be encoded makes the whole result empty.
    for (int i = 0; i < kEmbeddedScriptCount; i++) {
        Value block;
        text::load_text(&block, kEmbeddedScripts[i].text);
        if (!w.script(kEmbeddedScripts[i].name, block)) return {};
    }
    return w.finish(uint64_t(kEmbeddedScriptCount));
}

bool read_boot_image(std::string_view name, Value* out) {
    Image& img = image();
    for (const auto& [script, data] : img.scripts) {
        if (script != name) continue;
        // Each call decodes the first script with that name afresh, building new series every
        // time.
        Reader r(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        r.value(out, img.spellings, 0);
        return r.ok();
    }
    return false;
}

bool load_embedded(std::string_view name, Value* out) {
    if (read_boot_image(name, out)) return true;
    const char* text = embedded_script(name);
    if (!text) return false;
    text::load_text(out, text);
    return true;
}

}  // namespace zorva::boot
