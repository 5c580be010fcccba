// The mail clients: the SMTP port, and reading a whole mailbox through POP
// or IMAP (over TLS for pops and imaps).
#pragma once

#include <string_view>

#include "runtime/value.h"

namespace zorva::io {

/// read pop://user:pass@host[:port]: every message as a string!, or none
/// when the log-in fails.
void pop_read(runtime::Value* out, std::string_view url);

/// read imap://user:pass@host[:port][/mailbox]: every message of the
/// mailbox (INBOX by default) as a string!, or none when the log-in or the
/// selection fails.
void imap_read(runtime::Value* out, std::string_view url);

/// open of a block or object spec whose scheme is smtp, esmtp or smtps: a
/// new SMTP port; false for other specs.
bool open_smtp(runtime::Value* out, const runtime::Value& spec);

/// insert of a message into an SMTP port; false when port is no SMTP port.
bool smtp_insert(runtime::Value* out, const runtime::Value& port, const runtime::Value& message);

/// close of an SMTP port (QUIT); false when port is no SMTP port.
bool smtp_close(const runtime::Value& port);

}  // namespace zorva::io
