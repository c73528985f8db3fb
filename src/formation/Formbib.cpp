// Tree builder: pages to numbered gates and events with one packed record per
// gate, and the expansion of k-out-of-n gates into an OR over AND gates.
#include "formation/Formbib.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "bridges/Bridges.h"
#include "bridges/Logerror.h"
#include "failuredata/Wfilelib.h"
#include "model/Pagelib.h"
#include "model/Tables.h"

namespace ft {

namespace {

// Work state of one formation, reset at its start.
int16_t NOCCUR = 0;    // basic-event symbols met, repeats included
int16_t NRECORD = 0;   // gate records written, internal gates included
int16_t NCOMB = 0;     // internal gates made by k-out-of-n expansions
int16_t NGIN = 0;      // gate input names of the gate being formed
int16_t NEIN = 0;      // event input names of the gate being formed
NameList GATEIN{};
NameList EVENTIN{};
int16_t PAGESTAT = 0;  // status of the last page read

// Input symbols and the current combination of the k-out-of-n expansion.
Tab<int16_t, MAXKOON> KSYM{};
Subset KSUB{};

// Where each host name number sits in NAMEL1 (gates) or NAMEL2 (events)
// while a formation runs: open addressing over twice the tables' capacity,
// a slot holding the position (0: empty). Only STORE's appends fill the two
// tables during a formation, so the index finds exactly what STORE's scan
// of table(1..count) would find. Outside FORMTR the scan stays in use.
struct NameIndex {
    static constexpr int kSlots = 2048;  // a power of two above 2 * IGATMX
    std::array<int16_t, kSlots> slot{};

    static int home(int16_t number) {
        return int((uint32_t(uint16_t(number)) * 0x9E3779B1u) >> 21) & (kSlots - 1);
    }
    int16_t store(const Name& name, Tab<int16_t, IGATMX>& table, int16_t& count, int16_t mode) {
        int16_t number = 0;
        FAILNO(name, number, mode);
        int h = home(number);
        for (; slot[h] != 0; h = (h + 1) & (kSlots - 1))
            if (table(slot[h]) == number) return slot[h];
        if (count >= IGATMX) return 0;
        count = static_cast<int16_t>(count + 1);
        table(count) = number;
        slot[h] = count;
        return count;
    }
};
static_assert(NameIndex::kSlots >= 2 * IGATMX);

NameIndex GATEIX{};
NameIndex EVENTIX{};
bool INDEXED = false;      // the two indexes are in use (within FORMTR)
bool USEINDEX = true;      // FORMTR builds them (off: the literal scan throughout)

// STORE through the index of the table while a formation runs.
int16_t storeName(const Name& name, Tab<int16_t, IGATMX>& table, int16_t& count, int16_t mode) {
    if (INDEXED) {
        if (&table == &NAMEL1) return GATEIX.store(name, table, count, mode);
        if (&table == &NAMEL2) return EVENTIX.store(name, table, count, mode);
    }
    return STORE(name, table, count, mode);
}

// Turns the indexes on for one formation and off again on every way out.
struct IndexScope {
    IndexScope() {
        if (!USEINDEX) return;
        GATEIX.slot.fill(0);
        EVENTIX.slot.fill(0);
        INDEXED = true;
    }
    ~IndexScope() { INDEXED = false; }
    IndexScope(const IndexScope&) = delete;
    IndexScope& operator=(const IndexScope&) = delete;
};

constexpr char E1TEXT[] = "Error after reading from fault tree page on file.";
constexpr char E8TEXT[] = "MEMORY OVERFLOW, REDUCE THE FAULT TREE BEFORE PROCEEDING!";
constexpr char E4CTEXT[] = "Internal error in k oo n handle. k>n";
constexpr char E4DTEXT[] = "Internal error in k oo n. #Children not equal n";
constexpr char E4ETEXT[] = "Internal error in k oo n. Series witout k children";

// Appends n characters of a field, a NUL shown as a blank so that the text
// keeps its width and is not cut short at the host.
void putField(char* buf, int& len, const char* f, int n) {
    for (int i = 0; i < n; ++i) buf[len++] = f[i] == '\0' ? ' ' : f[i];
}
void putText(char* buf, int& len, const char* t) {
    while (*t != '\0') buf[len++] = *t++;
}

// E4a: more than 20 gate or event inputs to the gate symbol `sym` on page p.
void errTooMany(int p, int sym) {
    char buf[120];
    int len = 0;
    putText(buf, len, "ERROR ON PAGE \"");
    putField(buf, len, PAGEID(p).data(), PAGESIZE);
    putText(buf, len, "\"  TOO MANY INPUT TO GATE ");
    putField(buf, len, SYMNAME(sym).data(), IDLEN);
    EVERIFY(MsgText(buf, len));
}

// E4b: the gate symbol `sym` on page p has fewer than two inputs.
void errOneInput(int p, int sym) {
    char buf[120];
    int len = 0;
    putText(buf, len, "ERROR ON PAGE \"");
    putField(buf, len, PAGEID(p).data(), PAGESIZE);
    putText(buf, len, "\"   GATE \"");
    putField(buf, len, SYMNAME(sym).data(), IDLEN);
    putText(buf, len, "\" HAS ONLY ONE OUTPUT GATE/EVENT");
    EVERIFY(MsgText(buf, len));
}

// Name of internal gate number j: "@", character 254, the digits, blanks.
Name internalName(int j) {
    Name nm;
    nm.fill(' ');
    nm[0] = '@';
    nm[1] = static_cast<char>(254);
    char digits[12];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + j % 10);
        j /= 10;
    } while (j > 0 && nd < IDLEN - 2);
    for (int i = 0; i < nd; ++i) nm[2 + i] = digits[nd - 1 - i];
    return nm;
}

