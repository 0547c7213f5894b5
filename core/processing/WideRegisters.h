#pragma once

// On 64-bit x86 Linux a few hot loops also come in a build for AVX2's eight-wide registers,
// chosen once at start-up where the processor has them. Those builds leave out fused
// multiply-adds (which round once where the baseline rounds twice), so both give the same
// bits. Elsewhere only the baseline build exists: MinGW does not keep the stack aligned for
// 32-byte registers.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define HALVYN_WIDE_REGISTERS 1
#define HALVYN_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
#define HALVYN_WIDE_REGISTERS 0
#define HALVYN_WIDE_TARGET
#endif

// A loop body inlined into each build, so that each vectorises for its own registers.
#if defined(__GNUC__)
#define HALVYN_INLINE_LOOP __attribute__ ((always_inline)) inline
#else
#define HALVYN_INLINE_LOOP inline
#endif

// [any thread] Whether the wide builds run on this processor; false before static
// initialisation has reached it, and on every other platform.
bool hasWideRegisters() noexcept;

#if HALVYN_WIDE_REGISTERS
template <auto loop, typename... Args>
HALVYN_WIDE_TARGET auto runWideBuild (Args... args) noexcept
{
    return loop (args...);
}
#endif

// [any thread] Runs loop, a HALVYN_INLINE_LOOP function, in the wide build where the
// processor has it and in the baseline build elsewhere.
template <auto loop, typename... Args>
auto runWidestBuild (Args... args) noexcept
{
#if HALVYN_WIDE_REGISTERS
    if (hasWideRegisters())
        return runWideBuild<loop> (args...);
#endif

    return loop (args...);
}
