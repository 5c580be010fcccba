/* A C library of our own for the library interface tests: functions of
 * every argument and result type, packed structs by address, out
 * parameters, nested structs and results that are NULL. The test runner
 * compiles it with the system's C compiler before the tests that call it. */
#include <ctype.h>
#include <stdint.h>
#include <string.h>

#pragma pack(push, 1)
struct point {
    int32_t x, y;
};
/* char, integer, decimal: offsets 0, 1 and 5, size 13 */
struct mixed {
    char c;
    int32_t i;
    double d;
};
/* one field of every kind of the spec dialect */
struct record {
    char tag;
    int32_t count;
    int32_t flag; /* logic: 0 or 1 */
    char* name;
    double ratio;
    float scale;
    int32_t px, py; /* pair */
    struct point* next;
};
struct outer {
    char tag;
    struct point inner;
    int32_t after;
};
#pragma pack(pop)

/* ---------------------------------------------------------------- integers */

int32_t add_ints(int32_t a, int32_t b) { return a + b; }
int32_t negate(int32_t a) { return -a; }
int32_t echo_int(int32_t a) { return a; }
int32_t weigh16(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                int32_t a7, int32_t a8, int32_t a9, int32_t a10, int32_t a11, int32_t a12,
                int32_t a13, int32_t a14, int32_t a15, int32_t a16) {
    return a1 + 2 * a2 + 3 * a3 + 4 * a4 + 5 * a5 + 6 * a6 + 7 * a7 + 8 * a8 + 9 * a9 +
           10 * a10 + 11 * a11 + 12 * a12 + 13 * a13 + 14 * a14 + 15 * a15 + 16 * a16;
}
int64_t wide_result(void) { return 0x100000005LL; } /* only the low 32 bits count */

/* ---------------------------------------------------------------- chars and logic */

char next_char(char c) { return (char)(c + 1); }
int32_t char_code(char c) { return (unsigned char)c; }
int32_t is_set(int32_t flag) { return flag != 0; }
int32_t logic_value(int32_t flag) { return flag; }

/* ---------------------------------------------------------------- texts */

int32_t text_length(const char* s) { return s ? (int32_t)strlen(s) : -1; }
const char* greeting(void) { return "hello from C"; }
const char* no_text(void) { return NULL; }
void shout(char* s) {
    for (; *s; s++) *s = (char)toupper((unsigned char)*s);
}
/* a copy of a text into a buffer the caller gives, as C out parameters go */
void copy_text(char* out, const char* in) { strcpy(out, in); }
int32_t first_byte(const char* s) { return (unsigned char)s[0]; }

/* ---------------------------------------------------------------- floating point */

double half(int32_t n) { return n / 2.0; }
float third_of(int32_t n) { return (float)n / 3.0f; }
double tiny(void) { return 1e-300; }

/* ---------------------------------------------------------------- structs */

int32_t point_sum(const struct point* p) { return p ? p->x + p->y : -1; }
void move_point(struct point* p, int32_t dx, int32_t dy) {
    p->x += dx;
    p->y += dy;
}
int32_t mixed_check(const struct mixed* m) {
    return m->c == 'z' && m->i == -7 && m->d == 0.25 ? 1 : 0;
}
static struct point shared_point;
struct point* make_point(int32_t x, int32_t y) {
    shared_point.x = x;
    shared_point.y = y;
    return &shared_point;
}
struct point* no_point(void) { return NULL; }

void fill_record(struct record* r) {
    r->tag = 'R';
    r->count = -123456;
    r->flag = 1;
    r->ratio = 1.5;
    r->scale = 0.1f;
    r->px = -3;
    r->py = 4;
}
/* each field as the script set it, one digit per field: 1 when right */
int32_t record_check(const struct record* r) {
    int32_t score = 0;
    score = score * 10 + (r->tag == 'q');
    score = score * 10 + (r->count == 99);
    score = score * 10 + (r->flag == 1);
    score = score * 10 + (r->name && strcmp(r->name, "named") == 0);
    score = score * 10 + (r->ratio == 2.75);
    score = score * 10 + (r->scale == 0.5f);
    score = score * 10 + (r->px == 10 && r->py == -20);
    score = score * 10 + (r->next && r->next->x == 31 && r->next->y == 32);
    return score;
}
const char* record_name(const struct record* r) { return r->name; }
int32_t next_x(const struct record* r) { return r->next ? r->next->x : -1; }

int32_t outer_sum(const struct outer* o) {
    return o->tag == 'o' ? o->inner.x * 100 + o->inner.y * 10 + o->after : -1;
}
