/* ftengine: fault-tree analysis engine, C interface for the host editor.
   The host registers 13 callbacks, then calls one export per analysis request. */
#ifndef FTENGINE_FTENGINE_H
#define FTENGINE_FTENGINE_H

#include <stdint.h>

/* Calling convention of every export and callback: the callee removes its
   arguments on 32-bit Windows (stdcall); the platform default elsewhere. */
#if defined(_WIN32) && !defined(_WIN64)
#define FT_CALL __stdcall
#else
#define FT_CALL
#endif

#ifdef FTENGINE_BUILDING
#if defined(_WIN32)
#define FT_EXPORT_DECL
#else
#define FT_EXPORT_DECL __attribute__((visibility("default")))
#endif
#else
#define FT_EXPORT_DECL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
   Host callbacks, in registration (slot) order. Texts are NUL-terminated.
   16-bit values by value occupy a 4-byte slot; only the low 16 bits count.
   ------------------------------------------------------------------------- */

/* 1: polled between units of long work. 0 = go on, negative = the user
   cancelled; some loops also stop on a positive answer. */
typedef int16_t(FT_CALL* FtCheckCancel)(void);
/* 2: progress as a whole percentage. */
typedef void(FT_CALL* FtShowProgress)(int16_t percent);
/* 3: a status text. */
typedef void(FT_CALL* FtShowStatus)(const char* text);
/* 4: one rich-text fragment of a report. */
typedef void(FT_CALL* FtWriteReportText)(const char* text);
/* 5: one message line (an error, a warning or a continuation). */
typedef void(FT_CALL* FtWriteMessage)(const char* text);
/* 6: stored, never called. */
typedef void(FT_CALL* FtSpareCallback)(int32_t value);
/* 7: the page list. The host writes count (at most 200) and, for page i from
   1: its identifier at ids + 5(i-1) (at most 4 characters, NUL-terminated),
   the name of the page's top symbol at tops + 17(i-1) (at most 16 characters;
   empty for the top page) and in kinds[i-1] 'G' (gate) or 'B' (basic event). */
typedef void(FT_CALL* FtGetTreeInfo)(int16_t* count, char* ids, char* tops, int16_t* kinds);
/* 8: one page. page_id points at 4 characters (a NUL may or may not follow).
   For symbol i from 1 to count (at most 49): name at names + 17(i-1)
   (NUL-terminated, at most 16 characters), numbers[i-1] (the symbols of a page
   are numbered 1..count, each once), field2, field3 (stored, not used),
   kinds[i-1], outputs[i-1] (the number of the symbol it is connected into,
   0 for none), kvals[i-1] (k of a k-out-of-n OR gate). */
typedef void(FT_CALL* FtGetPage)(const char* page_id, int16_t* count, char* names,
                                 int16_t* numbers, int16_t* field2, int16_t* field3,
                                 int16_t* kinds, int16_t* outputs, int16_t* kvals);
/* 9: the failure-data record of name number `name`: model type (1 house,
   2 frequency, 3 probability, 4 tested, 5 repairable, 6 non-repairable),
   failure rate and its error factor, mean down time and its error factor,
   frequency and its error factor, test interval, probability and its error
   factor, a 4-character code (room for a NUL follows) and the lookup status
   (1 no record; 11/21 no reliability and no uncertainty data; 12/22 no
   uncertainty data; 13/23 no reliability data; other values complete). */
typedef void(FT_CALL* FtGetFailureData)(const int16_t* name, int16_t* type, float* lambda,
                                        float* ef_lambda, float* tau, float* ef_tau,
                                        float* freq, float* ef_freq, float* test_interval,
                                        float* q, float* ef_q, char* code, int16_t* status);
/* 10: the host's 16-bit number of a name (mode 0 gate, 1 basic event). A name
   of the full 16 characters arrives followed by one blank: ignore trailing
   blanks. */
typedef int16_t(FT_CALL* FtGetNameNumber)(const char* name, int16_t mode);
/* 11: the text (at most 16 characters) of a name number. */
typedef const char*(FT_CALL* FtGetNameText)(int16_t number);
/* 12, 13: the cut set record, 17 addresses: order, passes, top, number of cut
   sets, GATEPOS (5500 pairs: first position and order of each cut set), NTREE,
   TREE (32000 event codes), NGATE, NAMEL1 (1000), NBASIC, NAMEL2 (1000),
   NEXTMOD, MODHEAD (100), NEXTNODE, NODETYPE, NODEDOWN, NODENEXT (1000 each).
   PutCutSets: store it; GetCutSets: write back what was stored.
   FT_CUTSET_RECORD(X, SEP) lists the fields in this order as X(name, entries)
   (entries: 1 for a count, else the length of the table), with SEP between
   two fields (FT_LIST_SEP, a comma, for parameter and argument lists). */
