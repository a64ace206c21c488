/* C, not C++: the C library's header for its processor features is written
 * for C. */
#include <sys/platform/x86.h>

int KovaHasCarrylessMultiply(void) {
    return CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSSE3);
}

int KovaHasWideCarrylessMultiply(void) {
    return CPU_FEATURE_ACTIVE(VPCLMULQDQ) && CPU_FEATURE_ACTIVE(AVX512F) &&
           CPU_FEATURE_ACTIVE(AVX512BW);
}