// Gate type of a symbol kind: 1 (AND) for kind 7, else kind - 1, formed in
// 32 bits and kept within 16 (every value other than 1 is an OR).
int16_t gateType(int16_t kind) {
    if (kind == 7) return 1;
    int t = int(kind) - 1;
    if (t < INT16_MIN) t = INT16_MIN;
    return static_cast<int16_t>(t);
}

// Adds the input drawn at symbol s (seen through transfer boxes) to the name
// lists of the gate being formed, drawn as symbol `sym` on page p; more than
// the lists hold is E4a (status 4).
bool addInput(int p, int sym, int16_t s, int16_t& status) {
    s = THROUGHBOX(s);
    if (s == 0) return true;
    bool ok = true;
    CHILDLIST(KIND(s), s, NGIN, NEIN, GATEIN, EVENTIN, ok);
    if (!ok) {
        errTooMany(p, sym);
        status = 4;
    }
    return ok;
}

// Starts gate g's record of the given type at NTREE, its position in v; no
// room for another record is an overflow (status 8).
bool openRecord(int16_t g, int16_t type, int& v, int16_t& status) {
    if (NRECORD + 1 > IGATMX) {
        EVERIFY(E8TEXT);
        status = 8;
        return false;
    }
    NRECORD = static_cast<int16_t>(NRECORD + 1);
    v = NTREE;
    GATEPOS(1, g) = static_cast<int16_t>(v);
    GATEPOS(2, g) = 0;
    TREE(v) = g;
    TREE(v + 1) = type;
    return true;
}

// Ends the record started at v with the input counts and the numbers of the
// inputs in the name lists; no room for them is an overflow (status 8).
bool closeRecord(int v, int16_t& status) {
    TREE(v + 2) = NGIN;
    TREE(v + 3) = NEIN;
    NTREE = static_cast<int16_t>(v + 4);
    bool ok = true;
    HANDLECHILDREN(NGIN, NEIN, GATEIN, EVENTIN, ok);
    if (!ok) {
        EVERIFY(E8TEXT);
        status = 8;
    }
    return ok;
}

