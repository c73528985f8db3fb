// Failure-data lookup (name numbers, the record and its dummy completion) and
// the transfer of the records into d, lambda and the error factors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "TestHost.h"
#include "bridges/Logerror.h"
#include "failuredata/Transfail.h"
#include "failuredata/Wfilelib.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "test_fixture.h"

namespace {

// Checks the path of a failure record from the test host into the engine. A lookup copies the
// host's record into the F and EF globals, or puts dummy values there, and TRANSFAIL turns the
// record of each basic event into DPAR, LAMBDA and two EFACT entries. Lookup tests add a record,
// call the lookup and read the globals; transfer tests set NBASIC and NAMEL2 first, because these
// tell TRANSFAIL which events to visit. The tables and the host are shared global state that
// Fresh::SetUp resets before a test, so a test looping over cases has to clear what the former
// case left.
const char* const DUMMYLINE = "Warning: Event not found in database. Dummy data used";
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

struct FailureData : th::Fresh {
    static ft::Name name(const char* s) {
        ft::Name n;
        ft::FLDSET(n, s);
        return n;
    }
    // Values come paired with their error factor, except test, which has none: rec(5, 1.0E-3f, 3,
    // 10, 2, ...) is a rate of 1.0E-3 with factor 3 and a tau of 10 with factor 2.
    static th::Failure rec(int16_t type, float lambda, float efl, float tau, float eft, float freq,
                           float eff, float test, float q, float efq, const char* code,
                           int16_t status) {
        th::Failure f;
        f.type = type;
        f.lambda = lambda;
        f.efLambda = efl;
        f.tau = tau;
        f.efTau = eft;
        f.freq = freq;
        f.efFreq = eff;
        f.test = test;
        f.q = q;
        f.efQ = efq;
        f.code = code;
        f.status = status;
        return f;
    }
};

// Leaves out the error factors and FFOUND because they differ between callers: an unknown name
// gives factors of 1 and no record found, while status 13 keeps the host's factors and counts as
// found.
void expectDummyValues() {
    EXPECT_EQ(ft::FTYPE, 5);
    EXPECT_EQ(ft::FLAMBDA, -1.0f);
    EXPECT_EQ(ft::FTAU, -1.0f);
    EXPECT_EQ(ft::FTEST, -1.0f);
    EXPECT_EQ(ft::FFREQ, -1.0f);
    EXPECT_EQ(ft::FQ, -1.0f);
    // The length 4 is needed on both sides, since the code is three blanks and a zero byte; a
    // string made from the bare literal would end before the zero.
    EXPECT_EQ(std::string(ft::FCODE.data(), 4), std::string("   \0", 4));
}

TEST_F(FailureData, UnknownNameGivesDummyRecordAndOneWarning) {
    ft::READFAIL(name("PUMP"));
    EXPECT_EQ(th::host().messages(), std::vector<std::string>{DUMMYLINE});
    expectDummyValues();
    EXPECT_EQ(ft::EFLAMBDA, 1.0f);
    EXPECT_EQ(ft::EFTAU, 1.0f);
    EXPECT_FALSE(ft::FFOUND);
    EXPECT_FALSE(ft::FRELOK);
    // the name went to the host as a basic-event name, then its number
    ASSERT_EQ(th::host().calls.size(), 3u);
    EXPECT_EQ(th::host().calls[0].fn, "GetNameNumber");
    EXPECT_EQ(th::host().calls[0].args, (std::vector<std::string>{"PUMP             ", "1"}));
    EXPECT_EQ(th::host().calls[1].fn, "GetFailureData");
    EXPECT_EQ(th::host().calls[1].args[0], std::to_string(th::host().number("PUMP")));
}

// Number 0 ends in the same dummy record and warning as an unknown name, but the decision has to
// fall before the host call.
TEST_F(FailureData, NameNumberZeroIsNoRecordWithoutAskingTheHost) {
    ft::RFAIL(0);
    EXPECT_EQ(th::host().count("GetFailureData"), 0);
    EXPECT_EQ(th::host().messages(), std::vector<std::string>{DUMMYLINE});
    expectDummyValues();
    EXPECT_FALSE(ft::FFOUND);
}

// In these cases a last digit of 2 keeps the reliability values only, 3 the error factors only and
// 1 neither, while 0 and 7 keep both. FFOUND is true for all eight and no warning appears, so only
// FRELOK tells that the values are dummies.
TEST_F(FailureData, LookupStatusFamilies) {
    // values 2.0 .. 11.0 and error factors 3, 4, 5, 6 mark what was kept
    struct Case { int16_t status; bool reliability, uncertainty; };
    const Case cases[] = {
        {0, true, true},   {7, true, true},    {12, true, false}, {22, true, false},
        {13, false, true}, {23, false, true},  {11, false, false}, {21, false, false},
    };
    for (const Case& c : cases) {
        // Clears the former case's record and messages. The loop does not touch the record
        // globals, so a value the lookup fails to set shows up: status 13 comes after 22, which
        // left FLAMBDA at 2.0, and has to bring it to -1.
        th::host().reset();
        th::host().install();
        th::host().addFailure("V1", rec(6, 2.0f, 3.0f, 4.0f, 4.0f, 5.0f, 5.0f, 7.0f, 0.5f, 6.0f,
                                        "ab", c.status));
        ft::READFAIL(name("V1"));
        SCOPED_TRACE(c.status);
        EXPECT_TRUE(th::host().messages().empty());
        EXPECT_TRUE(ft::FFOUND);
        EXPECT_EQ(ft::FRELOK, c.reliability);
        if (c.reliability) {
            EXPECT_EQ(ft::FTYPE, 6);
            EXPECT_EQ(ft::FLAMBDA, 2.0f);
            EXPECT_EQ(ft::FTAU, 4.0f);
            EXPECT_EQ(ft::FFREQ, 5.0f);
            EXPECT_EQ(ft::FTEST, 7.0f);
            EXPECT_EQ(ft::FQ, 0.5f);
            // A short code is filled up with zero bytes, unlike the dummy code, which starts with
            // three blanks.
            EXPECT_EQ(std::string(ft::FCODE.data(), 4), std::string("AB\0\0", 4));
        } else {
            expectDummyValues();
        }
        // An error factor that is not kept becomes 1, whereas the reliability values become -1.
        const float efl = c.uncertainty ? 3.0f : 1.0f, eft = c.uncertainty ? 4.0f : 1.0f,
                    eff = c.uncertainty ? 5.0f : 1.0f, efq = c.uncertainty ? 6.0f : 1.0f;
        EXPECT_EQ(ft::EFLAMBDA, efl);
        EXPECT_EQ(ft::EFTAU, eft);
        EXPECT_EQ(ft::EFFREQ, eff);
        EXPECT_EQ(ft::EFQ, efq);
    }
}

TEST_F(FailureData, CodeIsUpperCased) {
    th::host().addFailure("H", rec(1, 0, 1, 0, 1, 0, 1, 0, 0, 1, "f", 0));
    ft::READFAIL(name("H"));
    EXPECT_EQ(std::string(ft::FCODE.data(), 4), std::string("F\0\0\0", 4));
    // Adds the same name again; the second lookup has to deliver this record and not the first.
    // Its four characters fill the field, leaving no room for a closing zero.
    th::host().addFailure("H", rec(1, 0, 1, 0, 1, 0, 1, 0, 0, 1, "xfy1", 0));
    ft::READFAIL(name("H"));
    EXPECT_EQ(std::string(ft::FCODE.data(), 4), "XFY1");
}

TEST_F(FailureData, InternalGateNamesAreAnsweredWithoutTheHost) {
    ft::Name internal;
    internal.fill(' ');
    internal[0] = '@';
    // Where char is signed this byte reads back as -2, so it has to be compared as a char; a
    // comparison with the int 254 would fail.
    internal[1] = char(254);
    internal[2] = '1';
    internal[3] = '7';
    int16_t number = 0;
    // In mode 0 the digits after the two lead characters give the number, negated: "17" becomes
    // -17. The sign keeps internal gates apart from host names, whose numbers are expected above 0
    // below.
    ft::FAILNO(internal, number, 0);
    EXPECT_EQ(number, -17);
    EXPECT_EQ(th::host().count("GetNameNumber"), 0);
    // as a basic-event name the same text is the host's business
    ft::FAILNO(internal, number, 1);
    EXPECT_EQ(th::host().count("GetNameNumber"), 1);
    EXPECT_GT(number, 0);
    // an ordinary gate name goes to the host in mode 0
    ft::FAILNO(name("G1"), number, 0);
    ASSERT_EQ(th::host().count("GetNameNumber"), 2);
    EXPECT_EQ(th::host().calls.back().args[1], "0");
    EXPECT_EQ(number, th::host().number("G1"));
}

TEST_F(FailureData, SymbolLookupUsesTheSlotNameAsBasicEvent) {
    ft::FROMHOST(ft::SYMNAME(3).data(), ft::IDLEN, "VALVE", 17);
    ft::KIND(3) = 2;  // whatever the kind: looked up as a basic event
    th::host().addFailure("VALVE", rec(3, 0, 1, 0, 1, 0, 1, 0, 0.01f, 2.0f, "", 0));
    ft::LKUPFAIL(3);
    // At least two calls must exist before calls[0] is read. The name arrives here without
    // trailing blanks, unlike the one READFAIL passed for PUMP.
    ASSERT_GE(th::host().calls.size(), 2u);
    EXPECT_EQ(th::host().calls[0].args, (std::vector<std::string>{"VALVE", "1"}));
    EXPECT_EQ(ft::FTYPE, 3);
    EXPECT_EQ(ft::FQ, 0.01f);
    EXPECT_EQ(ft::EFQ, 2.0f);
    EXPECT_TRUE(th::host().messages().empty());
}

// ---- transfer ----

struct Expect { float d, lambda, efd, efl; int16_t status; };

// The tolerance is relative, one part in a million, so a wanted 0 has to be met exactly, and a NaN
// fails because every ordered comparison with it is false. x.status is not compared here, since
// TRANSFAIL returns one status for all events together.
void expectEvent(int e, const Expect& x) {
    auto near = [](float got, float want) {
        if (want == 0.0f) return got == 0.0f;
        return std::fabs(got - want) <= 1e-6f * std::fabs(want);
    };
    EXPECT_TRUE(near(ft::DPAR(e), x.d)) << "d " << ft::DPAR(e) << " want " << x.d;
    EXPECT_TRUE(near(ft::LAMBDA(e), x.lambda)) << "lambda " << ft::LAMBDA(e) << " want " << x.lambda;
    EXPECT_TRUE(near(ft::EFACT(1, e), x.efd)) << "efd " << ft::EFACT(1, e) << " want " << x.efd;
    EXPECT_TRUE(near(ft::EFACT(2, e), x.efl)) << "efl " << ft::EFACT(2, e) << " want " << x.efl;
}

// Fields that a model type should ignore often hold stray values such as 9, 7 or 5, so reading the
// wrong one changes the result. Unusable data gives d = 1, lambda = 0 for types 3 and 4, and d =
// 0, lambda = 1 for types 2, 5, 6 and unknown ones. A house event gets d = 0 for "xf" but 1 for
// "F", so an F in first place does not count. Error factors of 0 or below become 1 without a
// report; 0.5 is kept but reported, and NaN or infinity becomes 1 and is reported.
TEST_F(FailureData, TransferByModelType) {
    struct Case { const char* what; th::Failure f; Expect x; };
    // rec(type, lambda, efl, tau, eft, freq, eff, test, q, efq, code, status)
    const Case cases[] = {
        {"house false", rec(1, 5, 3, 5, 3, 5, 3, 5, 0.5f, 3, "xf", 0), {0, 0, 1, 1, 0}},
        {"house blank code", rec(1, 5, 3, 5, 3, 5, 3, 5, 0.5f, 3, "", 0), {1, 0, 1, 1, 0}},
        {"house code F first", rec(1, 0, 1, 0, 1, 0, 1, 0, 0, 1, "F", 0), {1, 0, 1, 1, 0}},
        {"frequency", rec(2, 9, 7, 9, 7, 0.3f, 3, 9, 0.5f, 7, "", 0), {1.0E-15f, 0.3f, 1, 3, 0}},
        {"probability", rec(3, 9, 7, 9, 7, 9, 7, 9, 0.25f, 3, "", 0), {0.25f, 0, 3, 1, 0}},
        {"probability 1", rec(3, 0, 1, 0, 1, 0, 1, 0, 1.0f, 1, "", 0), {1, 0, 1, 1, 0}},
        {"probability 1.5", rec(3, 0, 1, 0, 1, 0, 1, 0, 1.5f, 1, "", 0), {1, 0, 1, 1, 1}},
        {"probability -0.2", rec(3, 0, 1, 0, 1, 0, 1, 0, -0.2f, 1, "", 0), {1, 0, 1, 1, 1}},
        // x = 0.072: d = 0.5 x (1 - x/3) = 0.035136, efd = EFLAMBDA
        {"tested", rec(4, 1.0E-4f, 3, 0, 5, 9, 7, 720, 0.5f, 7, "", 0), {0.035136f, 0, 3, 1, 0}},
        // duration 36: d = 0.035136 (1 + 72/720) = 0.0386496, efd = 2 (1 + 2*3*36/720) = 2.6
        {"tested with duration", rec(4, 1.0E-4f, 2, 36, 3, 0, 1, 720, 0, 1, "", 0),
         {0.0386496f, 0, 2.6f, 1, 0}},
        {"repairable", rec(5, 1.0E-3f, 3, 10, 2, 9, 7, 9, 0.5f, 7, "", 0), {10, 1.0E-3f, 2, 3, 0}},
        {"repairable rate 0", rec(5, 0, 1, 10, 1, 0, 1, 0, 0, 1, "", 0), {0, 0, 1, 1, 0}},
        {"non-repairable", rec(6, 1.0E-3f, 3, 10, 2, 9, 7, 9, 0.5f, 7, "", 0), {0, 1.0E-3f, 1, 3, 0}},
        {"no reliability data", rec(6, 1.0E-3f, 3, 10, 2, 9, 7, 9, 0.5f, 7, "", 13), {0, 1, 2, 3, 0}},
        {"negative rate", rec(5, -3, 1, 10, 1, 0, 1, 0, 0, 1, "", 0), {0, 1, 1, 1, 0}},
        {"error factor 0", rec(5, 1.0E-3f, 0, 10, -2, 0, 1, 0, 0, 1, "", 0), {10, 1.0E-3f, 1, 1, 0}},
        {"error factor 0.5", rec(5, 1.0E-3f, 0.5f, 10, 1, 0, 1, 0, 0, 1, "", 0),
         {10, 1.0E-3f, 1, 0.5f, 1}},
        {"error factor 0.5 of d", rec(3, 0, 1, 0, 1, 0, 1, 0, 0.1f, 0.5f, "", 0), {0.1f, 0, 0.5f, 1, 1}},
        // model types without a model: the values of an unknown event, reported
        {"type 0", rec(0, 1.0E-3f, 3, 10, 2, 9, 7, 9, 0.5f, 7, "", 0), {0, 1, 1, 1, 1}},
        {"type 7", rec(7, 1.0E-3f, 3, 10, 2, 9, 7, 9, 0.5f, 7, "", 0), {0, 1, 1, 1, 1}},
        // tested component without a usable interval or probability
        {"tested interval 0", rec(4, 1.0E-4f, 3, 0, 1, 0, 1, 0, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        {"tested interval < 0", rec(4, 1.0E-4f, 3, 0, 1, 0, 1, -720, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        // x = 7.2 > 3 makes d negative; x = 1 with duration 2T makes d = 5/3 > 1
        {"tested d < 0", rec(4, 0.01f, 3, 0, 1, 0, 1, 720, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        {"tested d > 1", rec(4, 0.01f, 3, 200, 1, 0, 1, 100, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        {"tested negative rate", rec(4, -1, 3, 0, 1, 0, 1, 720, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        // values that are not numbers, and infinities
        {"probability NaN", rec(3, 0, 1, 0, 1, 0, 1, 0, NaN, 1, "", 0), {1, 0, 1, 1, 1}},
        {"probability inf", rec(3, 0, 1, 0, 1, 0, 1, 0, INF, 1, "", 0), {1, 0, 1, 1, 1}},
        {"rate NaN", rec(5, NaN, 1, 10, 1, 0, 1, 0, 0, 1, "", 0), {0, 1, 1, 1, 1}},
        {"rate inf", rec(6, INF, 1, 0, 1, 0, 1, 0, 0, 1, "", 0), {0, 1, 1, 1, 1}},
        {"down time inf", rec(5, 1.0E-3f, 1, INF, 1, 0, 1, 0, 0, 1, "", 0), {0, 1, 1, 1, 1}},
        {"frequency NaN", rec(2, 0, 1, 0, 1, NaN, 1, 0, 0, 1, "", 0), {0, 1, 1, 1, 1}},
        {"tested rate NaN", rec(4, NaN, 1, 0, 1, 0, 1, 720, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        {"tested interval inf", rec(4, 1.0E-4f, 1, 0, 1, 0, 1, INF, 0, 1, "", 0), {1, 0, 1, 1, 1}},
        {"error factor NaN", rec(5, 1.0E-3f, NaN, 10, 1, 0, 1, 0, 0, 1, "", 0), {10, 1.0E-3f, 1, 1, 1}},
        {"error factor inf", rec(5, 1.0E-3f, 1, 10, INF, 0, 1, 0, 0, 1, "", 0), {10, 1.0E-3f, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the records are cleared, not the whole host, so messages of all cases pile up for
        // the single check after the loop.
        th::host().failures.clear();
        th::host().addFailure("E", c.f);
        ft::NBASIC = 1;
        ft::NAMEL2(1) = th::host().number("E");
        // No case expects -7, so a status that TRANSFAIL leaves unset is noticed.
        int16_t status = -7;
        ft::TRANSFAIL(status);
        EXPECT_EQ(status, c.x.status);
        expectEvent(1, c.x);
    }
    // Replaced values are reported through the status alone; even the cases with status 1 write no
    // message.
    EXPECT_TRUE(th::host().messages().empty());
}

// Event 2 fails, event 3 fails too, and event 4 has no record, which by itself is no failure. The
// status has to stay 1 to the end and not be overwritten by the last event.
TEST_F(FailureData, TransferCoversAllEventsAndKeepsAFailure) {
    th::host().addFailure("A", rec(5, 1.0E-3f, 3, 10, 2, 0, 1, 0, 0, 1, "", 0));
    th::host().addFailure("B", rec(3, 0, 1, 0, 1, 0, 1, 0, 1.5f, 1, "", 0));
    th::host().addFailure("C", rec(9, 0, 1, 0, 1, 0, 1, 0, 0, 1, "", 0));
    ft::NBASIC = 4;
    ft::NAMEL2(1) = th::host().number("A");
    ft::NAMEL2(2) = th::host().number("B");
    ft::NAMEL2(3) = th::host().number("C");  // unknown type after a repairable event
    // The name has a number but no record, so the host is still asked; that makes the four
    // GetFailureData calls counted below.
    ft::NAMEL2(4) = th::host().number("UNKNOWN");
    ft::DPAR(5) = 42.0f;  // beyond NBASIC: untouched
    int16_t status = 0;
    ft::TRANSFAIL(status);
    EXPECT_EQ(status, 1);
    // Events 3 and 4 must not inherit these values of event 1. The last field of each expectation
    // is unused, as the status of the whole call is checked above.
    expectEvent(1, {10, 1.0E-3f, 2, 3, 0});
    expectEvent(2, {1, 0, 1, 1, 0});
    expectEvent(3, {0, 1, 1, 1, 0});
    expectEvent(4, {0, 1, 1, 1, 0});
    EXPECT_EQ(ft::DPAR(5), 42.0f);
    EXPECT_EQ(th::host().messages(), std::vector<std::string>{DUMMYLINE});
    EXPECT_EQ(th::host().count("GetFailureData"), 4);
}

TEST_F(FailureData, UnknownEventsAloneLeaveTheStatusAtZero) {
    ft::NBASIC = 2;
    ft::NAMEL2(1) = th::host().number("X");
    // Two ways to have no record: event 1 has a number the host knows no data for, event 2 the
    // number 0. Both end in the same values.
    ft::NAMEL2(2) = 0;
    // Starts away from 0 to show that TRANSFAIL sets the status itself.
    int16_t status = 5;
    ft::TRANSFAIL(status);
    EXPECT_EQ(status, 0);
    expectEvent(1, {0, 1, 1, 1, 0});
    expectEvent(2, {0, 1, 1, 1, 0});
    // the second warning repeats the first: suppressed, but counted
    EXPECT_EQ(th::host().messages(), std::vector<std::string>{DUMMYLINE});
    int16_t nerr = 0, nwarn = 0;
    ft::INQERRORS(nerr, nwarn);
    EXPECT_EQ(nwarn, 2);
}

// The results follow the transfer status: data accepted as it stands gives 1300, and data that
// made TRANSFAIL return 1 above, such as a probability of NaN, gives 1301.
TEST_F(FailureData, LoadReportsValuesOutOfRange) {
    struct Case { const char* what; th::Failure f; int32_t result; };
    const Case cases[] = {
        {"repairable", rec(5, 1.0E-3f, 3, 10, 2, 0, 1, 0, 0, 1, "", 0), 1300},
        {"type 9", rec(9, 1.0E-3f, 3, 10, 2, 0, 1, 0, 0, 1, "", 0), 1301},
        {"tested, no interval", rec(4, 1.0E-4f, 1, 0, 1, 0, 1, 0, 0, 1, "", 0), 1301},
        {"probability NaN", rec(3, 0, 1, 0, 1, 0, 1, 0, NaN, 1, "", 0), 1301},
    };
    for (const Case& c : cases) {
        th::host().failures.clear();
        th::host().addFailure("E", c.f);
        ft::NBASIC = 1;
        ft::NAMEL2(1) = th::host().number("E");
        EXPECT_EQ(cLoadFailureData(), c.result) << c.what;
    }
}

TEST_F(FailureData, StructuralValuesKeepErrorFactors) {
    ft::NBASIC = 3;
    // Fills one event more than NBASIC, so event 4 shows whether LOADBIRN stops at event 3.
    for (int e = 1; e <= 4; ++e) {
        ft::DPAR(e) = 7.0f;
        ft::LAMBDA(e) = 1.0E-3f;
        ft::EFACT(1, e) = 3.0f;
        ft::EFACT(2, e) = 5.0f;
    }
    ft::LOADBIRN();
    // Only d and lambda are replaced, by 0.5 and 0; the factors 3 and 5 set above have to survive.
    for (int e = 1; e <= 3; ++e) expectEvent(e, {0.5f, 0, 3, 5, 0});
    expectEvent(4, {7, 1.0E-3f, 3, 5, 0});
    // The structural values do not depend on failure records, so the host must not be called at
    // all.
    EXPECT_EQ(th::host().calls.size(), 0u);
}

}  // namespace
