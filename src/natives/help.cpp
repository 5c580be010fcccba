// help, and the natives kept as placeholders: they take their declared
// arguments and hand back the first one or none!, with no other effect.
#include <cstdio>
#include <string>

#include "natives/args.h"
#include "natives/topics.h"
#include "runtime/context.h"
#include "text/molder.h"

namespace zorva::natives {

namespace {

void write_out(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

// The usage lines of a native: its name, formal arguments, then each
// refinement with its arguments, as the function record lists them.
std::string native_usage(const char* name, const FunctionRecord* f) {
    std::string s = "USAGE:\n\t";
    s += name;
    for (int i = 0; i < f->arg_count; i++) s += std::string(" ") + spelling(f->args[i].sym);
    for (int r = 0; r < f->ref_count; r++) {
        const Refinement& ref = f->refs[r];
        s += std::string(" /") + spelling(ref.sym);
        for (int k = 0; k < ref.arg_count; k++)
            s += std::string(" ") + spelling(f->ref_args[ref.first_arg + k].sym);
    }
    s += "\nDESCRIPTION:\n\t";
    s += name;
    s += " is a native value.\n";
    return s;
}

// Describes the word written after help; with nothing after it, prints the
// short guide. Other values are shown molded.
void n_help(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    std::string s;
    if (v.type == Type::None || v.type == Type::Unset) {
        s = "ZORVA 2 clone -- help\n"
            "  help word        show information about a word\n"
            "  help             this message\n"
            "  Type  help print  to try it.\n";
    } else if (v.type == Type::Word) {
        const char* name = spelling(word_sym(v));
        const Value* slot = chain_lookup(g.current, word_sym(v));
        if (!slot) {
            s = std::string(name) + ": undefined\n";
        } else if (slot->type == Type::Native) {
            s = native_usage(name, slot->func);
        } else if (slot->type == Type::Function) {
            s = std::string(name) + " is a function value.\n";
        } else {
            s = std::string(name) + " is a " + type_name(slot->type) +
                " value: " + text::mold_text(*slot) + "\n";
        }
    } else {
        s = text::mold_text(v) + "\n";
    }
    write_out(s);
    set_none(out);
}

void n_first_arg(Value* out, Value* args, int count) {
    *out = arg(args, count, 0);
}
void n_none(Value* out, Value*, int) {
    set_none(out);
}

}  // namespace

constexpr NativeRow kHelpRows[] = {
    {"help", n_help},
    {"hide", n_first_arg},
    {"entab", n_first_arg},
    {"detab", n_first_arg},
    {"path", n_first_arg},
    {"secure", n_first_arg, kWholeProcess},
    {"protect", n_first_arg},
    {"unprotect", n_first_arg},
    {"encloak", n_first_arg},
    {"decloak", n_first_arg},
    {"update", n_none, kTouchesFiles | kNetwork},
    {"access-os", n_none, kWholeProcess},
    {"browse", n_none, kRunsPrograms | kNetwork},
    {"set-browser-path", n_none, kWholeProcess},
    {"do-browser", n_none, kRunsPrograms},
    {"create-link", n_none, kTouchesFiles},
    {"stats", n_none},
    {"recycle", n_none, kWholeProcess},
};

const NativeTable kHelpNatives{"help and placeholders", kHelpRows};

}  // namespace zorva::natives
