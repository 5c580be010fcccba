// Datatype natives: type? and the type predicates (integer?, series?,
// any-word? ...), each a test of the datatype number against a set.
#include "natives/types.h"

#include <cstdint>

#include "natives/args.h"
#include "natives/port_hooks.h"
#include "natives/topics.h"
#include "runtime/context.h"

namespace zorva::natives {

PortHooks g_port_hooks = {};

// An object whose __port field holds true.
bool is_port(const Value& v) {
    // The symbol is interned once, on the first call, and reused after that.
    static const Sym port_flag = sym("__port");
    if (v.type != Type::Object || !v.object) return false;
    const Value* flag = find_slot(v.object, port_flag);
    // Only a Logic true counts. A __port field holding 1, a string or false leaves the object an
    // ordinary object.
    return flag && flag->type == Type::Logic && flag->logic;
}

namespace {

// Each Type gets its own bit, which requires every Type's numeric value to stay below 64.
constexpr uint64_t bit(Type t) {
    return uint64_t(1) << int(t);
}
template <typename... Ts>
constexpr uint64_t bits(Ts... ts) {
    // A fold expression ORs one bit per listed type: bits(Integer, Decimal) gives the same mask as
    // number? uses.
    return (bit(ts) | ...);
}

void n_type_of(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    // Port-shaped objects report Port; every other value, other objects included, reports its own
    // type.
    set_datatype(out, is_port(v) ? Type::Port : v.type);
}

// One handler per datatype set: true when the argument's type is in Mask.
template <uint64_t Mask>
void n_is(Value* out, Value* args, int count) {
    // For number?, Mask has the Integer and Decimal bits, so an Integer argument sets a bit in the
    // AND and the result is true, while a String argument gives 0 and false.
    set_logic(out, (Mask & bit(arg(args, count, 0).type)) != 0);
}

void n_is_op(Value* out, Value* args, int count) {
    const Value& v = arg(args, count, 0);
    // Only a Native with infix set answers true. A Function value is never an op here, whatever
    // its flags.
    set_logic(out, v.type == Type::Native && v.func && v.func->infix);
}

void n_is_port(Value* out, Value* args, int count) {
    set_logic(out, is_port(arg(args, count, 0)));
}

using T = Type;
constexpr uint64_t kAnyString = bits(T::String, T::File, T::Url, T::Email, T::Issue, T::Tag);
constexpr uint64_t kAnyWord = bits(T::Word, T::SetWord, T::GetWord, T::LitWord, T::Refinement);
// Paths are not in this set, so series? is false for a path!.
constexpr uint64_t kSeries = kAnyString | bits(T::Binary, T::Block, T::Paren, T::Image);

}  // namespace

// hash? and list? test for Block, and symbol? tests for Word. event? has an empty mask, so it
// always answers false. Because port? uses is_port, one object can answer true to both object? and
// port?.
constexpr NativeRow kTypeRows[] = {
    {"type?", n_type_of},
    {"none?", n_is<bit(T::None)>},
    {"unset?", n_is<bit(T::Unset)>},
    {"logic?", n_is<bit(T::Logic)>},
    {"integer?", n_is<bit(T::Integer)>},
    {"decimal?", n_is<bit(T::Decimal)>},
    {"char?", n_is<bit(T::Char)>},
    {"tuple?", n_is<bit(T::Tuple)>},
    {"pair?", n_is<bit(T::Pair)>},
    {"string?", n_is<bit(T::String)>},
    {"binary?", n_is<bit(T::Binary)>},
    {"block?", n_is<bit(T::Block)>},
    {"word?", n_is<bit(T::Word)>},
    {"set-word?", n_is<bit(T::SetWord)>},
    {"get-word?", n_is<bit(T::GetWord)>},
    {"lit-word?", n_is<bit(T::LitWord)>},
    {"refinement?", n_is<bit(T::Refinement)>},
    {"paren?", n_is<bit(T::Paren)>},
    {"path?", n_is<bit(T::Path)>},
    {"file?", n_is<bit(T::File)>},
    {"url?", n_is<bit(T::Url)>},
    {"email?", n_is<bit(T::Email)>},
    {"issue?", n_is<bit(T::Issue)>},
    {"tag?", n_is<bit(T::Tag)>},
    {"object?", n_is<bit(T::Object)>},
    {"native?", n_is<bit(T::Native)>},
    {"datatype?", n_is<bit(T::Datatype)>},
    {"error?", n_is<bit(T::Error)>},
    {"time?", n_is<bit(T::Time)>},
    {"date?", n_is<bit(T::Date)>},
    {"money?", n_is<bit(T::Money)>},
    {"image?", n_is<bit(T::Image)>},
    {"vector?", n_is<bit(T::Vector)>},
    {"bitset?", n_is<bit(T::Bitset)>},
    {"set-path?", n_is<bit(T::SetPath)>},
    {"get-path?", n_is<bit(T::GetPath)>},
    {"lit-path?", n_is<bit(T::LitPath)>},
    {"number?", n_is<bits(T::Integer, T::Decimal)>},
    {"function?", n_is<bits(T::Function, T::Native)>},
    {"any-function?", n_is<bits(T::Function, T::Native, T::Routine)>},
    {"any-word?", n_is<kAnyWord>},
    {"any-string?", n_is<kAnyString>},
    {"any-block?", n_is<bits(T::Block, T::Paren)>},
    {"any-path?", n_is<bits(T::Path, T::SetPath, T::GetPath, T::LitPath)>},
    {"series?", n_is<kSeries>},
    {"symbol?", n_is<bit(T::Word)>},
    {"hash?", n_is<bit(T::Block)>},
    {"list?", n_is<bit(T::Block)>},
    {"event?", n_is<0>},
    {"op?", n_is_op},
    {"port?", n_is_port},
};

const NativeTable kTypeNatives{"type predicates", kTypeRows};

}  // namespace zorva::natives
