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
#include "text/molder.h"
#include "text/scanner.h"

namespace zorva::boot {

using namespace runtime;

namespace {

const char* const kBuildTag = "demo26-2026-11-14";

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
    bool absolute = !dir.empty() && (dir[0] == '/' || dir[0] == '\\' ||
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
        dir = "/" + std::string(1, dir[0]) + (dir.size() > 2 && dir[2] == '/' ? dir.substr(2) : "/" + dir.substr(2));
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

int run_script(const char* name) {
    Value header, body;
    set_none(&header);
    text::load_file(&body, name, &header);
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
    text::load_text(&body, code);
    return guarded_run(&result, body) ? 0 : 1;
}

}  // namespace

void run_console() {
    std::string line;
    for (;;) {
        std::fputs(">> ", stdout);
        std::fflush(stdout);
        line.clear();
        int c;
        while ((c = std::fgetc(stdin)) != EOF) {
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        if (line.empty()) return;
        if (line[0] == '\n' || line[0] == '\0') continue;
        Value body, result;
        text::load_text(&body, line.c_str());
        guarded_run(&result, body);
        g.status = kRunning;
        if (result.type == Type::None || result.type == Type::Unset) continue;
        std::string text = text::mold_text(result);
        std::fputs("== ", stdout);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
}

namespace {

// Start-up, then what the command line asks for; returns the exit code.
int run_command_line(int argc, char** argv) {
    start_up();
    std::printf("ZORVA 2 clone -- %s (%s)\n", "2.7.8.3.1", kBuildTag);
    std::fflush(stdout);
    if (argc <= 1) {
        run_console();
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (a[0] != '-') return run_script(a);
        if (std::strcmp(a, "-s") == 0) {
            if (i + 1 < argc) return run_script(argv[i + 1]);
        } else if (std::strcmp(a, "--do") == 0) {
            if (i + 1 < argc) return run_line(argv[i + 1]);
        } else if (std::strcmp(a, "-v") == 0 || std::strcmp(a, "--version") == 0) {
            std::printf("ZORVA/View 2.7.8.3.1 (%s)\n", kBuildTag);
            return 0;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            std::printf("Usage: zorva-view [options] [script]\n"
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
