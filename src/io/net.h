// The network side of the port layer: TCP connections and listeners, UDP
// sockets, accepting, sending and receiving, and name lookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "io/port.h"
#include "io/port_open.h"
#include "io/port_spec.h"
#include "runtime/value.h"

namespace zorva::io {

/// A TCP port: a connection when the spec names a host, else a listener.
void open_tcp(runtime::Value* out, const PortSpec& spec, const OpenOptions& o);

/// A UDP port: sending to the spec's host, or receiving on its port.
void open_udp(runtime::Value* out, const PortSpec& spec, const OpenOptions& o);

/// first on a listener: the next connection as a new port, or none when
/// none came within the listener's time-out.
void accept_connection(runtime::Value* out, PortRecord* listener);

/// Waits up to `ms` milliseconds (forever when it does not fit the clock)
/// for a socket to have something to read; false when the time ran out.
bool wait_readable(int fd, int64_t ms);

/// Receives once (one datagram for UDP), at most `max` bytes, into `into`
/// after waiting up to the port's time-out. The count; 0 when the wait
/// ran out; -1 when the peer ended or the receive failed (the port is
/// then closed).
int64_t receive(PortRecord* r, char* into, size_t max);

/// Writes bytes to a network port: all of them to a TCP peer, one datagram
/// to a UDP destination (nothing when there is none). The count sent.
size_t send_bytes(PortRecord* r, std::string_view bytes);

/// read dns://name: the address a name resolves to, or this machine's
/// name for an empty one; none when nothing resolves.
std::optional<std::string> lookup_name(std::string_view name);

}  // namespace zorva::io
