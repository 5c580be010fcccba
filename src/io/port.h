// Ports: open channels to files, the console and the network. A port is an
// object made from system/standard/port with three hidden fields: __port
// (true), __kind (the kind's word) and __sys (the number of its record
// here). Records live from open to the end of the process.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/context.h"
#include "runtime/value.h"

namespace zorva::io {

enum class PortKind : uint8_t { Tcp = 1, Udp = 2, File = 3, Console = 4 };

/// What the port layer keeps of one port.
struct PortRecord {
    PortKind kind;
    bool listening = false;  // a TCP listener
    bool connected = false;  // a TCP connection is established
    bool closed = false;     // closed, or the peer ended: reads give none, writes nothing
    bool binary = false;     // results are binary!
    bool lines = false;      // results are blocks of lines; written pieces end a line
    bool direct = false;     // file ports: read from the file on each request
    bool seek = false;       // file ports: reads walk the loaded contents
    bool loaded = false;     // file ports: the contents were read in at open
    int socket = -1;         // socket descriptor, or -1
    std::FILE* file = nullptr;
    int64_t position = 0;       // file offset of the next read or write
    int64_t size = 0;           // file size in bytes
    int64_t timeout_ms = 3000;  // network waits
    std::string pending;  // network: bytes received and not yet consumed; file: the loaded contents
    std::string local_address, remote_address;
    bool has_destination = false;  // UDP: where writes go
    sockaddr_storage destination{};
    socklen_t destination_length = 0;
    uintptr_t owner_bits = 0;  // the port object, hidden from the collector (0: dropped)

    /// The port object the record belongs to; null once the object was
    /// dropped and collected (the record then closed by its finalizer).
    runtime::Context* owner() const {
        return owner_bits ? reinterpret_cast<runtime::Context*>(~owner_bits) : nullptr;
    }
};

/// The record of a usable port (a port whose __kind is one of the four
/// kinds and whose __sys names the record made for that very object), or null.
PortRecord* port_record(const runtime::Value& v);

/// A new port object of a kind with its record; its fields all none but
/// scheme, rts-cts and the hidden three. The state object is set by the caller.
PortRecord* make_port(runtime::Value* out, PortKind kind);

/// Lets go of a record's socket and file and marks it closed.
void release_record(PortRecord* r);

/// A new state object: flags, misc and the line terminator as given; the
/// other fields as the port layer starts them. Stored in the port's state.
runtime::Context* make_port_state(runtime::Context* port, int64_t flags, int64_t func,
                                  const char* with);

/// Standard input read and not yet taken: one for all console ports.
std::string& console_pending();

/// A field of an object by name, or null.
runtime::Value* field_of(runtime::Context* object, const char* name);

/// Sets a field of an object by name (nothing when it has no such field).
void set_field(runtime::Context* object, const char* name, const runtime::Value& v);

/// The state object of a port, or null.
runtime::Context* port_state(runtime::Context* port);

/// Refreshes the record's time-out from the port's timeout field (integer,
/// decimal and time seconds; anything else keeps the last one).
void refresh_timeout(PortRecord* r);

/// The flag bits of state/flags used by several kinds.
constexpr int64_t kFlagRead = 1, kFlagWrite = 2, kFlagNew = 8, kFlagAlways = 512,
                  kFlagClosed = 1024, kFlagDirect = 0x80000, kFlagShared = 0x400000;

}  // namespace zorva::io
