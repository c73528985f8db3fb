/* Windows loader check: loads ftengine.dll as the host editor does, finds the
   exports by name and by ordinal, and calls every export present through a
   thunk that verifies the callee removed its arguments (stdcall). */
#include <windows.h>

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ftengine/ftengine.h"

/* ---- checked call ----------------------------------------------------------
   ft_checked_call(fn, args, n, &delta, &saved) pushes the n 32-bit argument
   slots (args[0] lands nearest the return address), calls fn and reports in
   delta how far ESP moved across the call (0 when the callee popped exactly
   its arguments) and in saved whether EBX, ESI, EDI and EBP survived. */
uint32_t ft_checked_call(void* fn, const uint32_t* args, int n, int32_t* delta, int32_t* saved);
/* The loop pushes args[n - 1] first, so args[0] ends on top, where stdcall wants the first
   argument. ESP from before the pushes is kept at -16(%ebp) and reloaded after the call, so the
   thunk returns properly even when the callee popped the wrong amount. A callee that left two
   slots on the stack would give a delta of -8. Only ECX and EDX are used after the call, apart
   from restoring the saved registers, so the callee's EAX passes through as the result. */
__asm__(
    ".text\n"
    ".globl _ft_checked_call\n"
    "_ft_checked_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %ebx\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  subl $4, %esp\n"
    "  movl %esp, -16(%ebp)\n"      /* ESP before the arguments */
    "  movl 16(%ebp), %ecx\n"       /* n */
    "  movl 12(%ebp), %esi\n"       /* args */
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%esi,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl 8(%ebp), %eax\n"
    "  movl $0x5a5a1111, %ebx\n"
    "  movl $0x5a5a2222, %esi\n"
    "  movl $0x5a5a3333, %edi\n"
    "  call *%eax\n"
    "  movl %esp, %ecx\n"
    "  subl -16(%ebp), %ecx\n"      /* ESP after - ESP before */
    "  movl 20(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  xorl %ecx, %ecx\n"
    "  cmpl $0x5a5a1111, %ebx\n"
    "  jne 3f\n"
    "  cmpl $0x5a5a2222, %esi\n"
    "  jne 3f\n"
    "  cmpl $0x5a5a3333, %edi\n"
    "  jne 3f\n"
    "  incl %ecx\n"
    "3:\n"
    "  movl 24(%ebp), %edx\n"
    "  movl %ecx, (%edx)\n"
    "  movl -16(%ebp), %esp\n"
    "  addl $4, %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebx\n"
    "  popl %ebp\n"
    "  ret\n");

/* Raised by CHECK alone; any value but zero makes the program exit with 1. */
static int failures = 0;

/* A failed check is counted and printed but does not stop the run, so code after it must still
   guard against the bad value. The do/while (0) makes it one statement, which lets it follow an if
   without braces. */
#define CHECK(cond, ...)                                                  \
    do {                                                                  \
        if (!(cond)) {                                                    \
            ++failures;                                                   \
            printf("FAILED %s:%d: ", __FILE__, __LINE__);                 \
            printf(__VA_ARGS__);                                          \
            printf("\n");                                                 \
        }                                                                 \
    } while (0)

/* Gives the bits of a float as one slot: 1.0f becomes 0x3f800000. A cast would convert the value
   to 1, and a float passed through "..." would be widened to an 8-byte double. */
static uint32_t F(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}
/* A negative value keeps its two's complement bits, so I(-1) fills the slot with 0xffffffff.
   16-bit parameters also take a whole slot. */
static uint32_t I(int32_t v) { return (uint32_t)v; }
/* Pointers fit one slot because the thunk above is 32-bit code. */
static uint32_t P(const void* p) { return (uint32_t)(uintptr_t)p; }

