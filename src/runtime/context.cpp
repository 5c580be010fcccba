/*
 * Keeps each context's slots as parallel arrays of exact names, case-folded names and values. A
 * name is found by a backwards scan or, from 24 slots on, through a hash index. Word cells cache a
 * found slot with the start context's id and the top half of a global epoch. Changing a context
 * that a cached lookup walked through bumps that epoch, which invalidates every cache. Binding
 * walks a block tree once per block, pointing matching words at a context.
 */
#include "runtime/context.h"

#include <cstring>

#include "runtime/globals.h"
#include "runtime/memory.h"
#include "runtime/series.h"

namespace zorva::runtime {

namespace {

// Contexts with at least this many slots keep a hash index.
constexpr uint32_t kIndexThreshold = 24;
// index_new sets every key byte to 0xFF, so each key starts free.
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

}  // namespace

// Open-addressing table from folded name to the newest slot with that name.
struct SlotIndex {
    uint32_t mask;
    uint32_t used;
    uint32_t* keys;   // folded symbols, kEmpty when free
    uint32_t* slots;  // slot index for each key
};

namespace {

SlotIndex* index_new(uint32_t want) {
    // Doubling from 64 until at least twice `want` keeps the table at most half full, because
    // rebuilds pass the capacity: want 24 gives 64, want 40 gives 128. Probes therefore always
    // meet a free key.
    uint32_t cap = 64;
    while (cap < want * 2) cap *= 2;
    auto* ix = make_record<SlotIndex>();
    ix->mask = cap - 1;
    ix->used = 0;
    ix->keys = static_cast<uint32_t*>(alloc_bytes(cap * sizeof(uint32_t)));
    ix->slots = static_cast<uint32_t*>(alloc_bytes(cap * sizeof(uint32_t)));
    std::memset(ix->keys, 0xFF, cap * sizeof(uint32_t));
    return ix;
}

inline uint32_t hash_sym(uint32_t s) {
    return s * 2654435761u;
}

void index_put(SlotIndex* ix, uint32_t key, uint32_t slot) {
    uint32_t i = hash_sym(key) & ix->mask;
    while (ix->keys[i] != kEmpty && ix->keys[i] != key) i = (i + 1) & ix->mask;
    // A name already present only changes its slot, so the index answers with the newest one.
    if (ix->keys[i] == kEmpty) {
        ix->keys[i] = key;
        ix->used++;
    }
    ix->slots[i] = slot;
}

void index_rebuild(Context* ctx) {
    SlotIndex* ix = index_new(ctx->capacity);
    // Inserting in slot order lets later slots of a name overwrite earlier ones.
    for (uint32_t i = 0; i < ctx->count; i++) index_put(ix, ctx->folded[i], i);
    ctx->index = ix;
}

void mark_changed(Context* ctx) {
    // Adding 1 << 32 changes the epoch half that each cache stores, so every cached slot misses
    // once. Contexts that no cached lookup walked through skip this.
    if (ctx->observed) {
        g.contexts.lookup_epoch += uint64_t(1) << 32;
        ctx->observed = false;
    }
}

}  // namespace

Context* context_new(Context* parent, uint32_t capacity) {
    if (capacity < 16) capacity = 16;
    auto* ctx = make_record<Context>();
    ctx->id = g.contexts.next_id++;
    ctx->capacity = capacity;
    ctx->names = static_cast<Sym*>(alloc_bytes(capacity * sizeof(Sym)));
    ctx->folded = static_cast<Sym*>(alloc_bytes(capacity * sizeof(Sym)));
    ctx->values = static_cast<Value*>(alloc_scanned(capacity * sizeof(Value)));
    ctx->parent = parent;
    return ctx;
}

int64_t find_slot_index(const Context* ctx, Sym sym) {
    Sym f = canon(sym);
    if (ctx->index) {
        const SlotIndex* ix = ctx->index;
        uint32_t i = hash_sym(f) & ix->mask;
        while (ix->keys[i] != kEmpty) {
            if (ix->keys[i] == f) return ix->slots[i];
            i = (i + 1) & ix->mask;
        }
        return -1;
    }
    // Scanning from the end finds the newest slot of a repeated name.
    for (int64_t i = int64_t(ctx->count) - 1; i >= 0; i--)
        if (ctx->folded[i] == f) return i;
    return -1;
}

uint32_t append_slot(Context* ctx, Sym sym, const Value& v) {
    // Marked first: a new slot can shadow a name cached further up the chain, and growth moves the
    // value array that cached slot pointers point into.
    mark_changed(ctx);
    if (ctx->count == ctx->capacity) {
        uint32_t cap = ctx->capacity * 2;
        auto* names = static_cast<Sym*>(alloc_bytes(cap * sizeof(Sym)));
        auto* folded = static_cast<Sym*>(alloc_bytes(cap * sizeof(Sym)));
        auto* values = static_cast<Value*>(alloc_scanned(cap * sizeof(Value)));
        std::memcpy(names, ctx->names, ctx->count * sizeof(Sym));
        std::memcpy(folded, ctx->folded, ctx->count * sizeof(Sym));
        std::memcpy(static_cast<void*>(values), ctx->values, ctx->count * sizeof(Value));
        ctx->names = names;
        ctx->folded = folded;
        ctx->values = values;
        ctx->capacity = cap;
        if (ctx->index) index_rebuild(ctx);
    }
    uint32_t i = ctx->count++;
    ctx->names[i] = sym;
    ctx->folded[i] = canon(sym);
    ctx->values[i] = v;
    if (ctx->index)
        index_put(ctx->index, ctx->folded[i], i);
    else if (ctx->count >= kIndexThreshold)
        index_rebuild(ctx);
    return i;
}

Value* set_slot(Context* ctx, Sym sym, const Value& v) {
    int64_t i = find_slot_index(ctx, sym);
    if (i < 0) i = append_slot(ctx, sym, v);
    ctx->values[i] = v;
    return ctx->values + i;
}

Value* chain_lookup(const Context* start, Sym sym) {
    for (const Context* c = start; c; c = c->parent)
        if (Value* v = find_slot(c, sym)) return v;
    return nullptr;
}

void context_restore_count(Context* ctx, uint32_t count) {
    if (count >= ctx->count) return;
    mark_changed(ctx);
    std::memset(static_cast<void*>(ctx->values + count), 0, (ctx->count - count) * sizeof(Value));
    ctx->count = count;
    // Open-addressing entries cannot be removed without breaking probe chains or hiding older
    // same-name slots. So the index is dropped, and rebuilt only at 24 slots or more.
    if (ctx->index) {
        ctx->index = nullptr;
        if (count >= kIndexThreshold) index_rebuild(ctx);
    }
}

[[gnu::noinline]] Value* lookup_slow(Value& word, Context* start) {
    Sym sym = word.index;
    for (Context* c = start; c; c = c->parent) {
        // Each context walked is marked, so a slot added to any of them later invalidates this
        // cache.
        c->observed = true;
        if (Value* v = find_slot(c, sym)) {
            // The cache is keyed by the start context, so the same word looked up from another
            // start walks again; a failed lookup caches nothing.
            word.word.cache_ctx = start->id;
            word.word.cache_epoch = uint32_t(g.contexts.lookup_epoch >> 32);
            word.word.cache_slot = v;
            return v;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- binding

namespace {

// Walks nested blocks depth first, entering each block once: binding it
// again would change nothing, and blocks may contain themselves.
template <typename Match>
void bind_walk(Series* block, uint32_t from, Context* ctx, const Match& match, SeriesSet& seen) {
    if (!seen.insert(block)) return;
    check_stack();
    series_changed(block);
    for (uint32_t i = from; i < block->length; i++) {
        Value& v = block->cells[i];
        if (v.type == Type::Word || v.type == Type::SetWord || v.type == Type::GetWord) {
            if (match(v)) {
                v.word.binding = ctx;
                // The cache belongs to the old binding.
                v.word.cache_ctx = 0;
            }
        } else if (is_block_like(v.type)) {
            bind_walk(v.series, 0, ctx, match, seen);
        }
    }
}

}  // namespace

void bind_block(Series* block, Context* ctx, bool force) {
    SeriesSet seen;
    bind_walk(
        block, 0, ctx, [&](const Value& w) { return force || find_slot_index(ctx, w.index) >= 0; },
        seen);
}

void bind_object_body(Series* block, uint32_t from, Context* ctx) {
    // The first 512 top-level set-words bind words of their spelling; they
    // get their slots before the walk, so that finding a slot answers for
    // them too. Later set-words get theirs after it, binding nothing.
    Value none;
    set_none(&none);
    uint32_t i = from, collected = 0;
    for (; i < block->length && collected < 512; i++) {
        const Value& v = block->cells[i];
        if (v.type != Type::SetWord) continue;
        collected++;
        if (find_slot_index(ctx, v.index) < 0) append_slot(ctx, v.index, none);
    }
    uint32_t rest = i;
    SeriesSet seen;
    bind_walk(
        block, from, ctx,
        [&](const Value& w) { return w.word.binding == ctx || find_slot_index(ctx, w.index) >= 0; },
        seen);
    // Set-words after the 512th get slots only now: with 600 set-words, words spelled like the
    // 513th to 600th bind only if ctx already had such a slot.
    for (i = rest; i < block->length; i++) {
        const Value& v = block->cells[i];
        if (v.type == Type::SetWord && find_slot_index(ctx, v.index) < 0)
            append_slot(ctx, v.index, none);
    }
}

}  // namespace zorva::runtime
