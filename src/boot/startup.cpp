/*
 * Builds the interpreter's starting state, then runs the embedded start-up scripts on it. start_up
 * opens the native tables, binds natives, infix operators, datatype words and constants in the
 * root context, and makes a first system object. It then evaluates the boot script and its
 * sections, fills in system, face and feel, and runs the embedded library scripts and optional
 * modules. Each step depends on names bound by the steps before it. guarded_run and module_run run
 * blocks under an error catcher: the first for the command line and console, the second for
 * modules, whose failure is only reported.
 */
#include "boot/startup.h"

#include <cstdio>
#include <cstdlib>

#include "boot/boot_image.h"
#include "eval/eval.h"
#include "eval/function.h"
#include "eval/near.h"
#include "ffi/topics.h"
#include "io/port_io.h"
#include "io/topics.h"
#include "natives/bitset.h"
#include "natives/eval_hooks.h"
#include "natives/table.h"
#include "natives/topics.h"
#include "runtime/catcher.h"
#include "runtime/context.h"
#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/series.h"
#include "runtime/writer.h"
#include "text/scanner.h"
#include "view/draw_topics.h"
#include "view/topics.h"

namespace zorva::boot {

using namespace runtime;

namespace {

// Loaded by complete_system into system/version, core and build, so these fields hold the first
// value the scanner makes of each text rather than a string.
const char* const kVersionText = "2.7.8.3.1";
const char* const kCoreVersionText = "2.7.8";
const char* const kBuildDateText = "1-Jan-2011/16:39:07-8:00";

// Clears the value first so that no field other than type and func keeps stale content.
Value native_value(FunctionRecord* f) {
    Value v;
    clear(&v);
    v.type = Type::Native;
    v.func = f;
    return v;
}

void set_root(const char* name, const Value& v) {
    set_slot(g.root, intern(name), v);
}

Value* root_value(const char* name) {
    return find_slot(g.root, intern(name));
}

// A fresh native from its table row, stored in the root context.
void register_native(const char* name) {
    // Names with no table row are skipped silently; a found name gets a new record, which replaces
    // whatever the root held under that name.
    int row = natives::find_native_row(name);
    if (row < 0) return;
    int count = 0;
    const natives::NativeEntry* rows = natives::native_table(&count);
    set_root(name, native_value(eval::make_native_record(rows[row].name, rows[row].spec)));
}

// Binds every row of the native table, in table order, each under its own name in the root.
void register_natives() {
    int count = 0;
    const natives::NativeEntry* rows = natives::native_table(&count);
    for (int i = 0; i < count; i++)
        set_root(rows[i].name, native_value(eval::make_native_record(rows[i].name, rows[i].spec)));
}

// Each operator word is bound to a copy of the named native's record, marked infix and renamed, so
// the prefix word keeps its own record; for example "+" becomes an infix copy of add.
void make_operators() {
    static const char* const kOperators[][2] = {{"+", "add"},
                                                {"-", "subtract"},
                                                {"*", "multiply"},
                                                {"/", "divide"},
                                                {"**", "power"},
                                                {"//", "remainder"},
                                                {"=", "equal?"},
                                                {"<>", "not-equal?"},
                                                {"<", "lesser?"},
                                                {">", "greater?"},
                                                {"<=", "lesser-or-equal?"},
                                                {">=", "greater-or-equal?"},
                                                {"and", "and~"},
                                                {"or", "or~"},
                                                {"xor", "xor~"}};
    for (const auto& op : kOperators) {
        Value* source = root_value(op[1]);
        // An operator whose source word is unbound or is not a native is left unbound.
        if (!source || source->type != Type::Native) continue;
        auto* copy = make_record<FunctionRecord>();
        *copy = *source->func;
        // Only the copy changes; the source native stays prefix.
        copy->infix = true;
        copy->name = intern(op[0]);
        set_root(op[0], native_value(copy));
    }
}

// Binds each datatype word to its datatype, then binds `datatypes` to a block of every type from
// the first enum value through Type::Struct, in enum order.
void make_datatype_words() {
    int count = 0;
    const DatatypeWord* words = datatype_words(&count);
    Value v;
    for (int i = 0; i < count; i++) set_root(words[i].name, *set_datatype(&v, words[i].type));
    Value block;
    set_block(&block, 41);
    for (int t = 0; t <= static_cast<int>(Type::Struct); t++)
        series_append_cell(block.series, *set_datatype(&v, static_cast<Type>(t)));
    set_root("datatypes", block);
}

// A bitset of the (ASCII) characters of a text.
Value bitset_of(const char* chars) {
    Value bits, text;
    natives::bitset_new(&bits);
    natives::bitset_add_text(bits, *set_string(&text, chars));
    return bits;
}

// Binds the logic, none, character and string constants and the character-class bitsets.
void make_constants() {
    Value v;
    set_root("true", *set_logic(&v, true));
    set_root("false", *set_logic(&v, false));
    set_root("none", *set_none(&v));
    set_root("newline", *set_char(&v, '\n'));
    set_root("tab", *set_char(&v, '\t'));
    set_root("crlf", *set_string(&v, "\r\n"));
    set_root("space", *set_char(&v, ' '));
    const char* upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char* lower = "abcdefghijklmnopqrstuvwxyz";
    std::string letters = std::string(upper) + lower;
    set_root("digit", bitset_of("0123456789"));
    set_root("alpha", bitset_of(letters.c_str()));
    // Holds the same characters as alpha, as a separate bitset.
    set_root("letter", bitset_of(letters.c_str()));
    set_root("upper", bitset_of(upper));
    set_root("lower", bitset_of(lower));
    set_root("hex", bitset_of("0123456789ABCDEFabcdef"));
    set_root("whitespace", bitset_of(" \t\r\n"));
    set_root("punct", bitset_of("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"));
    set_root("crlf-chars", bitset_of("\r\n"));
}

Context* new_object(Context* parent) {
    Context* ctx = context_new(parent);
    Value self;
    set_object(&self, ctx);
    return ctx;
}

// Makes only the fields the boot text can rely on; complete_system later replaces options and sets
// version and product again.
void make_first_system() {
    Context* sys = new_object(nullptr);
    Value v;
    set_tuple4(&v, 2, 7, 8, 255);
    append_slot(sys, intern("version"), v);
    append_slot(sys, intern("product"), *set_word(&v, Type::Word, intern("core")));
    set_tuple4(&v, 0, 3, 1, 255);
    append_slot(sys, intern("platform"), v);
    append_slot(sys, intern("options"), *set_none(&v));
    append_slot(sys, intern("standard"), *set_none(&v));
    set_root("system", *set_object(&v, sys));
}

// The field of an object value, or null.
Value* field(Value* obj, const char* name) {
    // Returns null for a null or non-object value, so calls can nest, as in field(field(sys,
    // "standard"), "script").
    if (!obj || obj->type != Type::Object) return nullptr;
    return find_slot(obj->object, intern(name));
}

// Stores the first value of a loaded text into an object field, when there is one.
void set_loaded(Context* ctx, const char* name, const char* text) {
    // An empty text leaves the field as it was.
    Value block;
    text::load_text(&block, text);
    if (block.series->length > 0) set_slot(ctx, intern(name), block.series->cells[0]);
}

// Runs after the boot sections, so system/standard may by then hold a script prototype; if it does
// not, the header is none. run_script and set_script_args in the command-line code later fill in
// this script object and options/args.
void complete_system() {
    Value* sys = root_value("system");
    if (!sys || sys->type != Type::Object) return;
    Context* ctx = sys->object;
    Value v;
    set_slot(ctx, intern("words"), *set_object(&v, g.root));
    Context* script = new_object(g.root);
    set_text(&v, Type::File, "./");
    append_slot(script, intern("path"), v);
    append_slot(script, intern("args"), *set_block(&v));
    append_slot(script, intern("title"), *set_string(&v, "Untitled"));
    Value* standard_script = field(field(sys, "standard"), "script");
    if (standard_script)
        v = *standard_script;
    else
        set_none(&v);
    append_slot(script, intern("header"), v);
    append_slot(script, intern("parent"), *set_none(&v));
    set_slot(ctx, intern("script"), *set_object(&v, script));
    Context* options = new_object(g.root);
    append_slot(options, intern("boot"), *set_none(&v));
    append_slot(options, intern("home"), *set_string(&v, "./"));
    append_slot(options, intern("args"), *set_block(&v));
    append_slot(options, intern("script"), *set_none(&v));
    append_slot(options, intern("quiet"), *set_logic(&v, false));
    set_slot(ctx, intern("options"), *set_object(&v, options));
    // Replaces the values set by make_first_system.
    set_loaded(ctx, "version", kVersionText);
    set_loaded(ctx, "core", kCoreVersionText);
    set_loaded(ctx, "build", kBuildDateText);
    set_slot(ctx, intern("product"), *set_word(&v, Type::Word, intern("View")));
}

// Copies each of the listed fields found in system/standard into the root; missing fields are
// skipped.
void copy_standard_words() {
    Value* standard = field(root_value("system"), "standard");
    if (!standard || standard->type != Type::Object) return;
    for (const char* name : {"face", "feel", "error", "port", "para", "font", "sound"})
        if (Value* v = find_slot(standard->object, intern(name))) set_root(name, *v);
}

// Runs after copy_standard_words, so the root's face and feel end up as these prototypes. When
// system/standard is an object, its face and feel are replaced by the same objects too.
void make_face_prototypes() {
    Value v;
    Context* feel = context_new(g.root);
    for (const char* name : {"detect", "over", "engage", "redo"})
        append_slot(feel, intern(name), *set_none(&v));
    Value feel_value;
    set_object(&feel_value, feel);
    Context* face = context_new(g.root);
    append_slot(face, intern("pane"), *set_block(&v));
    append_slot(face, intern("feel"), feel_value);
    append_slot(face, intern("offset"), *set_pair(&v, 0, 0));
    append_slot(face, intern("size"), *set_pair(&v, 100, 100));
    append_slot(face, intern("text"), *set_string(&v, ""));
    append_slot(face, intern("color"), *set_tuple4(&v, 0, 0, 0, 255));
    for (const char* name :
         {"image", "draw", "effect", "font", "para", "edge", "data", "rate", "actors"})
        append_slot(face, intern(name), *set_none(&v));
    for (const char* name : {"options", "flags", "state"})
        append_slot(face, intern(name), *set_block(&v));
    for (const char* name : {"parent", "action", "alt-action"})
        append_slot(face, intern(name), *set_none(&v));
    Value face_value;
    set_object(&face_value, face);
    set_root("face", face_value);
    set_root("feel", feel_value);
    Value* standard = field(root_value("system"), "standard");
    if (standard && standard->type == Type::Object) {
        set_slot(standard->object, intern("face"), face_value);
        set_slot(standard->object, intern("feel"), feel_value);
    }
}

// Loads and evaluates an embedded script with no catcher: an error in it
// unwinds to the program entry, which ends the process.
void run_embedded(const char* name) {
    // A script not in the image or the table is skipped without a message.
    Value block, result;
    if (!load_embedded(name, &block)) return;
    eval::eval_block(&result, block.series, block.index, g.current);
    // Resets the status after the script, so a status left by the script does not carry over into
    // later steps.
    g.status = kRunning;
}

// The boot script's result, when it is a block, supplies up to four sections, taken from its
// current index; entries that are not blocks are skipped. Each section is evaluated in order with
// no catcher.
void run_boot_text() {
    Value loaded, result;
    if (!load_embedded("boot", &loaded)) return;
    eval::eval_block(&result, loaded.series, loaded.index, g.current);
    if (result.type != Type::Block) return;
    for (uint32_t k = 0; k < 4 && result.index + k < result.series->length; k++) {
        Value section = result.series->cells[result.index + k];
        if (section.type != Type::Block) continue;
        Value ignored;
        eval::eval_block(&ignored, section.series, section.index, g.current);
        g.status = kRunning;
    }
    // Rebinds these names to fresh natives, replacing whatever the sections bound to them.
    for (const char* name : {"forall", "forskip", "round"}) register_native(name);
    // complete_system, copy_standard_words and make_face_prototypes must run in this order, and
    // before the library scripts that use system, face and feel.
    complete_system();
    copy_standard_words();
    make_face_prototypes();
    for (const char* name : {"mezzanine", "protocols", "graphics", "draw", "view"})
        run_embedded(name);
    // Setting Z2_SKIP_VIEW to any value skips the desktop module and the three natives bound after
    // it.
    if (!std::getenv("Z2_SKIP_VIEW")) {
        // Runs through module_run, so an error in the desktop script is printed and start-up goes
        // on.
        if (Value block; load_embedded("desktop", &block)) module_run("View Desktop", block);
        for (const char* name : {"alert", "unview", "request-file"}) register_native(name);
    }
    // The screen face size is set only if system/view/screen-face exists as an object.
    Value* screen = field(field(root_value("system"), "view"), "screen-face");
    if (screen && screen->type == Type::Object) {
        Value size;
        set_slot(screen->object, intern("size"), *set_pair(&size, 1024, 768));
    }
    // Runs after the library scripts so these natives take the place of any definitions of the
    // same names in them.
    for (const char* name :
         {"round", "forall", "forskip", "exists?", "rename", "delete", "with", "size?", "dir?",
          "make-dir", "clean-path", "split-path", "dirize", "suffix?", "apply"})
        register_native(name);
    // Z2_EXTRA_MODULE names a file that is loaded and run as a module; an empty value is ignored.
    const char* extra = std::getenv("Z2_EXTRA_MODULE");
    if (extra && *extra) {
        Value block;
        text::load_file(&block, extra);
        module_run(extra, block);
    }
}

}  // namespace

// Opens each table into the registry in the order listed, then installs the io, ffi and view
// hooks.
void open_native_tables(natives::NativeRegistry& registry) {
    using namespace natives;
    static const NativeTable* const kTables[] = {
        &kOutputNatives,       &kArithNatives,       &kMathNatives,       &kCompareNatives,
        &kSeriesAccessNatives, &kModifyNatives,      &kCopyNatives,       &kSearchNatives,
        &kSortNatives,         &kStringNatives,      &kJoinNatives,       &kEncodingNatives,
        &kConvertNatives,      &kTypeNatives,        &kControlNatives,    &kLoopNatives,
        &kBlockNatives,        &kErrorNatives,       &kFunctionNatives,   &kMakeNatives,
        &kMakeObjectNatives,   &kWordNatives,        &kLoadNatives,       &kNowNatives,
        &kHelpNatives,         &kSetNatives,         &kBitsetNatives,     &kEnvNatives,
        &kChecksumNatives,     &kParseNatives,       &kCompressNatives,   &io::kFileNatives,
        &io::kNameNatives,     &io::kProcessNatives, &io::kWaitNatives,   &io::kOpenNatives,
        &io::kPortNatives,     &ffi::kFfiNatives,    &view::kDrawNatives, &view::kTextMetricNatives,
        &view::kImageNatives,  &kNotYetBuilt,
    };
    for (const NativeTable* table : kTables) registry.open(*table);
    io::install_hooks(registry);
    ffi::install_hooks(registry);
    view::install_image_hooks(registry);
}

// Steps that bind names must run before steps that look those names up: operators copy natives,
// and the boot text uses all of them and the first system.
void start_up() {
    g.trace_errors = std::getenv("Z2_TRACE") != nullptr;
    g.trace_sets = std::getenv("Z2_SETTRACE") != nullptr;
    // std::atoll gives 0 for text that does not start with a number.
    if (const char* limit = std::getenv("Z2_LOOP_LIMIT")) g.loop_limit = std::atoll(limit);
    g.root = context_new(nullptr, 1024);
    // The root is also the current context, so start-up scripts evaluate and bind there.
    g.current = g.root;
    natives::install_eval_hooks();
    set_near_printer(eval::print_near);
    eval::init_special_rows();
    // The tables are opened before register_natives reads the native table.
    open_native_tables(natives::native_registry());
    register_natives();
    make_operators();
    make_datatype_words();
    make_constants();
    make_first_system();
    // This setting is on only while the boot text and its scripts run.
    eval::set_making_helpers(true);
    run_boot_text();
    eval::set_making_helpers(false);
}

// Returns true with the block's result in out; on a script error or an uncaught throw, prints the
// error, sets out to none and returns false. Other exceptions, such as QuitSignal, pass through to
// run_program.
bool guarded_run(Value* out, const Value& block) {
    Catcher catcher(Catches::Errors);
    try {
        eval::eval_block(out, block.series, block.index, g.current);
        return true;
    } catch (ScriptError&) {
        print_script_error();
    } catch (ThrowSignal&) {
        // A throw with no catcher is reported as a NoCatch error; the previous error is cleared
        // first.
        g.error = RaisedError{};
        record_error(ErrorId::NoCatch);
        print_script_error();
    }
    set_none(out);
    return false;
}

// Unlike guarded_run, prints a one-line stop message on standard error with the error id and any
// arguments, and returns false. A throw signal is not caught here.
bool module_run(const char* name, const Value& block) {
    Catcher catcher(Catches::Errors);
    bool ok = true;
    try {
        Value result;
        eval::eval_block(&result, block.series, block.index, g.current);
    } catch (ScriptError&) {
        const RaisedError& e = g.error;
        flush_out();
        std::fprintf(stderr, "** module %s stopped: %s %s %s\n", name, e.id.c_str(),
                     e.has_arg1 ? e.arg1.c_str() : "", e.has_arg2 ? e.arg2.c_str() : "");
        ok = false;
    }
    // Resets the status whether the module finished or stopped.
    g.status = kRunning;
    return ok;
}

}  // namespace zorva::boot
