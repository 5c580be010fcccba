// The three places a native is declared agree: its row (name and short
// spec), its handler in exactly one topic table (or the not-yet-built list),
// and its declaration in the embedded scripts, which must lay out the same
// argument cells as the short spec the handler is first called with.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "boot/embedded.h"
#include "boot/startup.h"
#include "eval/function.h"
#include "natives/registry.h"
#include "natives/table.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scanner.h"

using namespace zorva;
using namespace zorva::natives;
using namespace zorva::runtime;

namespace {

// The cells a spec lays out: one mark per formal argument (its kind), then
// per refinement its name (the flag cell) and one mark per argument.
std::string cell_layout(const FunctionRecord* f) {
    auto kind = [](const Param& p) {
        return p.kind == ParamKind::Literal ? "'" : p.kind == ParamKind::AsIs ? ":" : "a";
    };
    std::string s;
    for (int i = 0; i < f->arg_count; i++) s += kind(f->args[i]);
    for (int r = 0; r < f->ref_count; r++) {
        s += std::string(" /") + spelling(f->refs[r].sym) + " ";
        for (int k = 0; k < f->refs[r].arg_count; k++)
            s += kind(f->ref_args[f->refs[r].first_arg + k]);
    }
    return s;
}

std::string layout_of_text(const char* spec_text) {
    Value spec;
    text::load_text(&spec, spec_text);
    return cell_layout(eval::make_declared_native(spec));
}

struct Declaration {
    std::string script;
    std::string name;
    Value spec;
};

// Every `name: native [spec]` and `name: action [spec]` of a loaded block,
// at any depth.
void find_declarations(const Value& block, const std::string& script,
                       std::vector<Declaration>* found) {
    Series* s = block.series;
    for (uint32_t i = block.index; i < s->length; i++) {
        const Value& v = s->cells[i];
        if (is_any_block(v.type)) {
            find_declarations(v, script, found);
            continue;
        }
        if (v.type != Type::SetWord || i + 2 >= s->length) continue;
        const Value& maker = s->cells[i + 1];
        const Value& spec = s->cells[i + 2];
        if (maker.type != Type::Word || spec.type != Type::Block) continue;
        std::string_view how = spelling_view(word_sym(maker));
        if (how == "native" || how == "action")
            found->push_back({script, std::string(spelling_view(word_sym(v))), spec});
    }
}

std::vector<Declaration> embedded_declarations() {
    std::vector<Declaration> found;
    for (int i = 0; i < boot::kEmbeddedScriptCount; i++) {
        Value block;
        text::load_text(&block, boot::kEmbeddedScripts[i].text);
        find_declarations(block, boot::kEmbeddedScripts[i].name, &found);
    }
    return found;
}

// The row a declaration names: designed first, then internal.
int row_of(const std::string& name) {
    int row = find_native_row(name);
    return row >= 0 ? row : find_internal_row(name);
}

}  // namespace

TEST(NativeRows, EveryRowHasOneHandlerOrIsNotYetBuilt) {
    NativeRegistry registry;
    boot::open_native_tables(registry);
    // names that are no row, and rows given twice (two topics, or a topic
    // and the not-yet-built list)
    for (const std::string& problem : registry.problems()) ADD_FAILURE() << problem;
    for (int row = 0; row < native_row_count(); row++) {
        const char* name = native_row(row)->name;
        int first = row_of(name);
        if (first != row) continue;  // the second bitset? row shares the first
        const NativeTable* table = registry.table_of(row);
        if (!table) {
            ADD_FAILURE() << name << ": no handler, and not in the not-yet-built list";
        } else if (table == &kNotYetBuilt) {
            EXPECT_LT(row, native_row_count() - int(internal_natives().size()))
                << name << ": internal natives are built with their row";
        } else {
            EXPECT_NE(registry.handler(row), nullptr)
                << name << ": a topic row without a handler (unbuilt rows are listed apart)";
        }
    }
}

TEST(NativeRows, SealedHostsDenyWhatReachesOutside) {
    NativeRegistry registry;
    boot::open_native_tables(registry);
    std::set<std::string> denied;
    for (const char* name : registry.names_with_flags(kAllNativeFlags)) denied.insert(name);
    // one or two natives per reason; each must stay denied once it is built
    for (const char* name :
         {"quit", "halt", "read", "write", "save", "delete", "exists?", "open", "read-io", "wait",
          "view", "launch", "run", "browse", "set-env", "secure", "connected?", "input?"})
        EXPECT_TRUE(denied.count(name)) << name;
    for (const char* name : {"print", "load", "mold", "parse", "do", "get-env", "now", "help"})
        EXPECT_FALSE(denied.count(name)) << name;
}

TEST(NativeRows, ScriptDeclarationsLayOutTheRowsCells) {
    std::vector<Declaration> declarations = embedded_declarations();
    ASSERT_GT(declarations.size(), 100u);
    for (const Declaration& d : declarations) {
        int row = row_of(d.name);
        if (row < 0) {
            ADD_FAILURE() << d.script << ": " << d.name << " is declared but is no native row";
            continue;
        }
        std::string declared = cell_layout(eval::make_declared_native(d.spec));
        EXPECT_EQ(declared, layout_of_text(native_row(row)->spec))
            << d.script << ": " << d.name << " declared with other cells than its row ("
            << native_row(row)->spec << ")";
    }
}

// Internal natives are reached by the start-up scripts alone: no word of the
// root context holds one, and once start-up is over their names are no rows.
TEST(NativeRows, InternalNativesStayOutOfTheRootContext) {
    static bool booted = false;
    if (!booted) boot::start_up();
    booted = true;
    int designed = 0;
    native_table(&designed);
    for (uint32_t i = 0; i < g.root->count; i++) {
        const Value& v = g.root->values[i];
        if (v.type == Type::Native) {
            EXPECT_LT(v.func->native_index, designed) << spelling(g.root->names[i]);
        }
    }
    for (const NativeEntry& e : internal_natives()) {
        EXPECT_LT(find_native_row(e.name), 0) << e.name << " is also a designed row";
        FunctionRecord f{};
        eval::assign_native_row(&f, intern(e.name));
        EXPECT_EQ(f.native_index, -1) << e.name;
        EXPECT_EQ(f.handler, nullptr) << e.name;
    }
}
