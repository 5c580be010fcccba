#include "eval/eval.h"

#include "runtime/error.h"

namespace zorva::eval {

uint32_t eval_one(Value*, Series*, uint32_t) { runtime::raise("native-not-implemented", "eval"); }
uint32_t eval_infix(Value*, Series*, uint32_t) { runtime::raise("native-not-implemented", "eval"); }
void eval_block(Value*, Series*, uint32_t, Context*) { runtime::raise("native-not-implemented", "eval"); }
void do_value(Value*, const Value&) { runtime::raise("native-not-implemented", "eval"); }
void call_function(Value*, FunctionRecord*, Value*, int) { runtime::raise("native-not-implemented", "eval"); }
uint32_t gather_and_call(Value*, const Value&, Series*, uint32_t) { runtime::raise("native-not-implemented", "eval"); }
void reduce_block(Value*, Series*, uint32_t) { runtime::raise("native-not-implemented", "eval"); }

}  // namespace zorva::eval
