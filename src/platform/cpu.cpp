#include "platform/cpu.h"

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The header is C: its _Bool is GCC's extension in C++, not clang's.
#if defined(__clang__)
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#undef _Bool
#elif defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
// The C library asked the processor when it started and keeps the answer
// (usable, so the system's support included): reading it costs no cpuid,
// which traps to the host on a virtual machine.
bool ask() {
    return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(POPCNT);
}
#elif defined(__x86_64__)
bool ask() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool os_saves = (c & bit_OSXSAVE) && (c & bit_AVX), popcnt = c & bit_POPCNT;
    if (!os_saves || !popcnt) return false;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6) != 6) return false; // the SSE and AVX registers saved on a switch
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_AVX2) && (b & bit_BMI);
}
#else
bool ask() { return false; }
#endif

} // namespace

bool has_avx2() {
    static const bool has = ask();
    return has;
}

} // namespace platform