/* ---- the exports ---------------------------------------------------------- */
struct Export {
    const char* name;
    int ordinal;
    int slots; /* 4-byte argument slots */
    /* Null until main looks the export up, and still null afterwards if the DLL lacks it; call()
       then skips it. */
    FARPROC fn;
};
/* The slot counts must follow the prototypes, since call() compares each argument list with them. */
static struct Export exports[] = {
    {"WEP", 1, 1, 0},           {"cBirnbaum", 2, 6, 0},      {"cBirnbaumStr", 3, 6, 0},
    {"cCanImport", 4, 0, 0},    {"cCanSave", 5, 0, 0},       {"cCutIdentific", 6, 3, 0},
    {"cFreqTop", 7, 2, 0},      {"cLettersInPageID", 8, 0, 0}, {"cListCuts", 9, 3, 0},
    {"cLoadCutset", 10, 0, 0},  {"cLoadFailureData", 11, 0, 0}, {"cMaxPages", 12, 0, 0},
    {"cMeasureIPandCR", 13, 8, 0}, {"cNoBasics", 14, 0, 0},  {"cNoGates", 15, 0, 0},
    {"cR0Int", 16, 8, 0},       {"cR0Sim", 17, 18, 0},       {"cRegisterCallBacks", 18, 13, 0},
    {"cSetExact", 19, 2, 0},    {"cSmallest", 20, 3, 0},     {"cUncertainty", 21, 11, 0},
    {"cVerifyTree", 22, 2, 0},  {"cVersion", 23, 0, 0},      {"cVeselyFussell", 24, 4, 0},
    {"cq0List", 25, 6, 0},
};
/* An enum constant rather than a const int, because C needs a constant expression to size the
   array `called` below. */
enum { NEXPORTS = sizeof exports / sizeof exports[0] };

/* Returns a pointer into `exports`, not a copy, so that call() can turn it back into an index. An
   unknown name gives null. */
static struct Export* find(const char* name) {
    for (int i = 0; i < NEXPORTS; ++i)
        if (strcmp(exports[i].name, name) == 0) return &exports[i];
    return 0;
}

/* Flags with the same index as `exports`, set by call() and read at the end of main to find
   exports that no call reached. */
static int called[NEXPORTS];

/* Calls export `name` with `n` slots when the DLL has it; *present tells. */
static uint32_t call(const char* name, int* present, int n, ...) {
    struct Export* e = find(name);
    *present = e && e->fn;
    /* The 0 returned here is no result of the export; callers must test *present before they judge
       it. */
    if (!*present) return 0;
    CHECK(n == e->slots, "%s: %d argument slots passed, %d expected", name, n, e->slots);
    /* Room for 32 slots; the longest list in the table is the 18 of cR0Sim. */
    uint32_t args[32];
    va_list ap;
    va_start(ap, n);
    for (int i = 0; i < n; ++i) args[i] = va_arg(ap, uint32_t);
    va_end(ap);
    /* Both start at values that fail the checks below, so a thunk that wrote nothing could not
       pass. */
    int32_t delta = 12345, saved = 0;
    uint32_t r = ft_checked_call((void*)e->fn, args, n, &delta, &saved);
    CHECK(delta == 0, "%s: ESP moved by %d bytes across the call", name, (int)delta);
    CHECK(saved, "%s: a callee-saved register was not preserved", name);
    called[e - exports] = 1;
    return r;
}

/* ---- a small host: one page, TOP = A or B ------------------------------------ */
static const char* const NAMES[] = {"TOP", "A", "B"};
/* Call counts of the callbacks, apart from ShowProgress, which has none. main checks those for the
   cut set hand-overs, the report text and the spare callback. */
static int cbCancel, cbTreeInfo, cbPage, cbFailure, cbPut, cbGet, cbReport, cbMessage,
    cbStatus, cbNameNumber, cbNameText, cbSpare;
/* The stored cut set record: st_<field>, a count as a table of one entry. */
#define STORED_FIELD(name, entries) static int16_t st_##name[entries];
/* Expands to one static array per field of the record. The separator argument is empty because
   STORED_FIELD already ends in a semicolon. */
FT_CUTSET_RECORD(STORED_FIELD, )

