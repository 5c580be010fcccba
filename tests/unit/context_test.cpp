// Name interning and context lookup: case rules, newest-slot-wins (also
// through the hash index of large contexts) and the word lookup cache.
#include "runtime/context.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/names.h"
#include "runtime/series.h"

using namespace zorva::runtime;

namespace {
// Wraps set_integer so that slot values can be built inline in append_slot calls.
Value int_value(int64_t i) {
    Value v;
    set_integer(&v, i);
    return v;
}
}  // namespace

TEST(Names, InterningIsExactAndFoldingIgnoresCase) {
    // "foo" and "Foo" intern to different symbols, each keeping its own spelling, yet canon maps
    // both to one symbol.
    Sym lower = intern("foo"), upper = intern("Foo");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(intern("foo"), lower);
    EXPECT_EQ(canon(upper), canon(lower));
    EXPECT_STREQ(spelling(upper), "Foo");
}

TEST(Context, NewestSlotWinsSmallAndLarge) {
    for (int extra : {0, 100}) {  // 100 filler slots switch on the hash index
        Context* ctx = context_new(nullptr);
        for (int i = 0; i < extra; i++)
            append_slot(ctx, intern("filler" + std::to_string(i)), int_value(i));
        // "a" and "A" become two slots whose names fold alike, so looking up "a" must give the
        // later slot's 2, both in the small context and in the indexed one.
        append_slot(ctx, intern("a"), int_value(1));
        append_slot(ctx, intern("A"), int_value(2));
        ASSERT_NE(find_slot(ctx, intern("a")), nullptr);
        EXPECT_EQ(find_slot(ctx, intern("a"))->integer, 2) << "extra " << extra;
        // filler7 is an old slot, so this checks that lookup still reaches slots far from the
        // newest; with extra 0 it must be absent.
        EXPECT_EQ(find_slot(ctx, intern("filler7")) != nullptr, extra > 0);
        // After the drop only the "a" slot holding 1 is left, so a lookup by "A" must no longer
        // see the removed slot, in the index as well.
        context_restore_count(ctx, ctx->count - 1);  // drop the newest
        EXPECT_EQ(find_slot(ctx, intern("A"))->integer, 1) << "extra " << extra;
        set_slot(ctx, intern("a"), int_value(5));
        EXPECT_EQ(find_slot(ctx, intern("a"))->integer, 5);
    }
}

TEST(Context, LookupCacheSeesNewSlotsAndRestoredCounts) {
    Context* root = context_new(nullptr);
    Context* inner = context_new(root);
    append_slot(root, intern("x"), int_value(1));
    Value word;
    // The word is looked up from inner, which has no x of its own, so the first result comes from
    // its parent root.
    set_word(&word, Type::Word, intern("x"));
    EXPECT_EQ(lookup(word, inner)->integer, 1);
    EXPECT_EQ(lookup(word, inner)->integer, 1);  // from the cache
    uint32_t before = inner->count;
    // A slot appended to inner after the cached lookup shadows root's x, so the cache must notice
    // the new slot and give 2.
    append_slot(inner, intern("X"), int_value(2));
    EXPECT_EQ(lookup(word, inner)->integer, 2);
    // Restoring the count removes the shadow, so the lookup falls back to root's 1.
    context_restore_count(inner, before);
    EXPECT_EQ(lookup(word, inner)->integer, 1);
    EXPECT_EQ(chain_lookup(inner, intern("missing")), nullptr);
}

TEST(Context, BindingSkipsLitWordsAndTerminatesOnCycles) {
    Context* ctx = context_new(nullptr);
    append_slot(ctx, intern("a"), int_value(1));
    Series* block = series_new(SeriesKind::Cells, 4);
    Value w;
    for (Type t : {Type::Word, Type::LitWord, Type::GetWord, Type::SetWord})
        series_append_cell(block, *set_word(&w, t, intern("a")));
    Value self;
    series_append_cell(block, *set_series(&self, Type::Block, block));  // contains itself
    // Only the first four cells are words; cell 4 is the block itself, and bind_block must return
    // rather than recurse into it without end.
    bind_block(block, ctx, false);
    int bound = 0;
    // Word, GetWord and SetWord cells end up bound to ctx while the LitWord at index 1 stays
    // unbound, giving 3.
    for (uint32_t i = 0; i < 4; i++) bound += block->cells[i].word.binding == ctx;
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(block->cells[1].word.binding, nullptr);
}
