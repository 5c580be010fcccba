// Sound: WAV data read into sound objects, and the sound port that plays
// them. Playback keeps each sound's state and timing; nothing reaches an
// audio device yet.
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace zorva::io {

/// A sound object (type, rate, channels, bits, volume, data) of a WAV
/// image; none when the bytes are not one.
void wav_to_sound(runtime::Value* out, std::string_view bytes);

/// open sound://...: the sound port, a port-shaped object of its own.
void open_sound_port(runtime::Value* out, const runtime::Value& url);

/// True when a value is a sound port.
bool is_sound_port(const runtime::Value& v);

/// insert on a sound port: a WAV image or a sound object played.
void play_on_sound_port(const runtime::Value& port, const runtime::Value& sound);

/// close of a sound port: the sound stopped, the state none.
void close_sound_port(const runtime::Value& port);

}  // namespace zorva::io
