// Contexts: ordered tables of (name, value) slots with a parent link.
//
// The root context, every object and every function frame is a Context.
// Lookup ignores letter case and takes the newest slot first; slots are
// only ever appended (a function call may put the count back afterwards).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/globals.h"
#include "runtime/names.h"
#include "runtime/value.h"

namespace zorva::runtime {

struct SlotIndex;

struct Context {
    uint32_t id;        // unique, for lookup caches
    uint32_t count;     // slots in use
    uint32_t capacity;  // slots allocated
    bool observed;      // some cached lookup walked through this context
    Sym* names;         // exact spellings
    Sym* folded;        // case-folded spellings, compared on lookup
    Value* values;
    Context* parent;
    SlotIndex* index;   // hash of folded name -> newest slot, for large contexts
    Context* caller;    // frames of start-up helpers: the context they were called from
    bool helper_frame;  // frame of a start-up helper function
};

/// A new empty context (capacity 16 unless larger is asked).
Context* context_new(Context* parent, uint32_t capacity = 16);
/// Index of the newest slot named `sym` (any case) in this context only, or -1.
int64_t find_slot_index(const Context* ctx, Sym sym);
/// The cell of the newest slot named `sym` in this context only, or null.
inline Value* find_slot(const Context* ctx, Sym sym) {
    if (!ctx) return nullptr;
    int64_t i = find_slot_index(ctx, sym);
    return i < 0 ? nullptr : ctx->values + i;
}
/// Appends a slot; returns its index.
uint32_t append_slot(Context* ctx, Sym sym, const Value& v);
/// Overwrites the newest slot of that name, or appends one; returns the cell.
Value* set_slot(Context* ctx, Sym sym, const Value& v);
/// Find slot in ctx, then its parents; null when the chain ends.
Value* chain_lookup(const Context* start, Sym sym);
/// Puts the slot count back (slots appended since then disappear).
void context_restore_count(Context* ctx, uint32_t count);

/// Looks a word up from `start` up the parent chain, using and refreshing
/// the word cell's cache. Null when not found.
Value* lookup_slow(Value& word, Context* start);
/// The slot a word's cache holds for a lookup from `start`, while that cache
/// is valid; null otherwise (not an answer: lookup then finds out).
inline Value* cached_slot(const Value& word, const Context* start) {
    // the start context's id and the epoch, compared as one 64-bit word
    static_assert(offsetof(decltype(word.word), cache_epoch) ==
                  offsetof(decltype(word.word), cache_ctx) + sizeof(uint32_t));
    uint64_t cached;
    std::memcpy(&cached, &word.word.cache_ctx, sizeof cached);
    return cached == (uint64_t(start->id) | g.contexts.lookup_epoch) ? word.word.cache_slot
                                                                     : nullptr;
}
inline Value* lookup(Value& word, Context* start) {
    if (Value* slot = cached_slot(word, start)) return slot;
    return lookup_slow(word, start);
}

/// The slot of a word's spelling in ctx itself (never its parents), through
/// the word cell's lookup cache; null when ctx has no such slot.
inline Value* find_field(Value& word, Context* ctx) {
    Value* v = lookup(word, ctx);
    return v && v >= ctx->values && v < ctx->values + ctx->count ? v : nullptr;
}

/// Binds the words of a block (recursively) to ctx: with force every
/// word!, set-word! and get-word! is bound; otherwise only those whose
/// spelling has a slot in ctx.
void bind_block(Series* block, Context* ctx, bool force);
/// Binds an object body: words named by ctx's slots or by the body's
/// top-level set-words are bound to ctx; missing set-words get none! slots.
void bind_object_body(Series* block, uint32_t from, Context* ctx);

}  // namespace zorva::runtime
