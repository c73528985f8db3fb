// Invariant checks of the diagram core: active in the checked builds
// (FTENGINE_CHECKED), where a broken invariant aborts with file and line;
// nothing in the others.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace ft::dd {

#ifdef FTENGINE_CHECKED
[[noreturn]] inline void invariantFault(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: diagram invariant broken: %s\n", file, line, what);
    std::abort();
}
#define FT_DD_ASSERT(cond) \
    do { if (!(cond)) ::ft::dd::invariantFault(#cond, __FILE__, __LINE__); } while (0)
#else
#define FT_DD_ASSERT(cond) do { } while (0)
#endif

}  // namespace ft::dd
