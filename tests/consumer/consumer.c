/* A program built against an installed ftengine: registers callbacks, checks
   cVersion against the version its build found, cMaxPages, and one callback. */
#include <stdio.h>
#include <string.h>

#include <ftengine/ftengine.h>

/* Raised by get_tree_info and read by main after cVerifyTree, as proof that the library really
   calls back into this program. */
static int tree_info_calls;

static int16_t FT_CALL check_cancel(void) { return 0; }
static void FT_CALL show_progress(int16_t percent) { (void)percent; }
static void FT_CALL show_text(const char* text) { (void)text; }
static void FT_CALL spare(int32_t value) { (void)value; }
/* No pages at all. */
static void FT_CALL get_tree_info(int16_t* count, char* ids, char* tops, int16_t* kinds) {
    (void)ids, (void)tops, (void)kinds;
    /* Counted before the empty answer is given, since main cares only that the call arrived. */
    ++tree_info_calls;
    *count = 0;
}
static void FT_CALL get_page(const char* id, int16_t* count, char* names, int16_t* numbers,
                             int16_t* field2, int16_t* field3, int16_t* kinds, int16_t* outputs,
                             int16_t* kvals) {
    (void)id, (void)names, (void)numbers, (void)field2, (void)field3, (void)kinds, (void)outputs, (void)kvals;
    *count = 0;
}
/* Sets only the status; the other outputs keep whatever the caller put in them. */
static void FT_CALL get_failure_data(const int16_t* name, int16_t* type, float* lambda, float* ef_lambda,
                                     float* tau, float* ef_tau, float* freq, float* ef_freq,
                                     float* test_interval, float* q, float* ef_q, char* code,
                                     int16_t* status) {
    (void)name, (void)type, (void)lambda, (void)ef_lambda, (void)tau, (void)ef_tau, (void)freq;
    (void)ef_freq, (void)test_interval, (void)q, (void)ef_q, (void)code;
    *status = 1;
}
static int16_t FT_CALL get_name_number(const char* name, int16_t mode) {
    (void)name, (void)mode;
    /* The same number for any name, so distinct names are not told apart. */
    return 1;
}
static const char* FT_CALL get_name_text(int16_t number) {
    (void)number;
    /* A string literal has static storage, so the pointer stays valid after the return. */
    return "";
}
/* Serves both the get and the put slot, which share one signature, and leaves the arrays
   untouched. */
static void FT_CALL cut_sets(int16_t* a, int16_t* b, int16_t* c, int16_t* d, int16_t* e, int16_t* f,
                             int16_t* g, int16_t* h, int16_t* i, int16_t* j, int16_t* k, int16_t* l,
                             int16_t* m, int16_t* n, int16_t* o, int16_t* p, int16_t* q) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f, (void)g, (void)h, (void)i;
    (void)j, (void)k, (void)l, (void)m, (void)n, (void)o, (void)p, (void)q;
}

/* argv[1]: the package version the build found ("4.2"); cVersion gives it
   with a two-digit minor ("4.02"). */
int main(int argc, char** argv) {
    int major = 0, minor = 0;
    /* Exit code 2 means a missing or unreadable version argument, 1 a failed check. Anything after
       the minor number is ignored, so "4.2.1" reads as 4 and 2. */
    if (argc < 2 || sscanf(argv[1], "%d.%d", &major, &minor) != 2) return 2;
    char expected[16];
    /* Pads the minor to two digits: 4.2 becomes "4.02" and 4.12 stays "4.12", as strcmp needs an
       exact match. */
    snprintf(expected, sizeof expected, "%d.%02d", major, minor);

    /* Registration has to come before cVerifyTree, which reaches the drawing through these
       callbacks. The order of the arguments decides which role each function gets. */
    cRegisterCallBacks(check_cancel, show_progress, show_text, show_text, show_text, spare,
                       get_tree_info, get_page, get_failure_data, get_name_number, get_name_text,
                       cut_sets, cut_sets);
    if (strcmp(cVersion(), expected) != 0) {
        fprintf(stderr, "cVersion %s, package %s\n", cVersion(), argv[1]);
        return 1;
    }
    if (cMaxPages() != 200) {
        fprintf(stderr, "cMaxPages %d\n", cMaxPages());
        return 1;
    }
    int16_t nerr = 0, nwarn = 0;
    /* The error and warning counts are not checked; this call is made to trigger GetTreeInfo. */
    cVerifyTree(&nerr, &nwarn);
    if (tree_info_calls == 0) {
        fprintf(stderr, "GetTreeInfo never called\n");
        return 1;
    }
    printf("ftengine %s: %d pages\n", cVersion(), cMaxPages());
    return 0;
}