static int16_t FT_CALL CheckCancel(void) {
    ++cbCancel;
    return 0;
}
static void FT_CALL ShowProgress(int16_t percent) { (void)percent; }
static void FT_CALL ShowStatus(const char* text) {
    ++cbStatus;
    printf("  status: %s\n", text);
}
static void FT_CALL WriteReportText(const char* text) {
    (void)text;
    ++cbReport;
}
static void FT_CALL WriteMessage(const char* text) {
    ++cbMessage;
    printf("  message: %s\n", text);
}
static void FT_CALL SpareCallback(int32_t value) {
    (void)value;
    ++cbSpare;
}
static void FT_CALL GetTreeInfo(int16_t* count, char* ids, char* tops, int16_t* kinds) {
    ++cbTreeInfo;
    *count = 1;
    strcpy(ids, "P1");
    tops[0] = 0;
    kinds[0] = 'G';
}
static void FT_CALL GetPage(const char* page_id, int16_t* count, char* names, int16_t* numbers,
                            int16_t* field2, int16_t* field3, int16_t* kinds, int16_t* outputs,
                            int16_t* kvals) {
    ++cbPage;
    /* Compares two characters only, so padding after the ID does no harm; the message likewise
       prints at most four. */
    CHECK(memcmp(page_id, "P1", 2) == 0, "GetPage: page %.4s", page_id);
    /* The outputs are 0 for TOP and 1 for A and B, which matches the number TOP gets in the loop
       below. */
    static const int16_t kind[] = {1, 3, 3}, out[] = {0, 1, 1};
    *count = 3;
    for (int i = 0; i < 3; ++i) {
        /* Names lie 17 bytes apart, each with its terminator: "TOP" at 0, "A" at 17, "B" at 34. */
        strcpy(names + 17 * i, NAMES[i]);
        /* Numbers run from 1: TOP is 1, A is 2, B is 3. GetFailureData, GetNameNumber, GetNameText
           and evnames in main rely on the same numbering. */
        numbers[i] = (int16_t)(i + 1);
        field2[i] = field3[i] = 0;
        kinds[i] = kind[i];
        outputs[i] = out[i];
        kvals[i] = 0;
    }
}
/* `name` points to a number, not to text. A and B (2 and 3) get a constant q of 0.1 with status 0;
   any other number gets q = 0 and status 1. The value 0.19 that main expects from cq0List follows
   from these two. */
static void FT_CALL GetFailureData(const int16_t* name, int16_t* type, float* lambda,
                                   float* ef_lambda, float* tau, float* ef_tau, float* freq,
                                   float* ef_freq, float* test_interval, float* q, float* ef_q,
                                   char* code, int16_t* status) {
    ++cbFailure;
    *type = 3;
    *lambda = *tau = *freq = *test_interval = 0;
    *ef_lambda = *ef_tau = *ef_freq = 1;
    *q = (*name == 2 || *name == 3) ? 0.1f : 0;
    *ef_q = 3;
    strcpy(code, "prob");
    *status = (*name == 2 || *name == 3) ? 0 : 1;
}
/* Trailing blanks are cut first, so "A   " finds A and gives 2. A blank or unknown name gives 99,
   outside the numbers in use. */
static int16_t FT_CALL GetNameNumber(const char* name, int16_t mode) {
    (void)mode;
    ++cbNameNumber;
    size_t n = strlen(name);
    while (n > 0 && name[n - 1] == ' ') --n;
    for (int i = 0; i < 3; ++i)
        if (strlen(NAMES[i]) == n && memcmp(NAMES[i], name, n) == 0) return (int16_t)(i + 1);
    return 99;
}
/* The inverse of GetNameNumber; a number outside 1 to 3 gives "?" rather than a null pointer. */
static const char* FT_CALL GetNameText(int16_t number) {
    ++cbNameText;
    return number >= 1 && number <= 3 ? NAMES[number - 1] : "?";
}

/* Inside the two functions below `name` is the parameter and st_name the stored array. Both sizes
   come from the same `entries`, so a field added to the record is copied without a change here. */
#define PUT_FIELD(name, entries) memcpy(st_##name, name, (entries) * sizeof(int16_t));
#define GET_FIELD(name, entries) memcpy(name, st_##name, (entries) * sizeof(int16_t));
static void FT_CALL PutCutSets(FT_CUTSET_RECORD(FT_CUTSET_PARAM, FT_LIST_SEP)) {
    ++cbPut;
    FT_CUTSET_RECORD(PUT_FIELD, )
}
/* Hands back what PutCutSets stored, so it gives zeros if nothing was put before. */
static void FT_CALL GetCutSets(FT_CUTSET_RECORD(FT_CUTSET_PARAM, FT_LIST_SEP)) {
    ++cbGet;
    FT_CUTSET_RECORD(GET_FIELD, )
}