#define FT_CUTSET_RECORD(X, SEP)                                                          \
    X(order, 1) SEP X(passes, 1) SEP X(top, 1) SEP X(ncutset, 1) SEP X(gatepos, 11000) SEP \
    X(ntree, 1) SEP X(tree, 32000) SEP X(ngate, 1) SEP X(namel1, 1000) SEP X(nbasic, 1) SEP \
    X(namel2, 1000) SEP X(nextmod, 1) SEP X(modhead, 100) SEP X(nextnode, 1) SEP          \
    X(nodetype, 1000) SEP X(nodedown, 1000) SEP X(nodenext, 1000)
#define FT_LIST_SEP ,
#define FT_CUTSET_PARAM(name, entries) int16_t* name
typedef void(FT_CALL* FtCutSetRecord)(FT_CUTSET_RECORD(FT_CUTSET_PARAM, FT_LIST_SEP));
typedef FtCutSetRecord FtGetCutSets;
typedef FtCutSetRecord FtPutCutSets;

/* The 13 callbacks in slot order, as cRegisterCallBacks takes them. */
typedef struct FtCallbacks {
    FtCheckCancel checkCancel;
    FtShowProgress showProgress;
    FtShowStatus showStatus;
    FtWriteReportText writeReportText;
    FtWriteMessage writeMessage;
    FtSpareCallback spare;
    FtGetTreeInfo getTreeInfo;
    FtGetPage getPage;
    FtGetFailureData getFailureData;
    FtGetNameNumber getNameNumber;
    FtGetNameText getNameText;
    FtGetCutSets getCutSets;
    FtPutCutSets putCutSets;
} FtCallbacks;

/* ---------------------------------------------------------------------------
   Exports (ordinals 1 to 25 in this order). Register the callbacks first.
   Quantifying exports need a cut set store (cCutIdentific or cLoadCutset).
   A status result is base + s with s = 0 for success; base - 1 means a
   scratch table could not be had. The host must not call exports
   concurrently or from inside a callback.
   ------------------------------------------------------------------------- */

/* 1: library exit procedure; answers 1. */
FT_EXPORT_DECL int32_t FT_CALL WEP(int32_t unused);
/* 2: Birnbaum importance at time t of the n events named (host name numbers)
   into ib, with Qo given the event false (q0) and true (q1); the arrays hold
   n entries. Exact mode (cSetExact) uses the exact calculation for q0, q1.
   1000 + s: 1001 Qo (upper bound) at t not above 0, 1002 exact mode and the
   cut sets beyond the exact calculation (outputs untouched on both), 1003 the
   exact calculation of one event failed or was cancelled (the entries before
   it are written). A name that is no basic event has ib 0, q0 = q1 = Qo. */
FT_EXPORT_DECL int16_t FT_CALL cBirnbaum(float t, int16_t n, int16_t* names, float* ib,
                                         float* q0, float* q1);
/* 3: structural Birnbaum importance: cBirnbaum with every event at
   probability 0.5 (t has no effect); the host's failure data are read back
   afterwards (GetFailureData per event). 1100 + s, s as cBirnbaum. */
FT_EXPORT_DECL int16_t FT_CALL cBirnbaumStr(float t, int16_t n, int16_t* names, float* ib,
                                            float* q0, float* q1);
/* 4: answers 0: no import. */
FT_EXPORT_DECL int16_t FT_CALL cCanImport(void);
/* 5: answers 1: saving cut sets is supported. */
FT_EXPORT_DECL int16_t FT_CALL cCanSave(void);
/* 6: reads the page list and pages, forms the tree, and finds the minimal
   cut sets up to `order` of the gate whose host name number is `top`, after
   `passes` passes of the module search. On success only, hands the store to
   the host with one PutCutSets. 200 + s: 200 found; 202 + s the expansion or
   traversal ended with status s > 0 (204 traversal stack or cut set store
   full, 205 the gate has no or an empty record, 206 an inner gate has no
   record; 202 + a positive poll answer); 209 cancelled; 210 tree formation
   failed (the reason is in the message lines); 211 house events left the top
   gate without inputs; 214 failure data out of range. After a failure no cut
   sets are available. */