// Expands the k-out-of-n gate symbol `sym` (its record started at v, inputs in
// the builder's name lists) on page p into an OR record over C(n, k) internal
// AND gates, one per k-subset of its inputs in lexicographic order.
void EXPKOON(int p, int sym, int v, int16_t& status) {
    const int n = NGIN + NEIN;
    const int k = KVAL(sym);
    if (k > n) {
        EVERIFY(E4CTEXT);
        status = 4;
        return;
    }
    // C(n, k) in 8-byte reals; n is at most 40, so the value is exact.
    double b = 1.0;
    for (int j = 1; j <= k; ++j) b = b * double(n + 1 - j) / double(j);
    const int64_t m = static_cast<int64_t>(b + 0.5);
    // Room for m new gates, the OR record of m inputs and m AND records of k
    // inputs each, before anything is written.
    if (int64_t(NGATE) + m > IGATMX || int64_t(v) + 4 + m + m * (4 + k) > TREELIM) {
        EVERIFY(E8TEXT);
        status = 8;
        return;
    }
    const int mm = static_cast<int>(m);

    TREE(v + 2) = static_cast<int16_t>(mm);
    TREE(v + 3) = 0;
    NTREE = static_cast<int16_t>(v + 4);
    for (int j = 1; j <= mm; ++j) {
        int16_t gj = storeName(internalName(NCOMB + j), NAMEL1, NGATE, 0);
        if (gj == 0) {
            EVERIFY(E8TEXT);
            status = 8;
            return;
        }
        TREE(NTREE) = gj;
        NTREE = static_cast<int16_t>(NTREE + 1);
    }

    // The input symbols in list order; more or fewer than n entries is E4d.
    int nsym = 0;
    for (int e = FIRSTIN(sym); e > 0; e = LINK(2, e)) {
        if (nsym == n) {
            nsym = n + 1;
            break;
        }
        KSYM(++nsym) = LINK(1, e);
    }
    if (nsym != n) {
        EVERIFY(E4DTEXT);
        status = 4;
        return;
    }

    bool more = false;
    for (int j = 1; j <= mm; ++j) {
        NEXKSB(static_cast<int16_t>(n), static_cast<int16_t>(k), KSUB, more);
        int16_t g2 = storeName(internalName(NCOMB + j), NAMEL1, NGATE, 0);
        if (g2 == 0) {
            EVERIFY(E8TEXT);
            status = 8;
            return;
        }
        NGIN = 0;
        NEIN = 0;
        for (int i = 1; i <= k; ++i)
            if (!addInput(p, sym, KSYM(KSUB(i)), status)) return;
        int w = 0;
        if (!openRecord(g2, 1, w, status)) return;
        if (NGIN + NEIN != k) {
            EVERIFY(E4ETEXT);
            status = 4;
            return;
        }
        if (!closeRecord(w, status)) return;
    }
    NCOMB = static_cast<int16_t>(NCOMB + mm);
}

}  // namespace

int16_t STORE(const Name& name, Tab<int16_t, IGATMX>& table, int16_t& count, int16_t mode) {
    int16_t number = 0;
    FAILNO(name, number, mode);
    for (int i = 1; i <= count; ++i)
        if (table(i) == number) return static_cast<int16_t>(i);
    if (count >= IGATMX) return 0;
    count = static_cast<int16_t>(count + 1);
    table(count) = number;
    return count;
}

int16_t THROUGHBOX(int16_t s) {
    for (int boxes = 0; KIND(s) == 6; ++boxes) {
        if (boxes == MAXBOXES) return 0;
        int e = FIRSTIN(s);
        if (e <= 0) return 0;
        s = LINK(1, e);
    }
    return s;
}

void CHILDLIST(int16_t kind, int16_t s, int16_t& ng, int16_t& ne, NameList& gates,
               NameList& events, bool& ok) {
    ok = true;
    if (kind == 8) {
        // The connector's page identifier against each page's, as one word
        // (FLDEQ of two fields of the same width compares their bytes).
        static_assert(PAGESIZE == sizeof(uint32_t));
        uint32_t id = 0;
        std::memcpy(&id, SYMNAME(s).data(), PAGESIZE);
        for (int p = 1; p <= NPAGES; ++p) {
            uint32_t pid = 0;
            std::memcpy(&pid, PAGEID(p).data(), PAGESIZE);
            if (pid != id) continue;
            if (TOPKIND(p) == 'G') {
                if (ng >= MAXINPUT) { ok = false; return; }
                ng = static_cast<int16_t>(ng + 1);
                gates(ng) = TOPNAME(p);
            } else {
                if (ne >= MAXINPUT) { ok = false; return; }
                ne = static_cast<int16_t>(ne + 1);
                events(ne) = TOPNAME(p);
            }
            return;
        }
    } else if (kind <= 2) {
        if (ng >= MAXINPUT) { ok = false; return; }
        ng = static_cast<int16_t>(ng + 1);
        gates(ng) = SYMNAME(s);
    } else if (isBasicKind(kind)) {
        if (ne >= MAXINPUT) { ok = false; return; }
        ne = static_cast<int16_t>(ne + 1);
        events(ne) = SYMNAME(s);
    }
}

void HANDLECHILDREN(int16_t ng, int16_t ne, const NameList& gates, const NameList& events,
                    bool& ok) {
    ok = true;
    if (int(NTREE) + ng + ne > TREELIM) {
        ok = false;
        return;
    }
    for (int i = 1; i <= ng; ++i) {
        int16_t g = storeName(gates(i), NAMEL1, NGATE, 0);
        if (g == 0) { ok = false; return; }
        TREE(NTREE) = g;
        NTREE = static_cast<int16_t>(NTREE + 1);
    }
    for (int i = 1; i <= ne; ++i) {
        int16_t e = storeName(events(i), NAMEL2, NBASIC, 1);
        if (e == 0) { ok = false; return; }
        TREE(NTREE) = e;
        NTREE = static_cast<int16_t>(NTREE + 1);
    }
}

