// Fuzz target for the capacity-free engine (ftwhole): a small tree with
// every connective drawn from the bytes, analysed with options drawn from
// them too (order, cut-off, listing limit, prime implicants, modules,
// method, a memory budget, a cancel at some poll), and every answer checked
// against brute force: the exact probability, importance, the cut sets or
// prime implicants with their counts, bounds and truncation. Inputs that
// start with 'L' make large trees, checked on the invariants only.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ftwhole/ftwhole.h"
#include "tree_gen.h"

namespace {

// Turns fuzz bytes into a small fault tree and a set of options, builds the same tree as an
// ftw::Model, and runs the engine's calls on it one after another. The tree also goes to
// fz::Table, whose truth table supplies the reference answer for each result. One Analysis object
// serves the calls on a small tree, and one poll counter runs through them, so their order is part
// of what an input means. The bytes are read front to back, so moving a draw changes what existing
// inputs stand for. A disagreement ends in broken(), which prints this string and aborts.
std::string context;  // the tree and options of the input being run

// Aborting, rather than returning a code, is what makes a fuzzing engine or the replay program
// stop at the failing input. The context already ends in a newline, so the format adds none after
// it.
[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "fuzz_whole: %s\n%s", what.c_str(), context.c_str());
    std::abort();
}

// Both name tables are indexed by enum value, so they must keep the order of fz::Op and
// fz::In::Kind. An input prints as its kind letter and index: gate 3 is "g3", constant true is
// "c1". Events, houses and gates thereby carry the names that modelOf gives them.
std::string describe(const fz::Tree& t, const ftw::Options& o, bool cancels, std::uint64_t cancelAt) {
    static const char* ops[] = {"and", "or", "atleast", "cardinality", "not", "xor", "nand", "nor", "iff", "imply", "null"};
    auto in = [](const fz::In& x) {
        const char* k[] = {"e", "h", "c", "g"};
        return k[x.kind] + std::to_string(x.index);
    };
    std::string s = "events:";
    for (double p : t.p) s += " " + std::to_string(p);
    s += "\nhouses:";
    for (bool h : t.house) s += h ? " 1" : " 0";
    s += "\n";
    for (std::size_t g = 0; g < t.gates.size(); ++g) {
        const fz::Gate& x = t.gates[g];
        s += "g" + std::to_string(g) + (x.defined ? " = " : " (undefined) ") + ops[int(x.op)] + "(" +
             std::to_string(x.min) + "," + std::to_string(x.max) + ")";
        for (const fz::In& i : x.in) s += " " + in(i);
        s += "\n";
    }
    s += "top " + in(t.top) + "; order " + std::to_string(o.order) + " cutoff " + std::to_string(o.cutoff) +
         " limit " + std::to_string(o.limit) + " primes " + std::to_string(o.primeImplicants) + " modules " +
         std::to_string(o.modules) + " method " + std::to_string(int(o.method)) + " memory " +
         std::to_string(o.memory) + (cancels ? " cancel at poll " + std::to_string(cancelAt) : "") + "\n";
    return s;
}

bool close(double got, double want, double rel = 1e-12, double abs = 1e-15) {
    if (std::isinf(want) || std::isinf(got)) return got == want;
    return std::fabs(got - want) <= std::max(abs, rel * std::fabs(want));
}

// Seventeen significant digits identify a double uniquely, so two values that differ in the last
// bit also print differently.
std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// Basic and house events are referred to by bare index, which holds only because modelOf adds them
// in index order. Gates are looked up by name instead.
ftw::Ref refOf(ftw::Model& m, const fz::In& in) {
    switch (in.kind) {
    case fz::In::Basic: return ftw::Ref{ftw::Ref::Kind::Basic, in.index};
    case fz::In::House: return ftw::Ref{ftw::Ref::Kind::House, in.index};
    case fz::In::Const: return ftw::Model::constant(in.index != 0);
    case fz::In::Gate: break;
    }
    return m.gate("g" + std::to_string(in.index));
}

