// The start-up image holds exactly what scanning the embedded scripts gives.
#include "boot/boot_image.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "boot/embedded.h"
#include "runtime/names.h"
#include "runtime/series.h"
#include "text/scanner.h"

using namespace zorva;
using namespace zorva::runtime;

namespace {

// Differences between two loaded values, down to flags, spellings, series
// positions, storage kinds and payload bytes; empty when identical.
std::string differences(const Value& a, const Value& b, const std::string& where) {
    // Datatype and flags are checked first, so every branch below sees two values of the same
    // type.
    if (a.type != b.type || a.flags != b.flags) return where + ": datatype or flags";
    if (is_any_word(a.type)) {
        if (spelling_view(a.index) != spelling_view(b.index)) return where + ": spelling";
        // A bound word in either value counts as a difference, since scanned words must stay
        // unbound.
        if (a.word.binding || b.word.binding) return where + ": bound word";
        return "";
    }
    if (has_series(a.type)) {
        const Series *s = a.series, *t = b.series;
        // Position, storage kind, length and the closing-newline mark must all match before the
        // contents are compared.
        if (a.index != b.index || s->kind != t->kind || s->length != t->length ||
            s->closing_newline != t->closing_newline)
            return where + ": series shape";
        if (!s->is_cells())
            return std::memcmp(s->bytes, t->bytes, s->length) ? where + ": bytes" : "";
        for (uint32_t i = 0; i < s->length; i++) {
            // Cell series recurse, adding the cell index to the path, e.g. "name/3/0", and the
            // first difference found is returned.
            std::string d = differences(s->cells[i], t->cells[i], where + "/" + std::to_string(i));
            if (!d.empty()) return d;
        }
        return "";
    }
    // Any other value must match in aux, index and every payload byte from integer to the end of
    // the Value.
    if (a.aux != b.aux || a.index != b.index ||
        std::memcmp(&a.integer, &b.integer, sizeof(Value) - offsetof(Value, integer)))
        return where + ": payload";
    return "";
}

}  // namespace

TEST(BootImage, HoldsWhatScanningGives) {
    ASSERT_GT(boot::kEmbeddedScriptCount, 0);
    // Every embedded script is scanned from its text and read back from the image, and the two
    // must not differ anywhere.
    for (int i = 0; i < boot::kEmbeddedScriptCount; i++) {
        const char* name = boot::kEmbeddedScripts[i].name;
        Value scanned, read;
        text::load_text(&scanned, boot::kEmbeddedScripts[i].text);
        ASSERT_TRUE(boot::read_boot_image(name, &read)) << name;
        EXPECT_EQ(differences(scanned, read, name), "");
    }
    Value none;
    // An unknown name must fail both in the image and in the embedded lookup, not return an empty
    // value.
    EXPECT_FALSE(boot::read_boot_image("no-such-script", &none));
    EXPECT_FALSE(boot::load_embedded("no-such-script", &none));
}
