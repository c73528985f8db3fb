// The cut set listing: headers per order, one line per cut set ("M" + number
// for a module), value lines, the total line and the list of modules.
#include "report/Iflstcut.h"

#include <cstdio>
#include <cstring>

#include "bridges/Bridges.h"
#include "cutsets/MODLIB.h"
#include "cutsets/SAVEINT.h"
#include "cutsets/ifCutIO.h"
#include "model/Tables.h"
#include "quant/IFQ0.h"
#include "quant/Q0LIB.h"

namespace ft {

namespace {

constexpr int LINELEN = 254;   // width of a report line
constexpr int TITLELEN = 30;   // width of the value line titles
// Distinct codes a cut set can hold (every basic event and every module once),
// each printed with at most 16 characters and a separator.
constexpr int MAXCODES = IGATMX + MAXMOD;
constexpr int BIGLINE = 8 + MAXCODES * (IDLEN + 2);
static_assert(BIGLINE >= MAXINTSTK * (IDLEN + 2), "a module's event list fits the line");

// Work storage of the report, rebuilt at every call.
Tab<Name, IGATMX> EVNAME{};
char LINE[BIGLINE + 1];        // the text being built, NUL-terminated
int LINEEND = 0;
char NUMBUF[LINELEN + 1];      // a formatted value
Tab<int16_t, MAXCODES> ORDCOUNT{};  // cut sets per order
char UNAVTITLE[TITLELEN + 1];
char IMPTITLE[TITLELEN + 1];
const char FMT[8] = "= %.2E";

void CLEARLINE() {
    LINEEND = 0;
    LINE[0] = '\0';
}

void ADD(const char* s, int n) {
    for (int i = 0; i < n && s[i] != '\0' && LINEEND < BIGLINE; ++i) LINE[LINEEND++] = s[i];
    LINE[LINEEND] = '\0';
}

void ADD(const char* s) { ADD(s, BIGLINE); }

void ADDNUMBER(int v) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%d", v);
    ADD(digits);
}

// A basic event's name without its trailing blank-like characters.
void ADDNAME(int e) {
    const Name& name = EVNAME(e);
    int len = IDLEN;
    while (len > 0 && static_cast<unsigned char>(name[len - 1]) <= ' ') --len;
    ADD(name.data(), len);
}

void SETTITLE(char* title, const char* text) {
    std::memset(title, ' ', TITLELEN);
    std::memcpy(title, text, std::strlen(text));
    title[TITLELEN] = '\0';
}

}  // namespace

void LISTCUTS(int16_t count, int16_t mode, float t, int16_t& status) {
    const bool showunav = mode == 1 || mode == 3;
    const bool showimp = mode == 2 || mode == 3;
    const int nbasic = NBASIC < IGATMX ? NBASIC : IGATMX;

    for (int e = 1; e <= nbasic; ++e) {
        char text[IDLEN + 1];
        GETNAMETEXT(NAMEL2(e), text);
        FROMHOST(EVNAME(e).data(), IDLEN, text, IDLEN);
    }

    SETTITLE(UNAVTITLE, " \\line Cutset unavailability ");
    SETTITLE(IMPTITLE, " \\line Cutset importance ");
    float qo = 1.0f;
    if (mode != 0) PREPQI(t);
    if (showimp) {
        int16_t qstatus = 0;
        qo = QO(t, qstatus);  // its status is not looked at
    }
    int total = 0;

    // Cut sets per order, counted once; each order then takes one pass.
    ORDCOUNT.fill(0);
    for (int c = 1; c <= NCUTSET; ++c) {
        const int k = GATEPOS(2, c);
        if (k >= 1 && k <= MAXCODES) ++ORDCOUNT(k);
    }

    for (int k = 1; k <= count; ++k) {
        const int n = k <= MAXCODES ? ORDCOUNT(k) : 0;
        total += n;
        CLEARLINE();
        if (k == 1) {
            ADD(" \\line Cut set(s) with 1 component ");
        } else {
            ADD(" \\line Cut set(s) with ");
            ADDNUMBER(k);
            ADD(" components ");
        }
        if (n == 0) {
            ADD("(None found)");
        } else {
            ADD("(Total: ");
            ADDNUMBER(n);
            ADD(")");
        }
        WriteRtf(LINE, 1, 0);
        if (n == 0) continue;

        for (int c = 1; c <= NCUTSET; ++c) {
            if (GATEPOS(2, c) != k) continue;
            float value = 1.0f;
            CLEARLINE();
            ADD("   \\{");
            const int first = GATEPOS(1, c);
            for (int j = first; j < first + k; ++j) {
                const int x = TREE(j);
                if (x > MODCODE) {
                    ADD("M");
                    ADDNUMBER(x - MODCODE);
                    value = float(double(value) * QMOD(x - MODCODE));
                } else {
                    ADDNAME(x);
                    value = float(double(value) * QI(x));
                }
                ADD(j < first + k - 1 ? "," : "\\}");
            }
            WriteRtf(LINE, 0, 0);
            if (mode != 0) {
                if (showimp) {
                    CLEARLINE();
                    if (qo <= 0.0f) {
                        // Sent at the full line width, the text followed by blanks.
                        ADD(IMPTITLE);
                        ADD(" not available when Qo = 0.0");
                        while (LINEEND < LINELEN) LINE[LINEEND++] = ' ';
                        LINE[LINEEND] = '\0';
                    } else {
                        FormatReal(NUMBUF, sizeof NUMBUF, FMT, float(value / qo));
                        ADD(IMPTITLE);
                        ADD(NUMBUF);
                    }
                    WriteRtf(LINE, 0, 1);
                }
                if (showunav) {
                    CLEARLINE();
                    FormatReal(NUMBUF, sizeof NUMBUF, FMT, value);
                    ADD(UNAVTITLE);
                    ADD(NUMBUF);
                    WriteRtf(LINE, 0, 1);
                }
            }
            WriteRtf(" ", 1, 0);
        }
    }

    CLEARLINE();
    ADD("Total number of cut sets up to order ");
    ADDNUMBER(count);
    ADD(": ");
    ADDNUMBER(total);
    ADD(" ");
    WriteRtf(LINE, 1, 1);

    if (NEXTMOD > 1) {
        WriteRtf(" ", 1, 0);
        WriteRtf(" ", 1, 0);
        WriteRtf("List of modules:", 1, 1);
        const int lastmod = NEXTMOD - 1 < MAXMOD ? NEXTMOD - 1 : MAXMOD;
        for (int16_t m = 1; m <= lastmod; ++m) {
            if (MODHEAD(m) == 0) continue;
            CLEARLINE();
            ADD("Contents of module \\{M");
            ADDNUMBER(m);
            ADD("\\}:\\t");
            WriteRtf(LINE, 0, 0);
            SAVEINI();
            const int16_t pushmode = 1;
            EQ(m, QI, pushmode);
            CLEARLINE();
            int16_t e = 0;
            bool firstname = true;
            for (POPINT(e); e != 0; POPINT(e)) {
                if (!firstname) ADD(", ");
                firstname = false;
                if (e >= 1 && e <= IGATMX) ADDNAME(e);
            }
            WriteRtf("\\{", 0, 0);
            WriteRtf(LINE, 0, 0);
            WriteRtf("\\}", 1, 0);
        }
    }
    status = 0;
}

}  // namespace ft