ftw::Model modelOf(const fz::Tree& t) {
    ftw::Model m;
    for (std::size_t i = 0; i < t.p.size(); ++i) m.addBasic("e" + std::to_string(i), t.p[i]);
    for (std::size_t i = 0; i < t.house.size(); ++i) m.addHouse("h" + std::to_string(i), t.house[i]);
    // Names the gates in index order before any is defined, since an input may point to a later
    // gate and, in a wild tree, to any gate. A gate skipped below as undefined is still named
    // here.
    for (std::size_t g = 0; g < t.gates.size(); ++g) m.gate("g" + std::to_string(g));
    for (std::size_t g = 0; g < t.gates.size(); ++g) {
        const fz::Gate& x = t.gates[g];
        if (!x.defined) continue;
        std::vector<ftw::Ref> in;
        for (const fz::In& i : x.in) in.push_back(refOf(m, i));
        // The cast carries the number over unchanged, so fz::Op and ftw::Op must list their
        // connectives in the same order.
        m.define(m.gate("g" + std::to_string(g)), static_cast<ftw::Op>(x.op), in, x.min, x.max);
    }
    m.setTop(refOf(m, t.top));
    return m;
}

// Packs literals into two bit masks: e0 with a negated e2 gives pos 1 and neg 4. The range test
// comes first because shifting a 32-bit value by 32 or more is undefined. Testing both masks
// together also rejects a set that holds an event and its negation.
fz::Term termOf(std::span<const ftw::Literal> lits) {
    fz::Term t;
    for (const ftw::Literal& l : lits) {
        std::uint32_t& mask = l.negated ? t.neg : t.pos;
        if (l.event >= 32 || ((t.pos | t.neg) >> l.event) & 1) broken("a set names an event twice or out of range");
        mask |= 1u << l.event;
    }
    return t;
}

// The analysis statuses a valid tree may end with under the options.
void statusAllowed(ftw::Status st, bool smallBudget, bool cancels, const ftw::Analysis& a, const char* call) {
    if (st == ftw::Status::Ok) return;
    // Holds for the permitted failures too: a budget stop or a cancel must also explain itself.
    if (a.message().empty()) broken(std::string(call) + ": a failure without a message");
    if (st == ftw::Status::BudgetExhausted && smallBudget) return;
    if (st == ftw::Status::Cancelled && cancels) return;
    broken(std::string(call) + ": unexpected status " + ftw::statusName(st) + ": " + a.message());
}