FT_EXPORT_DECL int16_t FT_CALL cCutIdentific(int16_t order, int16_t passes, int16_t top);
/* 7: top event frequency at time t into *frequency (expected top events per
   unit time). 800 + s: 801 a cut set with two initiating elements, 802 a cut
   set without an element with a failure rate, 803 the exact calculation
   failed or was cancelled (801 to 803: *frequency holds the sum so far), 804 a
   cut set without time-dependent event (*frequency not written), 805 frequency
   is null. */
FT_EXPORT_DECL int16_t FT_CALL cFreqTop(float t, float* frequency);
/* 8: answers 4: letters in a page identifier. */
FT_EXPORT_DECL int16_t FT_CALL cLettersInPageID(void);
/* 9: writes the cut set report through WriteReportText: the cut sets up to
   order `count`, then the modules. mode 0 lists cut sets only; other modes add
   the values at time t (importance and unavailability). Answers 300. Needs a
   cut set store (cCutIdentific or cLoadCutset). */
FT_EXPORT_DECL int32_t FT_CALL cListCuts(int16_t count, int16_t mode, float t);
/* 10: reloads the cut sets the host stored (GetCutSets), then transfers the
   failure data as cLoadFailureData does; shows "Refreshing cutsets in memory"
   and "Cutsets refreshed successfully". Answers 0. A record that is not
   exactly what PutCutSets handed over (counts, positions or codes outside the
   tables, module trees that are not trees), or no GetCutSets callback, leaves
   an empty store, skips the transfer and the second text, and answers 1. */
FT_EXPORT_DECL int16_t FT_CALL cLoadCutset(void);
/* 11: re-reads the failure data of the current basic events (GetFailureData
   per event) without touching the cut sets. 1300 + s: 1301 some record out of
   range (such an event gets neutral values). */
FT_EXPORT_DECL int32_t FT_CALL cLoadFailureData(void);
/* 12: answers 200: maximum number of pages. */
FT_EXPORT_DECL int16_t FT_CALL cMaxPages(void);
/* 13: converts the measures m of the n events from kind `from` to kind `to`
   (0 Birnbaum, 1 improvement potential, 2 criticality): 0->1, 0->2, 1->2,
   2->1; towards 1 also a = 1 - Qo and b = m + a. from < 0 first runs
   cBirnbaum(t, n, names, m, a, b) and converts from 0. 1300 + s: 1301 Qo at t
   cannot be computed or not above 0, 1302 from = to, 1303 no such conversion
   (m unchanged); 2300 + s when the Birnbaum step failed with status s. */
FT_EXPORT_DECL int32_t FT_CALL cMeasureIPandCR(float t, int16_t n, int16_t* names, float* m,
                                               float* a, float* b, int16_t from, int16_t to);
/* 14: number of basic events of the tree formed or reloaded last. */
FT_EXPORT_DECL int16_t FT_CALL cNoBasics(void);
/* 15: number of gates of the tree formed or reloaded last. */
FT_EXPORT_DECL int16_t FT_CALL cNoGates(void);
/* 16: time integration of the top event reliability over [0, T] with n steps
   growing by the factor ratio, plus 8 points at 1.1 T .. 1.1^8 T: times and
   reliability hold n + 9 entries; expected top events in [0, T], their mean
   frequency, and the integral of the reliability over the whole grid.
   700 + s: 701 cancelled (the arrays hold the points so far), 702 a cut set
   without time-dependent event (nothing written), 703 n outside 1..202,
   T or ratio not above 0, a grid that does not rise in 4-byte reals, or a null
   address (nothing written); 699 work area not available. */
FT_EXPORT_DECL int32_t FT_CALL cR0Int(float T, int16_t n, float ratio, float* expected,
                                      float* mean_frequency, float* reliability_integral,
                                      float* times, float* reliability);
/* 17: Monte Carlo simulation of n top event histories over [0, T]; seed is
   in/out (the generator state on return, so a next call continues the
   sequence; a seed outside 0..16383 runs as its remainder modulo 16384);
   mean and standard error of the number of top events, the frequency, the
   availability, the presence at T and the time to the first top event;
   reliability at 16 times 0, T/15, .., T; counts 0..20 with the fraction of
   histories with each (the last for 20 or more); histories without top
   event. 600 done; 601 cancelled (only mean_top written: the running count
   of the interrupted history); 602 a cut set without time-dependent event;
   603 n < 2 or T not a positive finite number (nothing done, seed kept); 599
   work tables not available. */