/* Checked exported names, compiled in from the build's exports list. */
#ifndef FT_EXPECTED_EXPORTS
#error "FT_EXPECTED_EXPORTS must list the exports the DLL is built with"
#endif

/* Looks for the whole name in a comma-separated list. The lengths must agree too, so "cBirnbaum"
   does not match the entry "cBirnbaumStr". Blanks around a comma would count as part of a name. */
static int expected(const char* name) {
    const char* list = FT_EXPECTED_EXPORTS;
    size_t n = strlen(name);
    for (const char* p = list; *p;) {
        const char* q = strchr(p, ',');
        size_t len = q ? (size_t)(q - p) : strlen(p);
        if (len == n && memcmp(p, name, n) == 0) return 1;
        if (!q) break;
        p = q + 1;
    }
    return 0;
}

static float big[8][4096]; /* output arrays of the analyses */

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "ftengine.dll";
    HMODULE h = LoadLibraryA(path);
    if (!h) {
        printf("FAILED: LoadLibrary(%s): error %lu\n", path, (unsigned long)GetLastError());
        return 1;
    }

    /* Names and ordinals: each export present is the same function under both;
       exactly the exports listed are present. */
    for (int i = 0; i < NEXPORTS; ++i) {
        struct Export* e = &exports[i];
        e->fn = GetProcAddress(h, e->name);
        /* GetProcAddress takes an ordinal in place of a name when it is passed as a pointer whose
           upper bits are zero. */
        FARPROC by_ord = GetProcAddress(h, (LPCSTR)(uintptr_t)e->ordinal);
        /* The ! on each side reduces it to 0 or 1, so an export that is missing and one that is
           not listed both fail. */
        CHECK(!e->fn == !expected(e->name), "%s: %s by name", e->name,
              e->fn ? "exported but not listed" : "listed but not exported");
        /* Also holds for an absent export, where both lookups give null. */
        CHECK(by_ord == e->fn, "%s: ordinal %d gives %p, the name gives %p", e->name, e->ordinal,
              (void*)by_ord, (void*)e->fn);
    }
    CHECK(GetProcAddress(h, (LPCSTR)(uintptr_t)26) == 0, "ordinal 26 is exported");

    /* cVersion through the header's own prototype, by name and by ordinal 23. */
    __typeof__(&cVersion) version_by_name = (__typeof__(&cVersion))(void*)GetProcAddress(h, "cVersion");
    __typeof__(&cVersion) version_by_ord =
        (__typeof__(&cVersion))(void*)GetProcAddress(h, (LPCSTR)(uintptr_t)23);
    CHECK(version_by_name && version_by_name == version_by_ord, "cVersion by name and ordinal 23");
    if (version_by_name) {
        const char* v = version_by_name();
        CHECK(v && strcmp(v, "4.02") == 0, "cVersion gives \"%s\"", v ? v : "(null)");
    }

    int have;
    uint32_t r;
    /* Only the order tells the engine which callback is which, as all 13 go as plain slots; note
       that GetCutSets comes before PutCutSets. */
    r = call("cRegisterCallBacks", &have, 13, P(CheckCancel), P(ShowProgress), P(ShowStatus),
             P(WriteReportText), P(WriteMessage), P(SpareCallback), P(GetTreeInfo), P(GetPage),
             P(GetFailureData), P(GetNameNumber), P(GetNameText), P(GetCutSets), P(PutCutSets));
    CHECK(have, "cRegisterCallBacks missing");

    r = call("cVersion", &have, 0);
    if (have) CHECK(strcmp((const char*)(uintptr_t)r, "4.02") == 0, "cVersion");
    r = call("WEP", &have, 1, I(0));
    if (have) CHECK((int32_t)r == 1, "WEP gives %d", (int)(int32_t)r);
    r = call("cCanImport", &have, 0);
    /* A 16-bit result occupies only the low half of EAX; the cast drops the upper half, which may
       hold anything. */
    if (have) CHECK((int16_t)r == 0, "cCanImport gives %d", (int16_t)r);
    r = call("cCanSave", &have, 0);
    if (have) CHECK((int16_t)r == 1, "cCanSave gives %d", (int16_t)r);
    r = call("cLettersInPageID", &have, 0);
    if (have) CHECK((int16_t)r == 4, "cLettersInPageID gives %d", (int16_t)r);
    r = call("cMaxPages", &have, 0);
    if (have) CHECK((int16_t)r == 200, "cMaxPages gives %d", (int16_t)r);
    r = call("cSetExact", &have, 2, I(0), F(0.0f));
    if (have) CHECK((int16_t)r == 1, "cSetExact gives %d", (int16_t)r);

    /* Starting at -1 shows that a 0 found later was really written by the call. */
    int16_t nerr = -1, nwarn = -1;
    r = call("cVerifyTree", &have, 2, P(&nerr), P(&nwarn));
    if (have) {
        CHECK((int32_t)r == 100 && nerr == 0, "cVerifyTree gives %d, %d errors, %d warnings",
              (int)(int32_t)r, nerr, nwarn);
        r = call("cNoGates", &have, 0);
        if (have) CHECK((int16_t)r == 0, "cNoGates after cVerifyTree gives %d", (int16_t)r);
    }

    /* TOP = A or B: cut sets {A}, {B}; Qo = 1 - 0.9 * 0.9. */
    int identified;
    /* `identified` is kept apart from `have` because the exact values checked further down hold
       only once the cut sets have been found. */
    r = call("cCutIdentific", &identified, 3, I(5), I(0), I(1)); /* no module search */
    if (identified) {
        CHECK((int16_t)r == 200 && cbPut == 1 && st_ncutset[0] == 2,
              "cCutIdentific gives %d, %d hand-overs, %d cut sets", (int16_t)r, cbPut, st_ncutset[0]);
        /* Cut set c: GATEPOS pair (first position, order) at 2(c - 1). */
        int events = 0;
        for (int c = 0; c < 2 && c < st_ncutset[0]; ++c) {
            int pos = st_gatepos[2 * c], len = st_gatepos[2 * c + 1];
            CHECK(len == 1 && pos >= 1 && pos < 32000, "cut set %d at %d, order %d", c + 1, pos, len);
            /* The range is tested again because CHECK does not stop the run and a bad position
               would index outside st_tree. Positions count from 1, hence pos - 1. */
            if (len == 1 && pos >= 1 && pos < 32000) events |= 1 << st_tree[pos - 1];
        }
        /* Bits 1 and 2 give 2 + 4 = 6, in whichever order the sets come; the same set twice would
           give only 2 or 4. */
        CHECK(events == 6, "the cut sets are not {1} and {2}");
    }
    r = call("cNoGates", &have, 0);
    if (have && identified) CHECK((int16_t)r == 1, "cNoGates gives %d", (int16_t)r);
    r = call("cNoBasics", &have, 0);
    if (have && identified) CHECK((int16_t)r == 2, "cNoBasics gives %d", (int16_t)r);
    r = call("cLoadFailureData", &have, 0);
    if (have && identified) CHECK((int32_t)r == 1300, "cLoadFailureData gives %d", (int)(int32_t)r);
    r = call("cLoadCutset", &have, 0);
    if (have && identified) CHECK((int16_t)r == 0 && cbGet == 1, "cLoadCutset gives %d", (int16_t)r);

    float times[4] = {1.0f, 10.0f, 100.0f, 1000.0f};
    r = call("cq0List", &have, 6, I(4), P(times), P(big[0]), P(big[1]), P(big[2]), P(big[3]));
    if (have && identified) {
        CHECK((int32_t)r == 400, "cq0List gives %d", (int)(int32_t)r);
        /* q is the same at all four times because the failure data is a constant probability: 1 -
           0.9 * 0.9 = 0.19. The tolerance allows for float rounding. */
        for (int i = 0; i < 4; ++i)
            CHECK(fabs(big[3][i] - 0.19) < 1e-6, "cq0List q(%g) = %g", times[i], big[3][i]);
    }
    r = call("cListCuts", &have, 3, I(10), I(0), F(1.0f));
    if (have && identified) CHECK((int32_t)r == 300 && cbReport > 0, "cListCuts gives %d", (int)(int32_t)r);

    /* The analyses on the cut sets: checked for the calling convention and
       their status family. */
    int16_t evnames[2] = {2, 3}, small[2] = {0, 0}, seed = 1234, counts[64] = {0}, notop = 0;
    r = call("cVeselyFussell", &have, 4, F(1.0f), I(2), P(evnames), P(big[0]));
    /* Dividing by 100 keeps the family only: any status from 900 to 999 passes. The checks below
       work the same way. */
    if (have) CHECK((int16_t)r / 100 == 9, "cVeselyFussell gives %d", (int16_t)r);
    r = call("cBirnbaum", &have, 6, F(1.0f), I(2), P(evnames), P(big[0]), P(big[1]), P(big[2]));
    if (have) CHECK((int16_t)r / 100 == 10, "cBirnbaum gives %d", (int16_t)r);
    r = call("cBirnbaumStr", &have, 6, F(1.0f), I(2), P(evnames), P(big[0]), P(big[1]), P(big[2]));
    if (have) CHECK((int16_t)r / 100 == 11, "cBirnbaumStr gives %d", (int16_t)r);
    r = call("cMeasureIPandCR", &have, 8, F(1.0f), I(2), P(evnames), P(big[0]), P(big[1]),
             P(big[2]), I(-1), I(2));
    if (have) CHECK((int32_t)r / 100 == 13 || (int32_t)r / 100 == 23, "cMeasureIPandCR gives %d",
                    (int)(int32_t)r);
    r = call("cSmallest", &have, 3, I(2), P(evnames), P(small));
    if (have) CHECK((int16_t)r / 100 == 14, "cSmallest gives %d", (int16_t)r);
    r = call("cFreqTop", &have, 2, F(1.0f), P(big[0]));
    if (have) CHECK((int16_t)r / 100 == 8, "cFreqTop gives %d", (int16_t)r);
    r = call("cR0Int", &have, 8, F(10.0f), I(10), F(0.5f), P(big[0]), P(big[1]), P(big[2]),
             P(big[3]), P(big[4]));
    if (have) CHECK((int32_t)r / 100 == 7 || (int32_t)r == 699, "cR0Int gives %d", (int)(int32_t)r);
    /* The ten single outputs share the start of big[0], one float each, while the arrays get rows
       of their own. Earlier results there are overwritten, which is fine as only the status is
       checked. */
    r = call("cR0Sim", &have, 18, F(10.0f), I(10), P(&seed), P(big[0]), P(big[0] + 1),
             P(big[0] + 2), P(big[0] + 3), P(big[0] + 4), P(big[0] + 5), P(big[0] + 6),
             P(big[0] + 7), P(big[0] + 8), P(big[0] + 9), P(big[1]), P(big[2]), P(counts),
             P(big[3]), P(&notop));
    if (have) CHECK((int32_t)r / 100 == 6 || (int32_t)r == 599, "cR0Sim gives %d", (int)(int32_t)r);
    r = call("cUncertainty", &have, 11, F(1.0f), I(10), P(&seed), P(big[0]), P(big[0] + 1),
             P(big[0] + 2), P(big[0] + 3), P(big[0] + 4), P(big[1]), P(big[2]), P(big[3]));
    if (have) CHECK((int16_t)r / 100 == 5, "cUncertainty gives %d", (int16_t)r);

    CHECK(cbSpare == 0, "SpareCallback was called");
    int ncalled = 0;
    for (int i = 0; i < NEXPORTS; ++i) {
        /* Fails for an export that is in the DLL but that no call() above reached, so a new table
           entry needs a call as well. */
        if (exports[i].fn && !called[i]) CHECK(0, "%s is exported but was not called", exports[i].name);
        ncalled += called[i];
    }
    /* Comes after the last call, since the pointers in `exports` are invalid once the DLL is
       unloaded. */
    FreeLibrary(h);
    printf("%d exports called with the stack checked; %d failures\n", ncalled, failures);
    return failures ? 1 : 0;
}
