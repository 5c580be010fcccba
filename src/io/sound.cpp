/*
 * Reads WAV byte images into sound objects and keeps the playback state of the sound port; the
 * code here keeps timing only and sends nothing to an audio device. wav_to_sound walks the RIFF
 * chunks, takes the format fields from the "fmt " chunk and the samples from the "data" chunk, and
 * builds an object with type, rate, channels, bits, volume and data slots. open_sound_port builds
 * a port-shaped object whose scheme word is sound, and is_sound_port tells it apart from
 * record-backed ports by that scheme. play_on_sound_port turns a binary into a sound object first,
 * then stores the samples and a duration in milliseconds in the port's data and state fields and
 * in the file-level player. close_sound_port resets the player and sets state to none.
 */
#include "io/sound.h"

#include <cstdint>
#include <cstring>

#include "io/clock.h"
#include "io/port.h"
#include "natives/types.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

namespace {

// Little-endian reads. The caller must have checked that 4 (or 2) bytes lie inside the image.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// The one sound being played: what it is and when it ends. A new sound
// replaces the one playing, as on the other platform's player.
struct Player {
    const Series* data = nullptr;
    // Clock time from now_ms at which the current sound ends; 0 while nothing has been played.
    int64_t ends_ms = 0;
};
Player player;

// Gives the fallback when the field is missing or is not an integer, so a rate given as a decimal
// reads as the fallback.
int64_t integer_field(Context* c, const char* name, int64_t fallback) {
    Value* v = field_of(c, name);
    return v && v->type == Type::Integer ? v->integer : fallback;
}

}  // namespace

void wav_to_sound(Value* out, std::string_view bytes) {
    set_none(out);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    // The 20-byte minimum covers the 12-byte RIFF/WAVE header plus one 8-byte chunk header. The
    // RIFF size field at offset 4 is never read.
    if (n < 20 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return;
    // bits stays 16 when no fmt chunk is found; channels and rate stay 0, so such an image gives
    // none.
    int64_t channels = 0, rate = 0, bits = 16;
    const uint8_t* samples = nullptr;
    size_t sample_count = 0;
    bool has_data = false;
    // The loop only runs while a full 8-byte chunk header remains. at never passes n, because a
    // next offset past n ends the walk, so n - at cannot wrap.
    for (size_t at = 12; n - at >= 8;) {
        size_t length = le32(b + at + 4);
        size_t body = at + 8;
        // A chunk that claims more bytes than remain is cut to what remains, so a truncated final
        // data chunk still gives its samples.
        if (length > n - body) length = n - body;
        // In the fmt body, channels is at offset 2, the sample rate at 4 and bits per sample at
        // 14; requiring 16 bytes keeps these reads inside the chunk. A later fmt chunk overwrites
        // an earlier one.
        if (std::memcmp(b + at, "fmt ", 4) == 0 && length >= 16) {
            channels = le16(b + body + 2);
            rate = le32(b + body + 4);
            bits = le16(b + body + 14);
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            samples = b + body;
            sample_count = length;
            has_data = true;
        }
        // Chunk bodies are padded to even length. A chunk at 12 with length 5 has its body at 20,
        // so the next chunk is at 20 + 5 + 1 = 26. When the pad byte would lie past the end, the
        // walk stops.
        size_t next = body + length + (length & 1);
        if (next <= at || next > n) break;
        at = next;
    }
    // Without a data chunk, a positive rate and a nonzero channel count, out keeps the none set at
    // entry.
    if (!has_data || rate <= 0 || channels == 0) return;
    Context* c = context_new(g.current, 8);
    Value v;
    append_slot(c, intern("type"), *set_word(&v, Type::Word, intern("sound")));
    append_slot(c, intern("rate"), *set_integer(&v, rate));
    append_slot(c, intern("channels"), *set_integer(&v, channels));
    append_slot(c, intern("bits"), *set_integer(&v, bits));
    append_slot(c, intern("volume"), *set_decimal(&v, 0.5));
    append_slot(c, intern("data"), *set_binary(&v, samples, sample_count));
    set_object(out, c);
}

void open_sound_port(Value* out, const Value& url) {
    Context* c = context_new(g.current, 16);
    Value none, v;
    set_none(&none);
    // The sound scheme word set here is what is_sound_port checks.
    append_slot(c, intern("scheme"), *set_word(&v, Type::Word, intern("sound")));
    for (const char* name : {"host", "port-id", "user", "pass", "target", "path"})
        append_slot(c, intern(name), none);
    append_slot(c, intern("url"), url);
    for (const char* name : {"data", "state", "size", "status"}) append_slot(c, intern(name), none);
    append_slot(c, intern("__port"), *set_logic(&v, true));
    append_slot(c, intern("locals"), none);
    set_object(out, c);
}

bool is_sound_port(const Value& v) {
    // Sound ports pass is_port but have no port record; that absence separates them from file,
    // console and socket ports.
    if (!natives::is_port(v) || port_record(v)) return false;
    Value* scheme = field_of(v.object, "scheme");
    return scheme && scheme->type == Type::Word && word_sym(*scheme) == intern("sound");
}

void play_on_sound_port(const Value& port, const Value& sound) {
    Value object = sound;
    // A binary is read from its current index onward. If the bytes are not a WAV image, object
    // becomes none and the check below returns.
    if (sound.type == Type::Binary) wav_to_sound(&object, sound.series->view(sound.index));
    if (object.type != Type::Object) return;  // not a WAV image: nothing plays
    Context* s = object.object;
    // When fields are missing or not integers, the defaults are rate 0, channels 1 and bits 16. A
    // rate of 0 makes the duration 0.
    int64_t rate = integer_field(s, "rate", 0), channels = integer_field(s, "channels", 1),
            bits = integer_field(s, "bits", 16);
    Value* data = field_of(s, "data");
    int64_t length = data && data->type == Type::Binary ? data->series->length : 0;
    // Bytes per second. For 44100 Hz, 2 channels and 16 bits this is 176400, so 352800 bytes of
    // data give 2000 ms. Bits below 8 make the divisor 0, and the duration is then 0.
    int64_t divisor = rate * channels * (bits / 8);
    int64_t duration = divisor > 0 && length <= INT64_MAX / 1000 ? length * 1000 / divisor : 0;
    Value v;
    // state holds the duration in milliseconds; the wait native waits that long on a port-shaped
    // object whose state is an integer.
    if (data) set_field(port.object, "data", *data);
    set_field(port.object, "state", *set_integer(&v, duration));
    // Empty or missing data leaves the player as it was, while the port's state still becomes 0.
    if (length > 0) {
        player.data = data->series;
        player.ends_ms = now_ms() + duration;
    }
}

void close_sound_port(const Value& port) {
    // Stops playback by resetting the player. A none state also makes a wait on this port return
    // at once.
    player = Player{};
    Value none;
    set_field(port.object, "state", *set_none(&none));
}

}  // namespace zorva::io
