#include "core/processing/WideRegisters.h"

namespace
{
#if HALVYN_WIDE_REGISTERS
// Asked once while the library loads, so that the audio thread only reads a flag.
const bool wideRegistersPresent = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
const bool wideRegistersPresent = false;
#endif
} // namespace

bool hasWideRegisters() noexcept
{
    return wideRegistersPresent;
}