FT_EXPORT_DECL int32_t FT_CALL cR0Sim(float T, int16_t n, int16_t* seed, float* mean_top,
                                      float* mean_top_se, float* frequency, float* frequency_se,
                                      float* availability, float* availability_se,
                                      float* present, float* present_se, float* mttf,
                                      float* mttf_se, float* rel_times, float* reliability,
                                      int16_t* counts, float* count_fractions,
                                      int16_t* no_top);
/* 18: stores the 13 host callbacks (a later call replaces all of them). */
FT_EXPORT_DECL void FT_CALL cRegisterCallBacks(FtCheckCancel check_cancel,
                                               FtShowProgress show_progress,
                                               FtShowStatus show_status,
                                               FtWriteReportText write_report_text,
                                               FtWriteMessage write_message,
                                               FtSpareCallback spare, FtGetTreeInfo get_tree_info,
                                               FtGetPage get_page,
                                               FtGetFailureData get_failure_data,
                                               FtGetNameNumber get_name_number,
                                               FtGetNameText get_name_text,
                                               FtGetCutSets get_cut_sets,
                                               FtPutCutSets put_cut_sets);
/* 19: exact-calculation options, taken as given: mode 1 or less, the
   minimal cut upper bound; 2 or more, the exact calculation (ERAC), which
   stops when (upper - lower)/upper is not above `tolerance` (0: to the end).
   Answers 1. */
FT_EXPORT_DECL int16_t FT_CALL cSetExact(int16_t mode, float tolerance);
/* 20: order of the smallest cut set containing each of the n events
   directly into small (0: none, also for an event inside a module). 1400. */
FT_EXPORT_DECL int16_t FT_CALL cSmallest(int16_t n, int16_t* names, int16_t* small);
/* 21: lognormal Monte Carlo uncertainty of Qo(t) from n samples, the
   generator started at *seed (read, not written back; a negative seed starts
   from its residue modulo 16384). The d and lambda of the (at most) ten events
   ranked highest by Vesely-Fussell numerator x error factor are sampled; in
   exact mode every sample is scaled by exact / upper bound at the point
   values. Writes mean, variance (divisor n - 1), sd, min, max; levels and
   values (13 percentiles 0.01 ... 0.99) when n >= 51, else values[0] = -1;
   samples[0..n-1], sorted when n >= 51. 500; 501 no error factor above 1;
   502 exact mode and the exact calculation could not be prepared or run;
   503 exact mode and Qo(t) <= 0; 504 cancelled (the samples drawn so far
   stay); 505 no spread (also n < 2; n <= 0 writes no sample). On 501 to 505
   the statistics are not written. */
FT_EXPORT_DECL int16_t FT_CALL cUncertainty(float t, int16_t n, int16_t* seed, float* mean,
                                            float* variance, float* sd, float* min,
                                            float* max, float* levels, float* values,
                                            float* samples);
/* 22: verifies the drawing in seven passes (progress 14 ... 100, cancellable
   before each pass); every finding is a message line ("Error: ...",
   "Warning: ..." or a continuation). Error and warning counts into *nerr,
   *nwarn. Answers 100, completed or cancelled; 99 with nerr 1 when its work
   tables cannot be had. Discards any formed tree and cut sets: cNoGates and
   cNoBasics answer 0 until the next cCutIdentific or cLoadCutset. */
FT_EXPORT_DECL int32_t FT_CALL cVerifyTree(int16_t* nerr, int16_t* nwarn);
/* 23: the constant text "4.02"; the host must not change or free it. */
FT_EXPORT_DECL const char* FT_CALL cVersion(void);
/* 24: Vesely-Fussell importance at time t of the n events named into vf
   (minimal cut form also in exact mode). 900 + s: 901 Qo (upper bound) at t
   not above 0, 902 exact mode and the cut sets beyond the exact calculation
   (vf untouched on both). A name that is no basic event has 0. */
FT_EXPORT_DECL int16_t FT_CALL cVeselyFussell(float t, int16_t n, int16_t* names, float* vf);
/* 25: top event unavailability at the n time points of times (each array
   holds n values): q, the minimal cut upper bound; in exact mode also lower,
   upper and gap (the arrays are untouched otherwise). 400 + s: 400 done (n <= 0
   writes nothing); 401 exact mode with more than 2250 cut sets or more than
   64 events and modules in them (also for n = 0); 402 cancelled (points up to the current one are
   filled); 400 + s another status of the exact evaluation of one point. */
FT_EXPORT_DECL int32_t FT_CALL cq0List(int16_t n, float* times, float* lower, float* upper,
                                       float* gap, float* q);

#ifdef __cplusplus
}
#endif

#endif
