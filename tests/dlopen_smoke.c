/* Loads the shared library as a host would, registers callbacks and checks
   the answers that need no analysis. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "ftengine/ftengine.h"

/* Resolves the exports by name from the library whose path is the first argument and reports
   through the exit status: 2 without an argument, 1 when a load, lookup or check fails, 0
   otherwise. Registration comes before the calls to the exports, and cancel, which answers 0, is
   the one callback given; the other twelve are null. */
static int16_t FT_CALL cancel(void) { return 0; }

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    const char* (*version)(void) = (const char* (*)(void))dlsym(lib, "cVersion");
    int16_t (*maxPages)(void) = (int16_t(*)(void))dlsym(lib, "cMaxPages");
    void (*reg)() = (void (*)())dlsym(lib, "cRegisterCallBacks");
    if (!version || !maxPages || !reg) return 1;
    /* Both spellings must stay hidden: the plain C name and the mangled name of ft::RESETMODEL().
       A lookup that succeeds here means an internal function has become part of the library's
       exported interface. */
    if (dlsym(lib, "RESETMODEL") || dlsym(lib, "_ZN2ft10RESETMODELEv")) {
        fprintf(stderr, "internal symbol visible\n");
        return 1;
    }
    ((void (*)(FtCheckCancel, FtShowProgress, FtShowStatus, FtWriteReportText, FtWriteMessage,
               FtSpareCallback, FtGetTreeInfo, FtGetPage, FtGetFailureData, FtGetNameNumber,
               FtGetNameText, FtGetCutSets, FtPutCutSets))reg)(cancel, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                              0, 0, 0);
    if (strcmp(version(), "4.02") != 0 || maxPages() != 200) return 1;
    int16_t (*letters)(void) = (int16_t(*)(void))dlsym(lib, "cLettersInPageID");
    int16_t (*canSave)(void) = (int16_t(*)(void))dlsym(lib, "cCanSave");
    int16_t (*canImport)(void) = (int16_t(*)(void))dlsym(lib, "cCanImport");
    if (!letters || !canSave || !canImport) return 1;
    printf("ftengine %s: %d pages, %d letters in a page identifier, save %d, import %d\n",
           version(), maxPages(), letters(), canSave(), canImport());
    dlclose(lib);
    return 0;
}
