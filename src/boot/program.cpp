// The command line, running a script, and the console.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "boot/startup.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/program_exit.h"
#include "runtime/series.h"
#include "runtime/writer.h"
#include "text/molder.h"
#include "text/scanner.h"

namespace zorva::boot {

using namespace runtime;

namespace {

const char* const kBuildTag = "demo26-2026-11-14";
const char* const kVersion = "2.7.8.3.1";

Value* system_field(const char* object, const char* name) {
    Value* sys = find_slot(g.root, intern("system"));
    if (!sys || sys->type != Type::Object) return nullptr;
    Value* obj = find_slot(sys->object, intern(object));
    if (!obj || obj->type != Type::Object) return nullptr;
    return name ? find_slot(obj->object, intern(name)) : obj;
}

// The directory part of a script argument as a language file name.
std::string script_directory(const std::string& arg) {
    size_t cut = arg.find_last_of("/\\");
    std::string dir = cut == std::string::npos ? std::string() : arg.substr(0, cut + 1);
    if (dir.size() > 4095) dir.resize(4095);
    bool absolute =
        !dir.empty() && (dir[0] == '/' || dir[0] == '\\' ||
                         (dir.size() >= 2 && std::isalpha(uint8_t(dir[0])) && dir[1] == ':'));
    if (!absolute) {
        char cwd[4096];
        std::string base = getcwd(cwd, sizeof cwd) ? cwd : ".";
        dir = base + "/" + dir;
        std::string cleaned;
        for (size_t i = 0; i < dir.size();) {
            bool at_start = i == 0 || dir[i - 1] == '/';
            if (at_start && dir.compare(i, 2, "./") == 0) {
                i += 2;
                continue;
            }
            cleaned += dir[i++];
        }
        dir = cleaned;
    }
    if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
    for (char& c : dir)
        if (c == '\\') c = '/';
    if (dir.size() >= 2 && std::isalpha(uint8_t(dir[0])) && dir[1] == ':')
        dir = "/" + std::string(1, dir[0]) +
              (dir.size() > 2 && dir[2] == '/' ? dir.substr(2) : "/" + dir.substr(2));
    return dir.empty() ? "./" : dir;
}

// The title: a set-word `title:` in the header followed by a string, file or url.
void set_script_header(const Value& header) {
    Value* script = system_field("script", nullptr);
    if (!script) return;
    set_slot(script->object, intern("header"), header);
    Value title;
    set_string(&title, "Untitled");
    if (header.type == Type::Block) {
        Series* s = header.series;
        for (uint32_t k = header.index; k + 1 < s->length; k++) {
            const Value& w = s->cells[k];
            const Value& next = s->cells[k + 1];
            if (w.type == Type::SetWord && spelling_view(canon(w.index)) == "title" &&
                (next.type == Type::String || next.type == Type::File || next.type == Type::Url)) {
                title = next;
                break;
            }
        }
    }
    set_slot(script->object, intern("title"), title);
}

// Warns on standard error when the brackets or quotes of a script or a
// command-line text do not pair up: the scanner reads such text without a
// word, so a missing bracket would otherwise swallow the rest in silence.
// One line, for whichever problem comes first in the text.
void warn_unpaired(const char* name, const text::ScanReport& r) {
    bool stray_first = r.stray && (!r.unclosed || r.stray_line <= r.unclosed_line);
    if (!stray_first && !r.unclosed) return;
    flush_out();
    if (stray_first)
        std::fprintf(stderr, "** Warning: %s line %u: unexpected %c\n", name, r.stray_line,
                     r.stray);
    else
        std::fprintf(stderr, "** Warning: %s line %u: unclosed %c\n", name, r.unclosed_line,
                     r.unclosed);
    std::fflush(stderr);
}

// The words after the script name, as a block of strings, in
// system/options/args and system/script/args (each its own block).
void set_script_args(char** args, int count) {
    for (const char* object : {"options", "script"}) {
        Value* slot = system_field(object, "args");
        if (!slot) continue;
        Value block;
        set_block(&block);
        for (int i = 0; i < count; i++) {
            Value arg;
            set_string(&arg, args[i]);
            series_append_cell(block.series, arg);
        }
        *slot = block;
    }
}

int run_script(const char* name, char** args, int arg_count) {
    Value header, body;
    set_none(&header);
    text::ScanReport report;
    text::load_file(&body, name, &header, &report);
    warn_unpaired(name, report);
    set_script_args(args, arg_count);
    Value* script = system_field("script", nullptr);
    if (header.type == Type::Block && script) set_script_header(header);
    if (script) {
        Value path;
        set_text(&path, Type::File, script_directory(name));
        set_slot(script->object, intern("path"), path);
    }
    Value result;
    return guarded_run(&result, body) ? 0 : 1;
}

int run_line(const char* code) {
    Value body, result;
    text::ScanReport report;
    text::load_text(&body, code, nullptr, &report);
    warn_unpaired("--do", report);
    return guarded_run(&result, body) ? 0 : 1;
}

}  // namespace

namespace {

// Reads one line from standard input, its line feed kept: whole, however
// long (a line cut into pieces could split a string and run its rest as
// code); false at the end of input.
bool read_line(std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

// Evaluates a loaded console line; prints its molded result unless none or unset.
void evaluate_console_block(const Value& body) {
    Value result;
    guarded_run(&result, body);
    g.status = kRunning;
    if (result.type == Type::None || result.type == Type::Unset) return;
    std::string molded = text::mold_text(result);
    write_out("== ");
    write_out(molded);
    write_out("\n");
}

}  // namespace

void run_console() {
    std::string line, more;
    for (;;) {
        write_out(">> ");
        flush_out();
        if (!read_line(line)) return;
        if (line[0] == '\n' || line[0] == '\0') continue;
        // a whole line that ends inside an open block, paren or braced
        // string goes on with the next lines until it closes
        Value body;
        for (;;) {
            text::ScanReport report;
            text::load_text(&body, line.c_str(), nullptr, &report);
            if (line.back() != '\n' || !report.ends_open) break;
            write_out("   ");
            flush_out();
            if (!read_line(more)) break;
            line += more;
        }
        evaluate_console_block(body);
    }
}

namespace {

// True when the options before the script (or all, without one) hold
// --no-banner; `others` receives how many arguments are not --no-banner.
bool asks_no_banner(int argc, char** argv, int* others) {
    bool found = false;
    *others = argc - 1;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-' || std::strcmp(a, "-s") == 0) break;  // the script comes next
        if (std::strcmp(a, "--do") == 0) {
            i++;  // its code is no option
        } else if (std::strcmp(a, "--no-banner") == 0) {
            found = true;
            (*others)--;
        }
    }
    return found;
}

// Start-up, then what the command line asks for; returns the exit code.
int run_command_line(int argc, char** argv) {
    start_up();
    int others = 0;
    if (!asks_no_banner(argc, argv, &others)) {
        write_out(std::string("ZORVA 2 clone -- ") + kVersion + " (" + kBuildTag + ")\n");
        flush_out();
    }
    if (others == 0) {
        run_console();
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-') return run_script(a, argv + i + 1, argc - i - 1);
        if (std::strcmp(a, "-s") == 0) {
            if (i + 1 < argc) return run_script(argv[i + 1], argv + i + 2, argc - i - 2);
        } else if (std::strcmp(a, "--do") == 0) {
            if (i + 1 < argc) return run_line(argv[i + 1]);
        } else if (std::strcmp(a, "-v") == 0 || std::strcmp(a, "--version") == 0) {
            write_out(std::string("ZORVA/View ") + kVersion + " (" + kBuildTag + ")\n");
            return 0;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            write_out(
                "Usage: zorva-view [options] [script]\n"
                "  -s file   run script\n  -q        quiet\n  --do code run code\n");
            return 0;
        }
    }
    return 0;
}

}  // namespace

// The one place the program ends: errors no catcher took, quit and halt
// all unwind to here, so what is open is closed on every way out.
int run_program(int argc, char** argv) {
    int status;
    try {
        status = run_command_line(argc, argv);
    } catch (const UncaughtError&) {
        print_script_error();
        status = 1;
    } catch (const QuitSignal& quit) {
        status = quit.status;
    }
    finish_program();
    return status;
}

}  // namespace zorva::boot
