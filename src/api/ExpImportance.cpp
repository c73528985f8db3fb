// Exports of the importance measures: Birnbaum (plain and structural),
// Vesely-Fussell, improvement potential and criticality, smallest cut set order.
#include "ftengine/ftengine.h"
#include "importance/Ifmeas.h"

extern "C" {

FT_EXPORT_DECL int16_t FT_CALL cBirnbaum(float t, int16_t n, int16_t* names, float* ib, float* q0,
                                         float* q1) {
    int16_t status = 0;
    ft::BIRNMEASURE(t, n, names, ib, q0, q1, status);
    // The base 1000 marks the measure and the remainder is the status: 0 gives 1000, 3 gives 1003.
    // cMeasureIPandCR relies on this split.
    return int16_t(1000 + status);
}

FT_EXPORT_DECL int16_t FT_CALL cBirnbaumStr(float t, int16_t n, int16_t* names, float* ib,
                                            float* q0, float* q1) {
    int16_t status = 0;
    ft::BIRNSTR(t, n, names, ib, q0, q1, status);
    return int16_t(1100 + status);
}

FT_EXPORT_DECL int32_t FT_CALL cMeasureIPandCR(float t, int16_t n, int16_t* names, float* m,
                                               float* a, float* b, int16_t from, int16_t to) {
    int32_t r = 0;
    // A negative from also becomes 0 for the second step; otherwise m, a and b go on as the host
    // filled them.
    if (from < 0) {  // Birnbaum importance into m first
        r = cBirnbaum(t, n, names, m, a, b);
        from = 0;
    }
    // cBirnbaum answers 1000 on success and 1000 % 100 is 0; a skipped call leaves r at 0 and
    // passes too.
    if (r % 100 == 0) {
        int16_t status = 0;
        ft::IPANDCR(t, n, names, m, a, b, from, to, status);
        // Overwriting r drops the 1000, so full success returns 1300. After a Birnbaum status of
        // 3, r stays 1003 and the host gets 2303.
        r = status;
    }
    return r + 1300;
}

FT_EXPORT_DECL int16_t FT_CALL cSmallest(int16_t n, int16_t* names, int16_t* small) {
    int16_t status = 0;
    ft::SMALLMEASURE(n, names, small, status);
    return int16_t(1400 + status);
}

FT_EXPORT_DECL int16_t FT_CALL cVeselyFussell(float t, int16_t n, int16_t* names, float* vf) {
    int16_t status = 0;
    ft::VESFUS(t, n, names, vf, status);
    return int16_t(900 + status);
}

}  // extern "C"
