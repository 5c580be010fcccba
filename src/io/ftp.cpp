// The FTP client: log in, one transfer over a passive data connection, and
// close. Every failure gives the natives' failure result; nothing raises.
#include "io/ftp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/inet.h"
#include "io/lines.h"
#include "runtime/series.h"

namespace zorva::io {

using namespace runtime;

namespace {

// Logs in on link: the url's user and password, else anonymous.
bool log_in(InetLink& link, const InetUrl& url) {
    InetReply reply;
    // A port of 0 means the url gave none, so the usual FTP control port 21 is used.
    if (!link.connect(url.host, url.port ? url.port : 21)) return false;
    // Nothing is sent until the server greets with 220.
    if (!read_reply(link, &reply) || reply.code != 220) return false;
    std::string user = url.has_user && !url.user.empty() ? url.user : "anonymous";
    if (!inet_command(link, "USER " + user, &reply)) return false;
    // Only a 331 reply asks for a password. Any other reply goes straight to the final check, so a
    // server that logs in on USER alone with 230 needs no PASS.
    if (reply.code == 331) {
        std::string pass = url.has_user && !url.pass.empty() ? url.pass : "guestuser@";
        if (!inet_command(link, "PASS " + pass, &reply)) return false;
    }
    return reply.code == 200 || reply.code == 202 || reply.code == 230;
}

// The port a "227 ... (h1,h2,h3,h4,p1,p2)" reply names; 0 when it names none.
// The address in it is not used: data goes to the control connection's peer.
int64_t passive_port(const std::string& text) {
    size_t open = text.find('(');
    if (open == std::string::npos) return 0;
    int n[6];
    char close = 0;
    // The trailing %c must catch the closing parenthesis. Requiring seven conversions and ')'
    // rejects replies with too few fields, or with anything else after the sixth number.
    if (std::sscanf(text.c_str() + open, "(%d,%d,%d,%d,%d,%d%c", &n[0], &n[1], &n[2], &n[3], &n[4],
                    &n[5], &close) != 7 ||
        close != ')')
        return 0;
    for (int v : n)
        if (v < 0 || v > 255) return 0;
    // p1 and p2 are the high and low bytes of the port: (10,0,0,1,19,137) gives 19*256+137 = 5001.
    return n[4] * 256 + n[5];
}

// The port a "229 ... (|||port|)" reply names; 0 when it names none.
int64_t extended_port(const std::string& text) {
    size_t open = text.find('(');
    if (open == std::string::npos) return 0;
    size_t bar = text.find('|', open);
    if (bar == std::string::npos) return 0;
    size_t at = bar;
    while (at < text.size() && text[at] == '|') at++;
    int64_t port = 0;
    // The bound stops the digits from piling up once the value passes 65535, so a long run cannot
    // overflow. The port then fails the range test and gives 0.
    while (at < text.size() && std::isdigit(uint8_t(text[at])) && port <= 65535)
        port = port * 10 + (text[at++] - '0');
    return port > 0 && port <= 65535 ? port : 0;
}

// Opens the passive data connection: PASV, then EPSV when that fails.
bool open_data(InetLink& control, InetLink& data) {
    InetReply reply;
    if (!inet_command(control, "PASV", &reply)) return false;
    if (reply.code == 227) {
        int64_t port = passive_port(reply.text);
        // A PASV reply that names no usable port, or one that cannot be reached, falls through to
        // EPSV instead of failing.
        if (port > 0 && data.connect_peer(control, port)) return true;
    }
    if (!inet_command(control, "EPSV", &reply) || reply.code != 229) return false;
    int64_t port = extended_port(reply.text);
    return port > 0 && data.connect_peer(control, port);
}

// Runs a command whose data comes over a passive connection.
bool retrieve(InetLink& control, const std::string& command, ByteBuffer* data) {
    InetLink link;
    if (!open_data(control, link)) return false;
    InetReply reply;
    // Only 125 or 150 means the transfer is starting. Any other reply abandons the attempt before
    // anything is read.
    if (!inet_command(control, command, &reply) || (reply.code != 125 && reply.code != 150))
        return false;
    // The data link is read to its end and closed before the final reply is read. Success needs
    // all three: that reply, a complete read, and a code of 226 or 250.
    bool whole = link.read_to_end(data);
    link.close();
    return read_reply(control, &reply) && whole && (reply.code == 226 || reply.code == 250);
}

bool equal_nocase(std::string_view a, std::string_view b) {
    // Letters are compared one byte at a time through tolower, so only single-byte case folds
    // count.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// One line of a listing as a name (directories ending with "/"); empty for
// lines that name nothing.
std::string listed_name(const std::string& line) {
    // Empty lines, lines longer than 2047 bytes and the "total N" header of a Unix listing give no
    // name.
    if (line.empty() || line.size() > 2047 || line.compare(0, 6, "total ") == 0) return "";
    std::string name;
    bool dir = false;
    // Any semicolon marks a machine-listing line of the form "fact=v;fact=v; name". The name is
    // everything after the first "; ".
    if (line.find(';') != std::string::npos) {  // a machine listing entry
        size_t at = line.find("; ");
        if (at == std::string::npos) return "";
        name = line.substr(at + 2);
        std::string facts = line.substr(0, at);
        // Each type= fact is checked. "type=dir" marks a directory, but "type=cdir" and
        // "type=pdir" do not, because the three letters after "type=" are then "cdi" and "pdi".
        for (size_t f = facts.find("type="); f != std::string::npos; f = facts.find("type=", f + 1))
            if (equal_nocase(std::string_view(facts).substr(f + 5, 3), "dir")) dir = true;
    } else {  // a Unix-style line
        char kind = line[0];
        // Only lines for directories, links and plain files are kept.
        if (kind != 'd' && kind != 'l' && kind != '-') return "";
        size_t at = 0, field = 0, name_start = std::string::npos;
        // Fields are split on runs of spaces and tabs, and the ninth field starts the name. A line
        // with fewer fields gives nothing.
        while (at < line.size() && field < 9) {
            while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
            if (at == line.size()) break;
            if (++field == 9) name_start = at;
            while (at < line.size() && line[at] != ' ' && line[at] != '\t') at++;
        }
        if (name_start == std::string::npos) return "";
        // the rest joined by single spaces
        bool gap = false;
        // Runs of blanks inside the name collapse to one space and trailing blanks are dropped, so
        // "my  file " comes back as "my file".
        for (size_t i = name_start; i < line.size(); i++) {
            if (line[i] == ' ' || line[i] == '\t') {
                gap = true;
                continue;
            }
            if (gap && !name.empty()) name.push_back(' ');
            gap = false;
            name.push_back(line[i]);
        }
        if (kind == 'l') {  // the link's own name, not "name -> target"
            size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos) name.resize(arrow);
        }
        dir = kind == 'd';
    }
    // The "." and ".." entries are dropped, whichever listing format they came from.
    if (name.empty() || name == "." || name == "..") return "";
    return dir ? name + "/" : name;
}

// The listing of a path as a block of file! names; false when neither MLSD
// nor LIST gives one.
bool list_directory(InetLink& control, const std::string& path, Value* out) {
    InetReply reply;
    if (!inet_command(control, "TYPE A", &reply)) return false;
    std::string target = path.empty() ? "." : path;
    ByteBuffer received;
    // Each retrieve opens its own data connection. When MLSD fails, the partial data is cleared
    // and LIST is tried on a fresh connection.
    if (!retrieve(control, "MLSD " + target, &received)) {
        received.clear();
        if (!retrieve(control, "LIST " + target, &received)) return false;
    }
    std::string_view data = received.view();
    set_block(out, 16);
    size_t at = 0;
    while (at < data.size()) {
        size_t nl = data.find('\n', at);
        size_t end = nl == std::string::npos ? data.size() : nl;
        std::string line(data.substr(at, end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Adding one after the last line, which has no newline, moves past the end and stops the
        // loop.
        at = end + 1;
        std::string name = listed_name(line);
        if (name.empty()) continue;
        Value file;
        series_append_cell(out->series, *set_text(&file, Type::File, name));
    }
    return true;
}

}  // namespace

void ftp_read(Value* out, std::string_view text, bool binary, bool lines) {
    set_none(out);
    std::optional<InetUrl> url = decode_inet_url(text);
    if (!url) return;
    InetLink control;
    if (!log_in(control, *url)) return;
    InetReply reply;
    // A path that is empty or ends in "/" is listed, not fetched.
    if (url->path.empty() || url->path.back() == '/') {
        Value listing;
        if (list_directory(control, url->path, &listing)) *out = listing;
        return;
    }
    ByteBuffer data;
    if (inet_command(control, "TYPE I", &reply) && retrieve(control, "RETR " + url->path, &data)) {
        if (binary)
            set_binary(out, data.data, data.size);
        else if (lines)
            split_lines(out, data.view());
        else
            set_string(out, data.view());
        return;
    }
    Value listing;
    // When RETR fails, the path is tried as a directory, so a directory named without a trailing
    // slash still lists.
    if (inet_command(control, "CWD " + url->path, &reply) && reply.code == 250 &&
        list_directory(control, ".", &listing))
        *out = listing;
}

void ftp_write(Value* out, std::string_view text, std::string_view bytes, bool append) {
    set_none(out);
    std::optional<InetUrl> url = decode_inet_url(text);
    // An empty path gives none before any connection is made.
    if (!url || url->path.empty()) return;
    InetLink control, data;
    if (!log_in(control, *url)) return;
    InetReply reply;
    if (!inet_command(control, "TYPE I", &reply) || !open_data(control, data)) return;
    if (!inet_command(control, (append ? "APPE " : "STOR ") + url->path, &reply) ||
        (reply.code != 125 && reply.code != 150))
        return;
    // The data link is closed before the final reply is read. In a stream transfer, the closing is
    // what ends the data the server receives.
    bool sent = data.send_all(bytes);
    data.close();
    if (sent && read_reply(control, &reply) && (reply.code == 226 || reply.code == 250))
        set_string(out, text);
}

bool ftp_is_dir(std::string_view text) {
    std::optional<InetUrl> url = decode_inet_url(text);
    if (!url) return false;
    // An empty path or "/" counts as a directory without connecting. Any other path is one when
    // the server accepts CWD to it with 250.
    if (url->path.empty() || url->path == "/") return true;
    InetLink control;
    InetReply reply;
    return log_in(control, *url) && inet_command(control, "CWD " + url->path, &reply) &&
           reply.code == 250;
}

}  // namespace zorva::io