void CHCK1LIM(int16_t count, int16_t mode, int16_t& status) {
    if (count > IGATMX) {
        if (mode == 0) status = 1;
        else if (mode == 1) status = 2;
    }
}

void FORMINDEX(bool on) { USEINDEX = on; }

void NEXKSB(int16_t n, int16_t k, Subset& a, bool& more) {
    int h = 0;
    int m2 = 0;
    if (!more) {
        h = k;
        m2 = 0;
        more = true;
    } else {
        h = 1;
        while (h < k && a(k + 1 - h) == n + 1 - h) ++h;
        m2 = a(k + 1 - h);
    }
    for (int j = 1; j <= h; ++j) a(k + j - h) = static_cast<int16_t>(m2 + j);
    more = a(1) != n - k + 1;
}

void FORMTR(int16_t& status) {
    status = 0;
    NOCCUR = 0;
    NRECORD = 0;
    NCOMB = 0;
    NGIN = 0;
    NEIN = 0;
    PAGESTAT = 0;
    NTREE = 1;
    NGATE = 0;
    NBASIC = 0;
    HOUSEFLAG = false;
    // No position or mark may survive from the previous tree or cut set store:
    // a gate met only as an input must show that it has no record.
    GATEPOS.fill(0);
    NAMEL1.fill(0);
    NAMEL2.fill(0);
    const IndexScope indexed;

    // The top page (the first later page whose top name is all blanks) first.
    for (int p = 2; p <= NPAGES; ++p) {
        bool blank = true;
        for (char c : TOPNAME(p)) blank = blank && c == ' ';
        if (!blank) continue;
        TOPNAME(p) = TOPNAME(1);
        FLDBLANK(TOPNAME(1));
        TOPKIND(p) = TOPKIND(1);
        TOPKIND(1) = ' ';
        PageId id = PAGEID(1);
        PAGEID(1) = PAGEID(p);
        PAGEID(p) = id;
        break;
    }

    for (int p = 1; p <= NPAGES; ++p) {
        ERASEP();
        ReadPage(PAGEID(p).data(), PAGESTAT);
        if (PAGESTAT != 0) {
            EVERIFY(E1TEXT);
            status = PAGESTAT;
            return;
        }
        if (p == 1) {
            for (int i = 1; i < NEXTSYM; ++i) {
                if ((KIND(i) == 1 || KIND(i) == 2) && OUTPUT(i) <= 0) {
                    if (storeName(SYMNAME(i), NAMEL1, NGATE, 0) == 0) {
                        EVERIFY(E8TEXT);
                        status = 8;
                        return;
                    }
                    break;
                }
            }
        }
        for (int i = 1; i < NEXTSYM; ++i) {
            const int16_t kind = KIND(i);
            if (kind == 0 || kind == 6 || kind == 8) continue;
            if (isBasicKind(kind)) {
                if (NOCCUR + 1 > IGATMX || storeName(SYMNAME(i), NAMEL2, NBASIC, 1) == 0) {
                    EVERIFY(E8TEXT);
                    status = 8;
                    return;
                }
                NOCCUR = static_cast<int16_t>(NOCCUR + 1);
                if (kind == 4) HOUSEFLAG = true;
                continue;
            }
            const int16_t g = storeName(SYMNAME(i), NAMEL1, NGATE, 0);
            if (g == 0) {
                EVERIFY(E8TEXT);
                status = 8;
                return;
            }
            // The first drawing of a gate defines it (GATEPOS is cleared above,
            // so a position means the gate has its record).
            if (GATEPOS(1, g) != 0) continue;

            NGIN = 0;
            NEIN = 0;
            for (int e = FIRSTIN(i); e > 0; e = LINK(2, e))
                if (!addInput(p, i, LINK(1, e), status)) return;
            int v = 0;
            if (!openRecord(g, gateType(kind), v, status)) return;
            if (NGIN + NEIN <= 1) {
                errOneInput(p, i);
                status = 4;
                return;
            }
            if (kind == 1 && KVAL(i) > 1) {
                EXPKOON(p, i, v, status);
                if (status != 0) return;
                continue;
            }
            if (!closeRecord(v, status)) return;
        }
    }
    status = 0;
}

}  // namespace ft