// An input that starts with 'L': a tree of up to 60 events and 60 gates,
// beyond any truth table, whose diagrams outgrow the tables they start with.
// The probability must lie in [0, 1], not depend on the module search, and
// lie below the minimal cut upper bound on a coherent tree; bounds under the
// budget must be ordered.
int largeTree(fz::Bytes& b) {
    // Every gate hangs under an earlier one and takes 2..7 events of one
    // pool besides: and, or, k-out-of-n, now and then a xor or a not.
    fz::Tree t;
    // Gives 20 to 60 events and 8 to 60 gates. Once the bytes have run out, the draws are zero and
    // both counts sit at their minimum.
    const int n = 20 + b.below(41), ng = 8 + b.below(53);
    for (int i = 0; i < n; ++i) t.p.push_back(fz::drawProbability(b, false));
    t.gates.resize(ng);
    // The parent's index is below g, so there can be no cycle and each gate is reached from gate
    // 0, the default top. Each gate gets one parent; what the branches share is events.
    for (int g = 1; g < ng; ++g) t.gates[b.below(g)].in.push_back({fz::In::Gate, std::uint32_t(g)});
    for (fz::Gate& x : t.gates) {
        const int kind = b.below(16);
        // Of 16 draws, six give or, six and, two at-least, one xor and one nand. The last two are
        // what can make the tree non-coherent.
        x.op = kind < 6 ? fz::Op::Or : kind < 12 ? fz::Op::And : kind < 14 ? fz::Op::AtLeast : kind < 15 ? fz::Op::Xor : fz::Op::Nand;
        const int events = 2 + b.below(6);
        for (int i = 0; i < events; ++i) x.in.push_back({fz::In::Basic, std::uint32_t(b.below(n))});
        // The child gates were attached before this loop, so k ranges over all inputs, gates
        // included, and stays within 1..n as the arity rule demands. An event drawn twice for one
        // gate counts twice.
        if (x.op == fz::Op::AtLeast) x.min = 1 + b.below(int(x.in.size()));
    }
    const std::uint8_t o1 = b.byte(), o2 = b.byte();
    ftw::Model m = modelOf(t);
    if (!fz::validTree(t) || m.validate() != ftw::Status::Ok) return 0;
    ftw::Options opt;
    opt.order = 0;
    opt.method = static_cast<ftw::Options::Method>(o1 % 3);
    // One byte gives both the method and the budget: 44 gives method 2 and, from 11 % 9 = 2, a
    // budget of 2^20 bytes.
    opt.memory = std::uint64_t(1) << (18 + (o1 >> 2) % 9);  // 256 KB .. 64 MB
    const bool cancels = o2 & 1;
    const std::uint64_t cancelAt = o2 >> 1;
    std::uint64_t polls = 0;
    // Returns false at one poll and true at the others. With o2 = 7, cancelAt is 3 and the fourth
    // poll is refused. When no cancel was drawn, the short circuit leaves the counter untouched.
    opt.progress = [&](const ftw::Progress&) { return !(cancels && ++polls == cancelAt + 1); };
    context = describe(t, opt, cancels, cancelAt);
    ftw::Analysis a(m, opt);
    ftw::ProbabilityResult pr;
    ftw::Status st = a.probability(pr);
    // The budget counts as small whatever was drawn, because a tree of this size may outgrow even
    // the largest one.
    statusAllowed(st, true, cancels, a, "probability");
    // Ok is the exact value, or (where the bounded BDD attempts stopped)
    // bounds around the value given.
    const bool ordered = 0 <= pr.lower && pr.lower <= pr.value && pr.value <= pr.upper && pr.upper <= 1;
    // Written as a negated conjunction so that a NaN, for which each comparison is false, is
    // reported as well.
    if (st == ftw::Status::Ok && !(pr.value >= 0 && pr.value <= 1 && (pr.exact || ordered)))
        broken("probability " + num(pr.value) + " of a large tree");
    if (st == ftw::Status::BudgetExhausted && !(0 <= pr.lower && pr.lower <= pr.upper && pr.upper <= 1))
        broken("bounds [" + num(pr.lower) + ", " + num(pr.upper) + "] of a large tree");
    if (st == ftw::Status::Ok && !cancels) {
        // Repeats the run with the module search switched over and no progress callback, so it
        // adds nothing to polls. If the second run stops on its budget there is nothing to
        // compare, and that is accepted.
        ftw::Options other = opt;
        other.modules = !opt.modules;
        other.progress = nullptr;
        ftw::Analysis a2(m, other);
        ftw::ProbabilityResult p2;
        if (a2.probability(p2) == ftw::Status::Ok && !close(p2.value, pr.value, 1e-9, 1e-15))
            broken("probability " + num(pr.value) + " with modules " + std::to_string(opt.modules) + ", " +
                   num(p2.value) + " without");
    }
    ftw::CutSetResult cr;
    st = a.cutSets(cr);
    statusAllowed(st, true, cancels, a, "cutSets");
    // The bound holds for the minimal cut sets of a coherent tree with independent events. It says
    // nothing about sets with negated events, and it needs an exact probability to be compared
    // with, hence the conditions.
    if (st == ftw::Status::Ok && pr.exact && cr.coherent && !cr.primeImplicants &&
        cr.mcub < pr.value * (1 - 1e-9) - 1e-15)
        broken("MCUB " + num(cr.mcub) + " below the exact " + num(pr.value) + " on a large coherent tree");
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A lone 'L' has no bytes left to draw a tree from, so it takes the small-tree path.
    if (size > 1 && data[0] == 'L') {
        fz::Bytes big{data + 1, size - 1};
        return largeTree(big);
    }
    fz::Bytes b{data, size};
    const fz::Tree t = fz::drawTree(b, true);
    const int n = static_cast<int>(t.p.size());
    // Bytes past the end read as zero, so an input that ends with the tree runs with no order
    // limit, no cut-off, a listing limit of 100, cut sets, modules on, method 0, 4 MB and no
    // cancel.
    const std::uint8_t o1 = b.byte(), o2 = b.byte(), o3 = b.byte(), o4 = b.byte(), o5 = b.byte(), o6 = b.byte();

    ftw::Model m = modelOf(t);
    const bool valid = fz::validTree(t);
    std::string why;
    const ftw::Status vs = m.validate(&why);
    // Both directions count. validTree visits only gates the top reaches, so the engine must
    // accept a malformed gate outside that reach, yet refuse a bad probability on any event.
    if ((vs == ftw::Status::Ok) != valid)
        broken(std::string("validate says ") + ftw::statusName(vs) + " (" + why + ") where the rules say " +
               (valid ? "valid" : "invalid"));
    if (!valid && why.empty()) broken("an invalid model without a message");

    static const double kCutoffs[] = {0, 0, 0, 0, 1e-3, 1e-6, 0.01, 0.1, 1e-12, 0.25};
    ftw::Options opt;
    // Ranges over 0 to n + 1, where 0 means no limit and n + 1 exceeds any possible set. With five
    // events, o1 = 20 gives 20 % 7 = 6, while o1 = 7 gives 0 again.
    opt.order = o1 % 3 == 0 ? 0 : o1 % (n + 2);
    opt.cutoff = kCutoffs[o2 % 10];
    // Never zero: a multiple of 16 is also a multiple of 4 and takes the first branch. The top bit
    // of the same byte later decides whether the sets are written as text, so o3 = 133 means limit
    // 5 and a written listing.
    opt.limit = o3 % 4 == 0 ? 100 : o3 % 16;
    opt.primeImplicants = o4 & 1;
    opt.modules = !(o4 & 2);
    opt.method = static_cast<ftw::Options::Method>((o4 >> 2) % 3);
    const bool smallBudget = o4 & 0x20;
    // A small budget runs from 64 bytes to 2 MB. With the 4 MB one, running out of memory counts
    // as a failure, since statusAllowed then refuses BudgetExhausted.
    opt.memory = smallBudget ? (std::uint64_t(1) << (6 + o6 % 16)) : (std::uint64_t(4) << 20);
    const bool cancels = o5 & 1;
    const std::uint64_t cancelAt = o5 >> 1;
    // Shared by all calls on the analysis below, so a late cancelAt may strike in the second or a
    // later call, and calls after the cancelled one run on normally.
    std::uint64_t polls = 0;
    opt.progress = [&](const ftw::Progress&) { return !(cancels && ++polls == cancelAt + 1); };

    context = describe(t, opt, cancels, cancelAt);
    ftw::Analysis a(m, opt);
    if (!valid) {
        ftw::ProbabilityResult pr;
        ftw::CutSetResult cr;
        std::vector<ftw::Importance> imp;
        for (ftw::Status st : {a.probability(pr), a.cutSets(cr), a.importance(imp)})
            if (st != ftw::Status::InvalidModel && !(cancels && st == ftw::Status::Cancelled))
                broken(std::string("an invalid model analysed with status ") + ftw::statusName(st));
        // Must return before the truth table is built: fz::Table evaluates gates by plain
        // recursion, which would not end on a cycle, and reads inputs that a gate of bad arity may
        // lack.
        return 0;
    }

    // Keeps a reference to t, so the tree must outlive it. With at most 16 events it covers at
    // most 65536 assignments.
    const fz::Table f(t);
    std::vector<double> scratch;
    const double exact = fz::probability(f, t.p, scratch);

    // The exact probability, or bounds around it.
    ftw::ProbabilityResult pr;
    ftw::Status st = a.probability(pr);
    statusAllowed(st, smallBudget, cancels, a, "probability");
    if (st == ftw::Status::Ok) {
        // On a tree this small, Ok has to mean exact, with both bounds equal to the value. Large
        // trees may answer Ok with a true interval instead.
        if (!pr.exact || !close(pr.value, exact) || pr.lower != pr.value || pr.upper != pr.value)
            broken("probability " + num(pr.value) + " [" + num(pr.lower) + ", " + num(pr.upper) + "], brute force " +
                   num(exact));
    } else if (st == ftw::Status::BudgetExhausted) {
        // The small slack absorbs rounding on either side of the brute-force value. The first test
        // is negated so that NaN bounds fail too.
        if (!(pr.lower <= pr.upper) || pr.lower > exact * (1 + 1e-12) + 1e-15 || pr.upper < exact * (1 - 1e-12) - 1e-15)
            broken("bounds [" + num(pr.lower) + ", " + num(pr.upper) + "] around the exact " + num(exact));
        // Bounds other than [0, 1] say what they left out.
        if (pr.truncation.empty() && (pr.lower != 0 || pr.upper != 1))
            broken("bounds without a statement of what was truncated");
    }

    // Importance: P(top | e) and P(top | not e) by brute force.
    std::vector<ftw::Importance> imp;
    st = a.importance(imp);
    statusAllowed(st, smallBudget, cancels, a, "importance");
    if (st == ftw::Status::Ok) {
        if (imp.size() != t.p.size()) broken("importance of another number of events");
        // Every event on small trees, two drawn ones on larger.
        const int pick1 = b.below(n), pick2 = b.below(n);
        for (int e = 0; e < n; ++e) {
            if (n > 10 && e != pick1 && e != pick2) continue;
            std::vector<double> q = t.p;
            // Setting an event's probability to 1 and then to 0 conditions on it, and the
            // difference is the Birnbaum measure. For e0 and e1 at 0.5 and 0.1, e0 gives P1 = 0.1,
            // P0 = 0 and B = 0.1. On a non-coherent tree B can be negative: a top of not e0 gives
            // -1.
            q[e] = 1.0;
            const double P1 = fz::probability(f, q, scratch);
            q[e] = 0.0;
            const double P0 = fz::probability(f, q, scratch);
            const ftw::Importance& x = imp[e];
            const double pe = t.p[e], B = P1 - P0;
            if (x.event != std::uint32_t(e) || x.p != pe || !close(x.birnbaum, B, 1e-9, 1e-12))
                broken("birnbaum of e" + std::to_string(e) + " " + num(x.birnbaum) + ", brute force " + num(B));
            // The ratios are checked where rounding of P cannot dominate them.
            if (exact > 1e-6) {
                const char* what = nullptr;
                // The chain names the first measure that differs. In the example of e0 and e1,
                // exact is 0.05, so RAW is 2, criticality, Fussell-Vesely and DIF are 1, and RRW
                // is infinite. A P0 that is positive but at most a millionth of exact is not
                // compared, because the division would magnify its rounding.
                if (!close(x.criticality, B * pe / exact, 1e-7, 1e-9)) what = "criticality";
                else if (!close(x.fussellVesely, (exact - P0) / exact, 1e-7, 1e-9)) what = "Fussell-Vesely";
                else if (!close(x.raw, P1 / exact, 1e-7, 1e-9)) what = "RAW";
                else if (!close(x.dif, pe * P1 / exact, 1e-7, 1e-9)) what = "DIF";
                else if (P0 > 1e-6 * exact && !close(x.rrw, exact / P0, 1e-6, 1e-9)) what = "RRW";
                else if (P0 == 0 && !std::isinf(x.rrw)) what = "RRW (infinite)";
                if (what) broken(std::string(what) + " of e" + std::to_string(e) + " differs from brute force");
            }
        }
    }

    // Another probability vector on the same diagram.
    {
        std::vector<double> q(n);
        for (int i = 0; i < n; ++i) q[i] = fz::drawProbability(b, false);
        // Starts outside [0, 1], so an Ok that left the result unwritten would be caught.
        double got = -1;
        st = a.probability(q, got);
        statusAllowed(st, smallBudget, cancels, a, "probability(p)");
        const double want = fz::probability(f, q, scratch);
        if (st == ftw::Status::Ok && !close(got, want))
            broken("probability for another vector " + num(got) + ", brute force " + num(want));
    }

    // The sets: prime implicants when asked for (small trees), else the
    // minimal cut sets of the coherent approximation; truncated by order
    // and cut-off as the options say. Bottom-up on a non-coherent tree
    // (asked for, or where the BDD does not fit) drops the negated events
    // from the formula as written, which may keep sets that the minimal
    // true points do not have (x xor x gives x): those are checked to lie
    // between the minimal true points and the loosest such rewriting.
    const bool primes = opt.primeImplicants;
    // Enumerating implicants takes 3^n terms: 59049 for ten events, but about 43 million for
    // sixteen. Larger trees therefore end here, without any of the set calls.
    if (primes && n > 10) return 0;
    const bool maybeSyntactic = !primes && (opt.method == ftw::Options::Method::BottomUp || smallBudget);
    const bool truncated = opt.order > 0 || opt.cutoff > 0;
    std::vector<fz::Term> all = primes ? fz::primeImplicants(f) : fz::minimalTruePoints(f);
    std::vector<fz::Term> want, borderline;
    auto kept = [&](const fz::Term& s, bool& onBorder) {
        onBorder = false;
        if (opt.order > 0 && s.order() > opt.order) return false;
        const double ps = s.probability(t.p);
        // A set this close to the cut-off may fall on either side by rounding alone, so both
        // answers are accepted. With a cut-off of 0.01, two events of 0.1 multiply to a value just
        // beside it. Without a cut-off, even sets of probability zero are kept.
        if (opt.cutoff > 0 && std::fabs(ps - opt.cutoff) <= 1e-9 * opt.cutoff) onBorder = true;
        return onBorder || ps >= opt.cutoff;
    };
    for (const fz::Term& s : all) {
        bool border = false;
        // The source list is sorted and appending keeps its order, so both lists are ready for the
        // binary searches and set differences below.
        if (kept(s, border)) (border ? borderline : want).push_back(s);
    }

    // The sets of a syntactic approximation: an antichain of positive sets,
    // each within the truncation; untruncated, its function between the
    // minimal true points' and the loosest.
    auto syntactic = [&](const std::vector<fz::Term>& got, const char* call) {
        for (const fz::Term& x : got) {
            bool border = false;
            if (x.neg) broken(std::string(call) + ": a negated event in a cut set");
            if (!kept(x, border)) broken(std::string(call) + ": a set beyond the order or cut-off");
            // The test is true when x is a subset of y, as with masks 1 and 3. Equal sets at two
            // places fail as well, and an empty set can only stand alone.
            for (const fz::Term& y : got)
                if (&x != &y && (x.pos & y.pos) == x.pos) broken(std::string(call) + ": a set holds another");
        }
        // Sets dropped by order or cut-off leave true points uncovered, so the lower comparison
        // would fail for a correct answer.
        if (truncated) return;
        const std::size_t N = f.points();
        std::vector<std::uint8_t> hull(N, 0);
        for (const fz::Term& x : got) hull[x.pos] = 1;
        // Spreads each set to its supersets, one event at a time. For three events and the set
        // {e0}, mask 1 first marks 3, then 5 and 7. Updating in place works because the entry read
        // lacks bit i and does not change during that pass.
        for (int i = 0; i < n; ++i)
            for (std::uint32_t a = 0; a < N; ++a)
                if ((a >> i) & 1) hull[a] |= hull[a ^ (1u << i)];
        std::vector<std::uint8_t> least(N, 0);
        for (const fz::Term& x : all) least[x.pos] = 1;
        for (int i = 0; i < n; ++i)
            for (std::uint32_t a = 0; a < N; ++a)
                if ((a >> i) & 1) least[a] |= least[a ^ (1u << i)];
        const fz::Loosest loose(t, f);
        for (std::uint32_t a = 0; a < N; ++a) {
            if (least[a] && !hull[a]) broken(std::string(call) + ": the sets miss a true point " + std::to_string(a));
            if (hull[a] && !loose.at(a)) broken(std::string(call) + ": a set no dropping of negations gives " + std::to_string(a));
        }
    };

    // Every set streamed, compared with brute force.
    std::vector<fz::Term> streamed;
    st = a.streamCutSets([&](std::span<const ftw::Literal> s) {
        streamed.push_back(termOf(s));
        return true;
    });
    statusAllowed(st, smallBudget, cancels, a, "streamCutSets");
    // After a cancel or a budget stop the list may be partial, so it is compared only when the
    // call finished.
    const bool haveStream = st == ftw::Status::Ok;
    std::sort(streamed.begin(), streamed.end());
    if (haveStream && std::adjacent_find(streamed.begin(), streamed.end()) != streamed.end())
        broken("streamCutSets: a set streamed twice");
    // Expects got to be sorted. Extra sets pass only if they are borderline, while a missing set
    // is never excused: borderline ones are not in want, so leaving them out is not counted as
    // missing.
    auto sameSets = [&](const std::vector<fz::Term>& got, const char* call, bool loose) {
        if (loose) return syntactic(got, call);
        std::vector<fz::Term> extra, missing;
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        for (const fz::Term& x : extra)
            if (!std::binary_search(borderline.begin(), borderline.end(), x))
                broken(std::string(call) + ": a set brute force does not have (" + std::to_string(x.pos) + "/" +
                       std::to_string(x.neg) + "), " + std::to_string(got.size()) + " sets against " +
                       std::to_string(want.size()));
        if (!missing.empty())
            broken(std::string(call) + ": a set missing (" + std::to_string(missing[0].pos) + "/" +
                   std::to_string(missing[0].neg) + "), " + std::to_string(got.size()) + " sets against " +
                   std::to_string(want.size()));
    };

    ftw::CutSetResult cr;
    st = a.cutSets(cr);
    statusAllowed(st, smallBudget, cancels, a, "cutSets");
    // Whether the exact minimal sets may be demanded depends on the coherence that cutSets
    // reports. That is why the comparison of the streamed sets waits until this call has run.
    const bool loose = maybeSyntactic && !(st == ftw::Status::Ok && cr.coherent);
    if (haveStream) sameSets(streamed, "streamCutSets", loose);
    if (st == ftw::Status::Ok) {
        if (cr.primeImplicants && !primes) broken("prime implicants where none were asked for");
        // The family the counts and bounds are checked on.
        const std::vector<fz::Term>* family = loose ? (haveStream ? &streamed : nullptr) : &want;
        std::vector<fz::Term> listed;
        // Above any probability, so the first listed set passes the order test.
        double last = 2.0;
        for (const ftw::CutSet& c : cr.top) {
            for (std::size_t i = 1; i < c.literals.size(); ++i)
                if (!(c.literals[i - 1].event < c.literals[i].event)) broken("a listed set out of event order");
            const fz::Term x = termOf(c.literals);
            // The absolute tolerance is zero because products can be tiny: two events of 1e-12
            // give 1e-24, which a floor of 1e-15 would let any small value match.
            if (!close(c.probability, x.probability(t.p), 1e-12, 0)) broken("a listed set with another probability");
            if (c.probability > last * (1 + 1e-12)) broken("the listed sets are not most probable first");
            last = c.probability;
            listed.push_back(x);
        }
        std::sort(listed.begin(), listed.end());
        if (std::adjacent_find(listed.begin(), listed.end()) != listed.end()) broken("a set listed twice");
        const std::uint64_t count = cr.count.value;
        // Trees of this size have far fewer sets than 64 bits can count, so a count that does not
        // fit is a failure here.
        if (!cr.count.fits || cr.count.decimal != std::to_string(count)) broken("count " + cr.count.decimal + " does not read as its value");
        if (cr.top.size() != std::min<std::uint64_t>(count, opt.limit))
            broken(std::to_string(cr.top.size()) + " sets listed of " + cr.count.decimal + " with limit " +
                   std::to_string(opt.limit));
        std::uint64_t sum = 0;
        for (const ftw::Count& c : cr.perOrder) sum += c.value;
        if (sum != count) broken("the counts per order do not add up to the count");
        // In the loose case brute force has no single answer, so the streamed sets serve as
        // reference. Without a finished stream there is none, and these checks are skipped.
        if (family) {
            const bool exactFamily = loose || borderline.empty();
            for (const fz::Term& x : listed)
                if (!std::binary_search(family->begin(), family->end(), x) &&
                    !std::binary_search(borderline.begin(), borderline.end(), x))
                    broken("a listed set brute force does not have (" + std::to_string(x.pos) + "/" + std::to_string(x.neg) + ")");
            // Each borderline set may or may not be counted: five firm sets and two borderline
            // ones allow 5 to 7. In the loose case the count must equal the number streamed.
            if (count < family->size() || count > family->size() + (loose ? 0 : borderline.size()))
                broken("count " + cr.count.decimal + ", brute force " + std::to_string(family->size()));
            // Nothing left out of the listing is more probable than its last set.
            if (cr.top.size() == opt.limit)
                for (const fz::Term& x : *family)
                    if (!std::binary_search(listed.begin(), listed.end(), x) && x.probability(t.p) > last * (1 + 1e-12))
                        broken("a set more probable than the listed ones is not listed");
            std::vector<std::uint64_t> perOrder(2 * n + 1, 0);
            double mcubComplement = 1.0, rare = 0.0;
            // For two sets of 0.1 and 0.2, the rare-event sum is 0.3 and the MCUB is 1 - 0.9 * 0.8
            // = 0.28.
            for (const fz::Term& x : *family) {
                ++perOrder[x.order()];
                mcubComplement *= 1.0 - x.probability(t.p);
                rare += x.probability(t.p);
            }
            if (exactFamily) {
                // Entries beyond the reference array must be zero. Should the engine's list be
                // shorter, a nonzero order it left out shows up in the sum check above, since the
                // count must then equal the family size.
                for (std::size_t k = 0; k < cr.perOrder.size(); ++k)
                    if (cr.perOrder[k].value != (k < perOrder.size() ? perOrder[k] : 0))
                        broken("the count of order " + std::to_string(k) + " is " + cr.perOrder[k].decimal);
                if (!close(cr.rareEvent, rare, 1e-10, 1e-15))
                    broken("rare-event " + num(cr.rareEvent) + ", brute force " + num(rare));
                if (!close(cr.mcub, 1.0 - mcubComplement, 1e-10, 1e-15))
                    broken("MCUB " + num(cr.mcub) + ", brute force " + num(1.0 - mcubComplement));
            }
        }
        // Over every minimal cut set of a coherent tree, MCUB bounds the top from above.
        if (cr.coherent && !primes && !truncated && cr.mcub < exact * (1 - 1e-12) - 1e-15)
            broken("MCUB " + num(cr.mcub) + " below the exact " + num(exact) + " on a coherent tree");
    }

    // The sets as lines of event names.
    if (o3 & 0x80) {
        char* text = nullptr;
        std::size_t length = 0;
        std::FILE* file = open_memstream(&text, &length);
        if (!file) return 0;
        st = a.writeCutSets(file);
        // The stream must be closed before text and length are read, as open_memstream updates
        // them on a flush or close. The buffer belongs to the caller, who frees it after copying.
        std::fclose(file);
        std::string lines(text, length);
        std::free(text);
        statusAllowed(st, smallBudget, cancels, a, "writeCutSets");
        if (st == ftw::Status::Ok) {
            std::vector<fz::Term> read;
            std::size_t from = 0;
            while (from < lines.size()) {
                std::size_t end = lines.find('\n', from);
                if (end == std::string::npos) broken("writeCutSets: the last line is not ended");
                fz::Term x;
                bool negated = false;
                std::size_t w = from;
                // Splits the line at single spaces, and "not" applies to the event that follows:
                // "e0 not e2" gives pos 1 and neg 4. An empty line skips this loop and stands for
                // the empty set.
                while (w < end) {
                    std::size_t sp = lines.find(' ', w);
                    // The search runs over the whole text and may find a space on a later line, so
                    // it is clamped to the end of this one.
                    if (sp == std::string::npos || sp > end) sp = end;
                    std::string word = lines.substr(w, sp - w);
                    if (word == "not") {
                        negated = true;
                    } else if (word.size() >= 2 && word[0] == 'e') {
                        (negated ? x.neg : x.pos) |= 1u << std::stoi(word.substr(1));
                        negated = false;
                    } else {
                        broken("writeCutSets: the word \"" + word + "\" names no event");
                    }
                    w = sp + 1;
                }
                read.push_back(x);
                from = end + 1;
            }
            std::sort(read.begin(), read.end());
            // Both lists come from the same analysis and options, so they must match exactly,
            // borderline sets included. Without a finished stream the lines are held against brute
            // force; sameSets reports its own failures, and the comma yields false so that the
            // message below stays silent.
            if (haveStream ? read != streamed : (sameSets(read, "writeCutSets", loose), false))
                broken("writeCutSets: the lines are not the streamed sets");
        }
    }
    return 0;
}
