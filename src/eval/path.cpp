/*
 * Evaluates, reads and writes paths by walking their segment block from a head value through one
 * selector per segment. eval_path takes the head from path_head, applies select_segment per
 * segment and raises on anything that cannot apply; a function found at the head or in an object
 * field is called through gather_and_call on the block at i, after the word segments that follow
 * it are stored in g.path_refs as its refinements. get_path walks the same way but is lenient,
 * giving none! or keeping the current value instead of raising, and never calls. set_path walks
 * every segment but the last, keeping a pointer to the real cell where the selector returns one
 * (object fields, block elements) and a copy in temp otherwise, then assign writes the value into
 * that container under the last segment. eval_path and set_path both try object_field on the whole
 * segment block before walking.
 */
#include "eval/path.h"

#include <cstdio>
#include <string>

#include "eval/eval.h"
#include "eval/native_hooks.h"
#include "runtime/context.h"
#include "runtime/date.h"
#include "runtime/error.h"
#include "runtime/foreign_hooks.h"
#include "runtime/globals.h"
#include "runtime/image.h"
#include "runtime/number.h"
#include "runtime/series.h"
#include "text/molder.h"

namespace zorva::eval {

using namespace runtime;

namespace {

// At most this many word segments become refinements; any later ones are not stored in
// g.path_refs.
constexpr int kMaxPathRefinements = 32;

// A segment as a selector: get-words give the value they name (staying
// get-words when undefined), lit-words become words, the rest is unchanged.
Value reduce_segment(const Value& seg) {
    Value v = seg;
    if (seg.type == Type::GetWord) {
        Value w = seg;
        if (Value* slot = lookup(w, lookup_start(w))) v = *slot;
    } else if (seg.type == Type::LitWord) {
        v.type = Type::Word;
    }
    return v;
}

// The name path errors report: the spelling for any word kind, else the text "path".
const char* segment_name(const Value& seg) {
    return is_any_word(seg.type) ? spelling(seg.index) : "path";
}

[[noreturn]] void invalid_path(const Value& seg) {
    raise(ErrorId::InvalidPath, segment_name(seg));
}

// Collects the word segments after index `from` as the refinements of the next call.
void collect_refinements(Series* segs, uint32_t from) {
    // The count is reset first, so a path with no words after `from` leaves no refinements from an
    // earlier path; segments that are not words are skipped without ending the scan.
    g.path_ref_count = 0;
    for (uint32_t k = from; k < segs->length && g.path_ref_count < kMaxPathRefinements; k++)
        if (segs->cells[k].type == Type::Word)
            g.path_refs[g.path_ref_count++] = segs->cells[k].index;
}

// The head cell of a path: the slot a word names (null when missing).
Value* head_slot(Value& head) {
    return lookup(head, lookup_start(head));
}

// Evaluates the head segment into `out`; `missing_raises` decides whether
// an undefined word raises or gives none!.
void path_head(Value* out, Series* segs, bool missing_raises) {
    Value& head = segs->cells[0];
    switch (head.type) {
        // A plain word raises or gives none! as missing_raises says, but a get-word below raises
        // whenever it is undefined.
        case Type::Word: {
            Value* slot = head_slot(head);
            if (slot)
                *out = *slot;
            else if (missing_raises)
                raise(ErrorId::NotDefined, spelling(head.index));
            else
                set_none(out);
            return;
        }
        case Type::GetWord: {
            Value* slot = head_slot(head);
            if (!slot) raise(ErrorId::NotDefined, spelling(head.index));
            *out = *slot;
            return;
        }
        // A lit-word head stands for itself as a word.
        case Type::LitWord:
            *out = head;
            out->type = Type::Word;
            return;
        // A paren head runs its block from the paren's own index in g.current, and the block's
        // result becomes the head value.
        case Type::Paren: {
            Value paren = head;
            eval_block(out, paren.series, paren.index, g.current);
            return;
        }
        // Every other kind of head stands for itself.
        default: *out = head;
    }
}

// Index of the first element from the block's position equal to the word, or -1.
int64_t find_word_in_block(const Value& block, const Value& word) {
    // The search starts at the block's position, so elements before it are never matched, and the
    // index returned counts from the start of the series.
    Series* s = block.series;
    for (uint32_t k = block.index; k < s->length; k++)
        if (g_native_hooks.equal_values(s->cells[k], word)) return k;
    return -1;
}

// The text a segment adds to a file or url.
std::string segment_text(const Value& seg) {
    // Integers give their decimal digits (12 gives "12"), strings and files their text from their
    // index, words their spelling; any other kind raises invalid-path.
    switch (seg.type) {
        case Type::Integer: return std::to_string(seg.integer);
        case Type::String:
        case Type::File: return std::string(seg.series->view(seg.index));
        case Type::Word:
        case Type::LitWord: return std::string(spelling_view(seg.index));
        default: raise(ErrorId::InvalidPath, "path");
    }
}

void select_date(Value* out, const Value& d, const Value& seg) {
    if (seg.type != Type::Word) raise(ErrorId::InvalidPath, "path");
    // Parts are chosen by the canonical form of the word's spelling, and the day count is
    // converted to year, month and day once for the parts that need them.
    std::string_view name = spelling_view(canon(seg.index));
    CivilDate c = civil_from_days(d.date.day);
    if (name == "year") {
        set_integer(out, c.year);
    } else if (name == "month") {
        set_integer(out, c.month);
    } else if (name == "day") {
        set_integer(out, c.day);
    } else if (name == "date") {
        *out = d;
        out->date.seconds = 0;
        out->date.nanos = 0;
        out->date.zone = 0;
        out->aux = 0;
    } else if (name == "time") {
        // A zero aux marks a date without a time, which reads as none!.
        if (!d.aux)
            set_none(out);
        else
            set_time(out, d.date.seconds, d.date.nanos);
    } else if (name == "weekday") {
        // Weekday runs 1 to 7: day 0 gives (0+3)%7+1 = 4; for day -5, C++'s % gives -2, lifted to
        // 5, so the result is 6.
        int64_t w = (d.date.day + 3) % 7;
        if (w < 0) w += 7;
        set_integer(out, w + 1);
    } else if (name == "yearday") {
        // Yearday counts January 1 of the same year as day 1.
        set_integer(out, d.date.day - days_from_civil(c.year, 1, 1) + 1);
    } else if (name == "zone") {
        // The zone is kept in minutes and the time value is in seconds, so a zone of 90 gives 5400
        // seconds.
        set_time(out, int64_t(d.date.zone) * 60, 0);
    } else {
        raise(ErrorId::NoField, spelling(seg.index));
    }
}

void select_time(Value* out, const Value& t, const Value& seg) {
    if (seg.type != Type::Word) raise(ErrorId::InvalidPath, "path");
    std::string_view name = spelling_view(canon(seg.index));
    // With 3725 seconds and 500000000 nanoseconds, hour is 1, minute 125/60 = 2, and second 5 +
    // 0.5 = 5.5.
    int64_t s = t.time.seconds;
    if (name == "hour")
        set_integer(out, s / 3600);
    else if (name == "minute")
        set_integer(out, (s % 3600) / 60);
    else if (name == "second")
        set_decimal(out, double(s % 60) + t.time.nanos / 1e9);
    else
        raise(ErrorId::NoField, spelling(seg.index));
}

void select_image(Value* out, const Value& img, const Value& seg) {
    const ImageRecord* rec = img.image;
    if (seg.type == Type::Integer) {
        int64_t n = seg.integer;
        // Pixels are 1-based over width*height at four bytes each: index 1 reads bytes 0 to 3,
        // index 3 reads bytes 8 to 11; a null record raises out-of-range for any index.
        if (!rec || n < 1 || n > rec->width * rec->height) raise(ErrorId::OutOfRange);
        const uint8_t* p = rec->pixels + (n - 1) * 4;
        set_tuple4(out, p[0], p[1], p[2], p[3]);
    } else if (seg.type == Type::Word) {
        std::string_view name = spelling_view(canon(seg.index));
        // A null image record reads as size 0x0, width 0 and height 0.
        if (name == "size")
            set_pair(out, rec ? rec->width : 0, rec ? rec->height : 0);
        else if (name == "width")
            set_integer(out, rec ? rec->width : 0);
        else if (name == "height")
            set_integer(out, rec ? rec->height : 0);
        else
            raise(ErrorId::NoField, spelling(seg.index));
    } else {
        raise(ErrorId::InvalidPath, "path");
    }
}

// Applies one selector to `cur` in place (the raising rules of a path).
// Returns a pointer to the real cell selected when there is one (object
// fields, block elements), so set-paths can write through it.
Value* select(Value& cur, const Value& seg) {
    switch (cur.type) {
        case Type::Object: {
            // A segment that is not a word raises no-field with "?" as the name.
            Value* slot = is_any_word(seg.type) ? find_slot(cur.object, seg.index) : nullptr;
            if (!slot) raise(ErrorId::NoField, is_any_word(seg.type) ? spelling(seg.index) : "?");
            cur = *slot;
            return slot;
        }
        case Type::File:
        case Type::Url:
        case Type::Email: {
            // File-like values grow by text: a slash is put between unless the text is empty or
            // already ends with one, so "dir" or "dir/" with segment a gives "dir/a", and empty
            // text gives "a".
            std::string text(cur.series->view(cur.index));
            if (!text.empty() && text.back() != '/') text += '/';
            text += segment_text(seg);
            set_text(&cur, cur.type, text);
            return nullptr;
        }
        case Type::Image: select_image(&cur, cur, seg); return nullptr;
        case Type::Tuple:
            if (seg.type != Type::Integer) invalid_path(seg);
            // Tuple elements are 1-based and bounded by aux.
            if (seg.integer < 1 || seg.integer > cur.aux) raise(ErrorId::OutOfRange);
            set_integer(&cur, cur.tuple[seg.integer - 1]);
            return nullptr;
        case Type::Date: select_date(&cur, cur, seg); return nullptr;
        case Type::Struct: {
            if (seg.type != Type::Word) invalid_path(seg);
            // The hook reads from a copy because cur is also where the field is written.
            Value s = cur;
            if (!g_foreign_hooks.read_field(&cur, s, seg.index))
                raise(ErrorId::NoField, spelling(seg.index));
            return nullptr;
        }
        case Type::Time: select_time(&cur, cur, seg); return nullptr;
        case Type::Pair:
            if (seg.type == Type::Word) {
                std::string_view name = spelling_view(canon(seg.index));
                if (name == "x")
                    set_integer(&cur, cur.pair.x);
                else if (name == "y")
                    set_integer(&cur, cur.pair.y);
                else
                    raise(ErrorId::NoField, spelling(seg.index));
            } else if (seg.type == Type::Integer) {
                // Integer 1 selects x and 2 selects y; any other integer gives 0 rather than
                // raising.
                set_integer(&cur, seg.integer == 1   ? cur.pair.x
                                  : seg.integer == 2 ? cur.pair.y
                                                     : 0);
            } else {
                raise(ErrorId::InvalidPath, "path");
            }
            return nullptr;
        case Type::String:
        case Type::Binary:
        case Type::Block:
            if (seg.type == Type::Integer) {
                // Indexes count from the value's position and are bounded by what remains: a block
                // at index 3 with segment 2 reads cell 4.
                if (seg.integer < 1 || uint64_t(seg.integer) > remaining(cur))
                    raise(ErrorId::OutOfRange);
                uint32_t at = cur.index + uint32_t(seg.integer) - 1;
                // Only a block hands back its cell for writing; a string or binary gives a char of
                // the byte.
                if (cur.type == Type::Block) {
                    Value* cell = cur.series->cells + at;
                    cur = *cell;
                    return cell;
                }
                set_char(&cur, cur.series->bytes[at]);
                return nullptr;
            }
            if (seg.type == Type::Word && cur.type == Type::Block) {
                // The value after the first equal element is selected; a match in the last cell
                // raises no-field just as no match does.
                int64_t k = find_word_in_block(cur, seg);
                if (k < 0 || k + 1 >= cur.series->length)
                    raise(ErrorId::NoField, spelling(seg.index));
                Value* cell = cur.series->cells + k + 1;
                cur = *cell;
                return cell;
            }
            // A string or binary with a non-integer segment, or a block with a segment neither
            // integer nor word, raises here.
            invalid_path(seg);
        default: invalid_path(seg);
    }
}

// Applies the selector of segment cell `raw` to `cur`. A plain word into an
// object goes through the segment cell's lookup cache.
Value* select_segment(Value& cur, Value& raw) {
    // Only a plain word into an object uses the cached lookup of find_field; other segments are
    // reduced first, so a get-word selects by the value it names.
    if (cur.type == Type::Object && raw.type == Type::Word) {
        Value* slot = find_field(raw, cur.object);
        if (!slot) raise(ErrorId::NoField, spelling(raw.index));
        cur = *slot;
        return slot;
    }
    return select(cur, reduce_segment(raw));
}

// ---------------------------------------------------------------- set-path assignment

void assign_date(Value& d, const Value& seg, const Value& v) {
    if (seg.type != Type::Word) return;  // only words name the parts of a date
    std::string_view name = spelling_view(canon(seg.index));
    CivilDate c = civil_from_days(d.date.day);
    // For year, month and day a value that is not an integer counts as 0.
    auto int_of = [&]() { return v.type == Type::Integer ? v.integer : 0; };
    if (name == "year") {
        // Each of year, month and day rebuilds the day count from the new part and the other two
        // parts as they were.
        d.date.day = days_from_civil(int_of(), c.month, c.day);
    } else if (name == "month") {
        d.date.day = days_from_civil(c.year, int_of(), c.day);
    } else if (name == "day") {
        d.date.day = days_from_civil(c.year, c.month, int_of());
    } else if (name == "date") {
        if (v.type != Type::Date) raise(ErrorId::InvalidArg, "date");
        d.date.day = v.date.day;
    } else if (name == "zone") {
        // The zone is stored in minutes: a time of 3600 seconds gives 60, the integer 2 gives 120,
        // and a date lends its own zone.
        if (v.type == Type::Time)
            d.date.zone = int32_t(v.time.seconds / 60);
        else if (v.type == Type::Date)
            d.date.zone = v.date.zone;
        else if (v.type == Type::Integer)
            d.date.zone = int32_t(v.integer * 60);
        else
            raise(ErrorId::InvalidArg, "zone");
    } else if (name == "time") {
        // Setting the time to none! clears it as the date part of select_date does, zone and
        // has-time flag included.
        if (v.type == Type::None) {
            d.date.seconds = 0;
            d.date.nanos = 0;
            d.date.zone = 0;
            d.aux = 0;
            return;
        }
        if (v.type == Type::Time) {
            d.date.seconds = v.time.seconds;
            d.date.nanos = v.time.nanos;
        } else if (v.type == Type::Date) {
            d.date.seconds = v.date.seconds;
            d.date.nanos = v.date.nanos;
        } else if (v.type == Type::Integer) {
            d.date.seconds = v.integer;
            d.date.nanos = 0;
        } else if (v.type == Type::Decimal) {
            // as a time of that many seconds: the nanoseconds share the
            // sign of the seconds
            Value t;
            g_native_hooks.to_time(&t, v);
            d.date.seconds = t.time.seconds;
            d.date.nanos = t.time.nanos;
        } else {
            raise(ErrorId::InvalidArg, "time");
        }
        // Every accepted time value sets aux, so reading time back gives it instead of none!.
        d.aux = 1;
    } else {
        raise(ErrorId::NoField, spelling(seg.index));
    }
}

// Writes v into the container cell under the last segment.
void assign(Value& box, const Value& seg, const Value& v) {
    // Kinds not listed, and segments of the wrong kind for a container, are ignored without
    // raising.
    switch (box.type) {
        case Type::Object:
            if (is_any_word(seg.type)) set_slot(box.object, seg.index, v);
            return;
        case Type::Pair: {
            if (seg.type != Type::Word) return;
            std::string_view name = spelling_view(canon(seg.index));
            // Pair parts take integers as given, decimals rounded through round_to_int, and any
            // other value as 0.
            int64_t n = v.type == Type::Integer   ? v.integer
                        : v.type == Type::Decimal ? round_to_int(v.decimal)
                                                  : 0;
            if (name == "x")
                box.pair.x = n;
            else if (name == "y")
                box.pair.y = n;
            else
                raise(ErrorId::NoField, spelling(seg.index));
            return;
        }
        case Type::Tuple:
            if (seg.type != Type::Integer) return;
            if (seg.integer < 1 || seg.integer > 10) raise(ErrorId::OutOfRange);
            // A tuple element takes the integer cut to a byte, so 300 stores 44; any other value
            // stores 0.
            box.tuple[seg.integer - 1] = v.type == Type::Integer ? uint8_t(v.integer) : 0;
            return;
        case Type::Block:
        case Type::Paren:
            if (seg.type == Type::Word && box.type == Type::Block) {
                // The value after the first match is replaced; when there is no match, or the
                // match is the last cell, the word and the value are appended at the series' end.
                // A paren with a word segment is left unchanged.
                int64_t k = find_word_in_block(box, seg);
                if (k >= 0 && k + 1 < box.series->length) {
                    box.series->cells[k + 1] = v;
                    series_changed(box.series);
                } else {
                    series_append_cell(box.series, seg);
                    series_append_cell(box.series, v);
                }
                return;
            }
            if (seg.type == Type::Integer) {
                if (seg.integer < 1 || uint64_t(seg.integer) > remaining(box))
                    raise(ErrorId::OutOfRange);
                box.series->cells[box.index + seg.integer - 1] = v;
                series_changed(box.series);
            }
            return;
        case Type::String:
        case Type::Binary:
            if (seg.type == Type::Integer) {
                if (seg.integer < 1 || uint64_t(seg.integer) > remaining(box))
                    raise(ErrorId::OutOfRange);
                uint8_t byte;
                // A char or integer gives the byte directly; any other value gives the first byte
                // of its formed text, or 0 when that text is empty.
                if (v.type == Type::Char)
                    byte = v.character;
                else if (v.type == Type::Integer)
                    byte = uint8_t(v.integer);
                else {
                    std::string text = text::form_text(v);
                    byte = text.empty() ? 0 : uint8_t(text[0]);
                }
                box.series->bytes[box.index + seg.integer - 1] = byte;
            }
            return;
        case Type::Image:
            // A pixel takes a tuple's first three bytes and the fourth only when aux is at least
            // 4, else 0; indexes out of range and values that are not tuples are ignored.
            if (seg.type == Type::Integer && v.type == Type::Tuple && box.image) {
                ImageRecord* rec = box.image;
                if (seg.integer < 1 || seg.integer > rec->width * rec->height) return;
                uint8_t* p = rec->pixels + (seg.integer - 1) * 4;
                p[0] = v.tuple[0];
                p[1] = v.tuple[1];
                p[2] = v.tuple[2];
                p[3] = v.aux >= 4 ? v.tuple[3] : 0;
            }
            return;
        case Type::Date: assign_date(box, seg, v); return;
        case Type::Struct:
            // A struct field is written through the foreign hook, which raises no-field when it
            // reports failure.
            if (seg.type == Type::Word && !g_foreign_hooks.write_field(box, seg.index, v))
                raise(ErrorId::NoField, spelling(seg.index));
            return;
        default: return;
    }
}

}  // namespace

// Returns i unchanged when nothing is called, else the index after what the call took from the
// block.
uint32_t eval_path(Value* out, const Value& path, Series* s, uint32_t i) {
    Series* segs = path.series;
    // When object_field resolves the whole path to a slot, a value that is not a function is the
    // result and a function is called as a method.
    if (Value* slot = object_field(segs)) {
        if (!is_any_function(slot->type)) {
            *out = *slot;
            return i;
        }
        g.path_ref_count = 0;  // a method: no refinements on the path
        Value method = *slot;
        return gather_and_call(out, method, s, i);
    }
    // An empty path evaluates to none! and takes nothing from the block.
    if (segs->length == 0) {
        set_none(out);
        return i;
    }
    Value cur;
    path_head(&cur, segs, true);
    // A function at the head takes every later word segment as a refinement, so f/only/deep calls
    // f with only and deep.
    if (is_any_function(cur.type)) {
        collect_refinements(segs, 1);
        return gather_and_call(out, cur, s, i);
    }
    for (uint32_t k = 1; k < segs->length; k++) {
        // Only a function reached from an object is called mid-path; one selected out of a block
        // is not called and becomes the result when its segment is the last.
        bool through_object = cur.type == Type::Object;
        select_segment(cur, segs->cells[k]);
        if (through_object && is_any_function(cur.type)) {
            collect_refinements(segs, k + 1);
            return gather_and_call(out, cur, s, i);
        }
    }
    *out = cur;
    return i;
}

// A missing head word gives none!, as does a missing object field; an out-of-range index, an
// unmatched word or a segment that does not apply leaves cur as it was; functions are returned,
// not called.
void get_path(Value* out, const Value& path) {
    Series* segs = path.series;
    if (segs->length == 0) {
        set_none(out);
        return;
    }
    Value cur;
    path_head(&cur, segs, false);
    for (uint32_t k = 1; k < segs->length; k++) {
        Value seg = reduce_segment(segs->cells[k]);
        if (cur.type == Type::Object) {
            Value* slot = is_any_word(seg.type) ? find_slot(cur.object, seg.index) : nullptr;
            if (slot)
                cur = *slot;
            else
                set_none(&cur);
        } else if (cur.type == Type::Block && seg.type == Type::Integer) {
            if (seg.integer >= 1 && uint64_t(seg.integer) <= remaining(cur))
                cur = cur.series->cells[cur.index + seg.integer - 1];
        } else if (cur.type == Type::Block && seg.type == Type::Word) {
            int64_t at = find_word_in_block(cur, seg);
            if (at >= 0 && at + 1 < cur.series->length) cur = cur.series->cells[at + 1];
        } else if (cur.type == Type::Struct && seg.type == Type::Word) {
            Value s = cur;
            if (!g_foreign_hooks.read_field(&cur, s, seg.index)) set_none(&cur);
        }
    }
    *out = cur;
}

void set_path(const Value& path, const Value& v) {
    Series* segs = path.series;
    // A slot that object_field finds for the whole path takes the value directly.
    if (Value* slot = object_field(segs)) {
        *slot = v;
        return;
    }
    // A path of fewer than two segments names no container and writes nothing.
    if (segs->length < 2) return;
    Value temp;
    Value* box = &temp;
    Value& head = segs->cells[0];
    // A word head writes through its slot, so with two segments a pair or date held in a variable
    // changes in place; an undefined word starts from none!.
    if (head.type == Type::Word) {
        Value* slot = head_slot(head);
        if (slot)
            box = slot;
        else
            set_none(&temp);
    } else {
        // Any other head is evaluated into temp and the walk starts from that copy.
        path_head(&temp, segs, false);
    }
    Value& raw_last = segs->cells[segs->length - 1];
    // The last segment is reduced once here; the loop walks only the segments between head and
    // last.
    Value last = reduce_segment(raw_last);
    for (uint32_t k = 1; k + 1 < segs->length; k++) {
        Value cur = *box;
        // Where select_segment returns a real cell, box follows it so the final write reaches the
        // stored value; otherwise box points to the selected value copied into temp.
        Value* cell = select_segment(cur, segs->cells[k]);
        if (cell) {
            box = cell;
        } else {
            temp = cur;
            box = &temp;
        }
    }
    // A plain word into an object writes through the cached lookup when the field exists;
    // otherwise assign sets the slot by name.
    if (box->type == Type::Object && raw_last.type == Type::Word) {
        if (Value* slot = find_field(raw_last, box->object)) {
            *slot = v;
            return;
        }
    }
    assign(*box, last, v);
}

}  // namespace zorva::eval
