// The built-in native table. Row order is fixed: a native's index is its row,
// and `bitset?` deliberately appears twice (lookups find the first row).
// Each spec is the argument list the handler receives until the boot text
// re-declares the native; it must keep the same cell layout as that
// declaration. Handlers come from the topic tables start-up opens.
#include "natives/table.h"

#include <array>
#include <string_view>
#include <unordered_map>

namespace zorva::natives {

namespace {

// Adding, removing or moving a row renumbers every later row, and also every internal row, because
// internal rows are numbered from the row count. A spec is a space-separated list of argument
// words and refinements, such as "series /part range". An empty spec, as for "halt", takes no
// arguments. Names must match the topic and not-yet-built tables exactly, since rows are found by
// exact name.
const NativeEntry kRows[] = {
    // ---- output
    {"print", "value"},
    {"prin", "value"},
    {"probe", "value"},

    // ---- arithmetic
    {"add", "value1 value2"},
    {"subtract", "value1 value2"},
    {"multiply", "value1 value2"},
    {"divide", "value1 value2"},
    {"remainder", "value1 value2"},
    {"power", "number exponent"},
    {"negate", "number"},
    {"absolute", "value"},
    {"minimum", "value1 value2"},
    {"maximum", "value1 value2"},
    {"round", "n /even /down /half-down /floor /ceiling /half-ceiling /to scale"},
    {"square-root", "value"},
    {"exp", "power"},
    {"log-e", "value"},
    {"log-10", "value"},
    {"log-2", "value"},
    {"sine", "value /radians"},
    {"cosine", "value /radians"},
    {"tangent", "value /radians"},
    {"random", "value /seed /secure /only"},
    {"random/seed", "value"},
    {"even?", "number"},
    {"odd?", "number"},
    {"zero?", "number"},
    {"positive?", "number"},
    {"negative?", "number"},

    // ---- comparison and logic
    {"equal?", "value1 value2"},
    {"not-equal?", "value1 value2"},
    {"lesser?", "value1 value2"},
    {"greater?", "value1 value2"},
    {"lesser-or-equal?", "value1 value2"},
    {"greater-or-equal?", "value1 value2"},
    {"same?", "value1 value2"},
    {"strict-equal?", "value1 value2"},
    {"strict-not-equal?", "value1 value2"},
    {"not", "value"},
    {"and~", "value1 value2"},
    {"or~", "value1 value2"},
    {"xor~", "value1 value2"},

    // ---- series navigation and access
    {"first", "series"},
    {"second", "series"},
    {"third", "series"},
    {"fourth", "series"},
    {"fifth", "series"},
    {"last", "series"},
    {"length?", "series"},
    {"pick", "series index"},
    {"poke", "value index data"},
    {"head", "series"},
    {"tail", "series"},
    {"next", "series"},
    {"back", "series"},
    {"skip", "series offset"},
    {"at", "series index"},
    {"index?", "series /xy"},
    {"head?", "series"},
    {"tail?", "series"},

    // ---- series modification, search and strings
    {"append", "series value"},
    {"insert", "series value /part range /only /dup count"},
    {"remove", "series /part range"},
    {"clear", "series"},
    {"copy", "value /part range /deep"},
    {"reverse", "value /part range"},
    {"find",
     "series value /part range /only /case /any /with wild /skip size /match /tail /last "
     "/reverse"},
    {"select", "series value /part range /only /case /any /with wild /skip size"},
    {"sort", "series /case /skip size /compare comparator /part length /all /reverse"},
    {"unique", "set /case /skip size"},
    {"uppercase", "string /part range"},
    {"lowercase", "string /part range"},
    {"empty?", "series"},
    {"trim", "series /head /tail /auto /lines /all /with str"},
    {"split", "series delimiter"},
    {"join", "block"},
    {"replace", "series search replace"},
    {"enbase", "value /base base-value"},
    {"debase", "value /base base-value"},

    // ---- conversion (and a few View natives that sit among them)
    {"to-integer", "value"},
    {"to-decimal", "value"},
    {"to-string", "value"},
    {"to-block", "value"},
    {"to-binary", "value"},
    {"to-char", "value"},
    {"to-logic", "value"},
    {"to-word", "value"},
    {"to-lit-word", "value"},
    {"to-set-word", "value"},
    {"to-get-word", "value"},
    {"to-refinement", "value"},
    {"to-file", "value"},
    {"to-tuple", "value"},
    {"to-pair", "value"},
    {"to-hex", "value"},
    {"size-text", "face"},
    {"draw", "image commands"},
    {"local-request-file", "block"},
    {"request-file", "/title title-line /file name /filter filt /keep /only /path /save"},
    {"to-hash", "value"},
    {"to-list", "value"},
    {"to-map", "value"},
    {"to-typeset", "value"},
    {"to-path", "value"},
    {"to-set-path", "value"},
    {"to-get-path", "value"},
    {"to-lit-path", "value"},
    {"to-datatype", "value"},
    {"to-date", "value"},
    {"to-time", "value"},
    {"to-money", "value"},
    {"to-email", "value"},
    {"to-url", "value"},
    {"to-tag", "value"},
    {"to-issue", "value"},
    {"to-object", "value"},
    {"to-paren", "value"},
    {"to-bitset", "value"},

    // ---- type predicates
    {"type?", "value /word"},
    {"integer?", "value"},
    {"decimal?", "value"},
    {"number?", "value"},
    {"string?", "value"},
    {"block?", "value"},
    {"paren?", "value"},
    {"word?", "value"},
    {"object?", "value"},
    {"function?", "value"},
    {"none?", "value"},
    {"logic?", "value"},
    {"char?", "value"},
    {"pair?", "value"},
    {"tuple?", "value"},
    {"binary?", "value"},
    {"file?", "value"},
    {"error?", "value"},
    {"datatype?", "value"},
    {"native?", "value"},
    {"op?", "value"},
    {"any-string?", "value"},
    {"any-block?", "value"},
    {"any-function?", "value"},
    {"series?", "value"},
    {"image?", "value"},
    {"set-word?", "value"},
    {"get-word?", "value"},
    {"lit-word?", "value"},
    {"refinement?", "value"},
    {"url?", "value"},
    {"email?", "value"},
    {"path?", "value"},
    {"set-path?", "value"},
    {"get-path?", "value"},
    {"lit-path?", "value"},
    {"issue?", "value"},
    {"tag?", "value"},
    {"time?", "value"},
    {"date?", "value"},
    {"money?", "value"},
    {"vector?", "value"},
    {"bitset?", "value"},
    {"unset?", "value"},
    {"hash?", "value"},
    {"list?", "value"},
    {"symbol?", "value"},
    {"any-word?", "value"},
    {"any-path?", "value"},
    {"event?", "value"},
    {"port?", "value"},
    {"value?", "value"},

    // ---- control flow and errors
    {"any", "block"},
    {"all", "block"},
    {"do", "value"},
    {"if", "condition then-block /else else-block"},
    {"either", "condition true-block false-block"},
    {"unless", "condition block"},
    {"while", "cond-block body-block"},
    {"until", "block"},
    {"loop", "count block"},
    {"repeat", "'word value body"},
    {"foreach", "'word data body"},
    {"forall", "'word body"},
    {"forskip", "'word skip-num body"},
    {"for", "'word start end bump body"},
    {"forever", "block"},
    {"reduce", "value /only words"},
    {"compose", "value /deep /only"},
    {"attempt", "block"},
    {"try", "block"},
    {"disarm", "value"},
    {"comment", "value"},
    {"quit", "/return value"},
    {"halt", ""},

    // ---- functions, construction and words
    {"func", "spec body"},
    {"native", "spec"},
    {"action", "spec"},
    {"op", "spec"},
    {"routine", "spec"},
    {"does", "body"},
    {"make", "type spec"},
    {"get", "word /any"},
    {"set", "word value /any /pad"},
    {"in", "object word"},
    {"bind", "words known-word /copy"},

    // ---- loading, molding and files
    {"load", "value /header /all /type kind /trap /library"},
    {"mold", "value /only /all /flat"},
    {"form", "value"},
    {"save", "where value /header header-data /bmp /png /all"},
    {"read", "source /binary /lines /part size"},
    {"write", "destination value /append /lines /part size"},
    {"exists?", "file"},
    {"size?", "target"},
    {"dir?", "target"},
    {"make-dir", "path /deep"},
    {"clean-path", "target"},
    {"split-path", "target"},
    {"dirize", "path"},
    {"suffix?", "path"},
    {"apply", "func block"},
    {"rename", "old new"},
    {"delete", "target"},
    {"now", "/year /month /day /time /zone /date /weekday /yearday /precise"},
    {"reform", "block"},
    {"rejoin", "block"},
    {"throw", "value /name word"},
    {"error", "value"},
    {"stats", ""},
    {"recycle", ""},
    {"wait", "value /all"},

    // ---- View entry points and help
    {"view", "spec /no-wait"},
    {"unview", "/all /only face"},
    {"do-events", ""},
    {"get-face", "face"},
    {"set-face", "face value"},
    {"alert", "message"},
    {"help", "'word"},
    {"layout", "spec"},
    {"stylize", "spec"},

    // ---- more series, sets and math
    {"sixth", "series"},
    {"seventh", "series"},
    {"eighth", "series"},
    {"ninth", "series"},
    {"tenth", "series"},
    {"complement", "value"},
    {"change", "series value /part range /only /dup count"},
    {"as-string", "string"},
    {"as-binary", "string"},
    {"unbind", "words /deep"},
    {"bound?", "words"},
    {"dehex", "value"},
    {"union", "set1 set2 /case /skip size"},
    {"intersect", "set1 set2 /case /skip size"},
    {"difference", "set1 set2 /case /skip size"},
    {"exclude", "set1 set2 /case /skip size"},
    {"minimum-of", "series /skip size /case"},
    {"maximum-of", "series /skip size /case"},
    {"new-line", "block value /all /skip size"},
    {"new-line?", "block"},
    {"shift", "data bits /left /logical /part length"},
    {"arccosine", "value /radians"},
    {"arcsine", "value /radians"},
    {"arctangent", "value /radians"},
    {"entab", "string /size number"},
    {"detab", "string /size number"},

    // ---- host environment
    {"to-local-file", "path"},
    {"to-zorva-file", "path"},
    {"script?", "value"},
    {"input?", ""},
    {"connected?", ""},
    {"get-env", "var"},
    {"set-env", "var value"},
    {"list-env", ""},
    {"checksum", "data /tcp /secure /hash size /method word /key key-value"},

    // ---- exits, dispatch and blocks
    {"break", "/return value"},
    {"return", "value"},
    {"exit", ""},
    {"catch", "block /name word"},
    {"case", "block /all"},
    {"switch", "value cases /default case /all"},
    {"else", ""},
    {"remove-each", "'word data body"},
    {"use", "words body"},
    {"unset", "word"},
    {"charset", "chars"},
    {"bitset?", "value"},  // second row of the same name, never found by name
    {"parse", "input rules /all /case"},
    {"infix", "name 'function"},
    {"to", "type spec"},
    {"construct", "block /with object"},
    {"with", "prototype spec"},
    {"compress", "data"},
    {"decompress", "data"},

    // ---- placeholders and libraries
    {"path", "value selector"},
    {"alias", "word name"},
    {"secure", "'level"},
    {"protect", "value"},
    {"unprotect", "value"},
    {"free", "value"},
    {"trace", "mode"},

    // ---- ports, processes and host actions
    {"close", "port"},
    {"read-io", "port buffer length"},
    {"write-io", "port buffer length"},
    {"open",
     "spec /binary /string /direct /seek /new /read /write /no-wait /lines /with end-of-line "
     "/allow access /mode args /custom params /skip length"},
    {"update", "port"},
    {"query", "target"},
    {"access-os", "field /set value"},
    {"browse", "value /only"},
    {"launch", "value /reboot /uninstall /quit /secure-cmd /as-is /install /link url"},
    {"run", "file /as suffix"},
    {"set-browser-path", "path"},
    {"do-browser", "code"},
    {"get-modes", "port modes"},
    {"set-modes", "port modes"},
    {"create-link", "source dest /start dir /note desc /args arg-str"},
    {"encloak", "data key /with"},
    {"decloak", "data key /with"},
    {"collect", "body /into output /only"},
    {"keep", "value /only"},

    // ---- View natives declared by the View script
    {"init-view-system", ""},
    {"show", "face"},
    {"hide", "face /show"},
    {"textinfo", "face line-info line"},
    {"caret-to-offset", "face position"},
    {"offset-to-caret", "face offset"},
    {"rgb-to-hsv", "rgb"},
    {"hsv-to-rgb", "hsv"},

    // ---- reflection
    {"words-of", "value"},
    {"values-of", "value"},
    {"body-of", "value"},
    {"spec-of", "value"},
};

// The count comes from the array's size, so it follows the rows: with 330 rows it is 330, and the
// first internal row ("raise-error") becomes row 330.
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
// A row added or dropped without changing this number stops the build. This keeps every change to
// the numbering deliberate, because the numbers of the later designed rows and of all internal
// rows depend on it.
static_assert(kRowCount == 330, "the native table has 330 rows");

// Internal natives, reached only by the start-up scripts. Grow the array's
// size with its rows.
const std::array<NativeEntry, 4> kInternalRows{{
    // raises an error of any type, id and arguments (cause-error, throw-error)
    {"raise-error", "type id args"},
    // when a file was last changed (info?, modified?)
    {"file-date", "target"},
    // starts or stops copying console output to a file (echo)
    {"echo-file", "target"},
    // a console line typed without being shown: a star for each character (input/hide)
    {"hidden-line", ""},
}};

// Name -> first row index, built once; emplace keeps the first of duplicates.
const std::unordered_map<std::string_view, int>& row_index() {
    // The lambda runs only on the first call, and the language makes that one-time initialisation
    // thread-safe. The map is allocated and never deleted, so it stays usable for any caller
    // during program shutdown.
    static const auto* index = [] {
        // The keys are string_views over the rows' name literals, which have static storage, so no
        // key can dangle.
        auto* m = new std::unordered_map<std::string_view, int>();
        // Reserving for every row up front means the loop never rehashes. Two rows share one name,
        // so there is one fewer distinct key than rows.
        m->reserve(kRowCount);
        // emplace leaves an existing key untouched, so the first "bitset?" row (among the type
        // predicates) keeps the key, and the later one is unreachable by name. Internal rows are
        // never added, so names like "raise-error" are not found here.
        for (int i = 0; i < kRowCount; i++) m->emplace(kRows[i].name, i);
        return m;
    }();
    return *index;
}

}  // namespace

// Only the designed rows are returned, not the internal ones that follow them in the numbering. A
// null count is allowed and is simply not written.
const NativeEntry* native_table(int* count) {
    if (count) *count = kRowCount;
    return kRows;
}

// The first call builds the index. Matching is exact and case-sensitive, so "Print" gives -1, and
// "bitset?" gives the first of its two rows.
int find_native_row(std::string_view name) {
    const auto& index = row_index();
    auto it = index.find(name);
    // -1 is also the answer for internal names; use find_internal_row for those.
    return it == index.end() ? -1 : it->second;
}

// The std::array converts to a span over its four rows, in the same order as their row numbers.
std::span<const NativeEntry> internal_natives() {
    return kInternalRows;
}

// A linear scan is enough for four rows. The result is in the combined numbering that native_row
// accepts: "file-date" is at i = 1, so it returns 330 + 1 = 331. Designed names such as "print"
// give -1.
int find_internal_row(std::string_view name) {
    for (size_t i = 0; i < kInternalRows.size(); i++)
        if (name == kInternalRows[i].name) return kRowCount + static_cast<int>(i);
    return -1;
}

// Rows 0 to 329 are designed and rows 330 to 333 are internal. Any other number, including a
// negative one, gives null.
const NativeEntry* native_row(int row) {
    if (row < 0) return nullptr;
    if (row < kRowCount) return &kRows[row];
    // The subtraction runs only after row >= kRowCount is known, so the size_t cast never sees a
    // negative value. For example, row 333 gives i = 3, which is "hidden-line", and row 334 gives
    // i = 4, which is null.
    size_t i = static_cast<size_t>(row - kRowCount);
    return i < kInternalRows.size() ? &kInternalRows[i] : nullptr;
}

// The result is 330 + 4 = 334, one past the highest row that native_row returns an entry for.
int native_row_count() {
    return kRowCount + static_cast<int>(kInternalRows.size());
}

}  // namespace zorva::natives
