// Exports that answer capacities and capabilities, store the callbacks and
// the exact-calculation options; none of them runs an analysis.
#include "bridges/Bridges.h"
#include "ftengine/ftengine.h"
#include "model/Tables.h"
#include "quant/IFSET.h"

extern "C" {

// The argument is ignored and nothing is released here; the answer is 1 for every value.
int32_t FT_CALL WEP(int32_t) { return 1; }

// The text sits in a static array, so the pointer stays valid after the return; the host must not
// free it.
const char* FT_CALL cVersion(void) {
    static const char version[] = "4.02";
    return version;
}

int16_t FT_CALL cMaxPages(void) { return ft::MAXSIDER; }

int16_t FT_CALL cLettersInPageID(void) { return ft::PAGESIZE; }

int16_t FT_CALL cCanSave(void) { return 1; }

int16_t FT_CALL cCanImport(void) { return 0; }

// The answer is an int16_t, so NGATE must not exceed 32767 if it is to reach the host unchanged;
// the same holds for NBASIC below.
int16_t FT_CALL cNoGates(void) { return ft::NGATE; }

int16_t FT_CALL cNoBasics(void) { return ft::NBASIC; }

void FT_CALL cRegisterCallBacks(FtCheckCancel check_cancel, FtShowProgress show_progress,
                                FtShowStatus show_status, FtWriteReportText write_report_text,
                                FtWriteMessage write_message, FtSpareCallback spare,
                                FtGetTreeInfo get_tree_info, FtGetPage get_page,
                                FtGetFailureData get_failure_data,
                                FtGetNameNumber get_name_number, FtGetNameText get_name_text,
                                FtGetCutSets get_cut_sets, FtPutCutSets put_cut_sets) {
    // The whole table is replaced at once, so a later call leaves no earlier callback in place.
    // The values are matched by position: their order here must follow that of ft::Callbacks. Null
    // pointers are stored as given.
    ft::CALLBACKS = ft::Callbacks{check_cancel,     show_progress,   show_status,
                                  write_report_text, write_message,   spare,
                                  get_tree_info,    get_page,        get_failure_data,
                                  get_name_number,  get_name_text,   get_cut_sets,
                                  put_cut_sets};
}

int16_t FT_CALL cSetExact(int16_t mode, float tolerance) {
    ft::SETEXACT(mode, tolerance);
    // The 1 is returned whatever mode and tolerance were passed, so it does not tell the host how
    // SETEXACT took them.
    return 1;
}

}  // extern "C"
