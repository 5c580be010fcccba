// Starting processes: launch (another run of this interpreter) and run (a
// document or program opened by the desktop's default handler). Programs
// are started with an argument vector, never through a shell, and nothing
// waits for them: their ends are reaped by the system (SIGCHLD ignored in
// this process, set back to the default in each child).
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/topics.h"
#include "natives/args.h"
#include "runtime/error.h"
#include "runtime/series.h"
#include "text/molder.h"

extern char** environ;

namespace zorva::io {

using namespace runtime;
using natives::has_refinement;
using natives::NativeRow;
using natives::NativeTable;
using natives::sym;

namespace {

// The text of an argument: string!, file! and url! from the position as
// written (at most 2040 characters), none as empty, anything else formed.
std::string argument_text(const Value& v) {
    std::string text;
    if (v.type == Type::String || v.type == Type::File || v.type == Type::Url)
        text = std::string(v.series->view(v.index));
    else if (v.type != Type::None)
        text = text::form_text(v);
    if (text.size() > 2040) text.resize(2040);
    return text;
}

// This interpreter's executable, or the name it is known by.
std::string own_executable() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string("zorva-view");
}

// Starts a program (searched on PATH when `search`) with its arguments;
// false when it could not be started. Nothing waits for it.
bool spawn(const std::vector<std::string>& args, bool search) {
    static const bool reaping = [] {
        signal(SIGCHLD, SIG_IGN);  // ended children vanish without a wait
        return true;
    }();
    (void)reaping;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int failed = search ? posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                        : posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return failed == 0;
}

// Opens a document or program with the desktop's default handler.
bool open_with_desktop(const std::string& what) {
    return spawn({"xdg-open", what}, true);
}

// The words of a text split at spaces (launch/as-is).
std::vector<std::string> split_at_spaces(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// launch value /reboot /uninstall /quit /secure-cmd /as-is /install /link url:
// starts this interpreter on the script named (-s script), with -i for
// /install or -u for /uninstall; /as-is passes the text's words as separate
// arguments. When it cannot start, the desktop opens the text instead.
// /quit then ends this run.
void n_launch(Value* out, Value* args, int count) {
    static const Sym quit = sym("quit"), as_is = sym("as-is"), install = sym("install"),
                     uninstall = sym("uninstall");
    std::string text = argument_text(args[0]);
    std::string exe = own_executable();
    std::vector<std::string> argv{exe};
    if (has_refinement(args, count, install))
        argv.push_back("-i");
    else if (has_refinement(args, count, uninstall))
        argv.push_back("-u");
    if (!text.empty()) {
        argv.push_back("-s");
        if (has_refinement(args, count, as_is)) {
            for (std::string& word : split_at_spaces(text)) argv.push_back(word);
        } else {
            argv.push_back(text);
        }
    }
    if (!spawn(argv, false)) open_with_desktop(text.empty() ? exe : text);
    set_none(out);
    if (has_refinement(args, count, quit)) throw QuitSignal{0};
}

// run file /as suffix: the desktop opens the file or url; none does nothing.
void n_run(Value* out, Value* args, int) {
    set_none(out);
    if (args[0].type == Type::None) return;
    open_with_desktop(argument_text(args[0]));
}

}  // namespace

constexpr NativeRow kProcessRows[] = {
    {"launch", n_launch, natives::kRunsPrograms | natives::kEndsProcess},
    {"run", n_run, natives::kRunsPrograms},
};

const NativeTable kProcessNatives{"processes", kProcessRows};

}  // namespace zorva::io
