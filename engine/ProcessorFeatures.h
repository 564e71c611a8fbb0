#pragma once

// Which vector instructions the computer running us offers, asked once. The build targets plain
// x86-64 (SSE2); wider paths are compiled for their own instruction sets and chosen at run time
// through these, giving the same results bit for bit.
namespace ProcessorFeatures
{
#if defined(__x86_64__) && defined(__GNUC__)
// Namespace-scope users may run before main, ahead of the run time's own probe: ask for it first.
inline bool hasAvx() noexcept
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports ("avx") != 0);
    return has;
}

inline bool hasAvx2() noexcept
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports ("avx2") != 0);
    return has;
}

inline bool hasAvx512() noexcept
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports ("avx512f") != 0);
    return has;
}
#else
inline bool hasAvx() noexcept { return false; }
inline bool hasAvx512() noexcept { return false; }
inline bool hasAvx2() noexcept { return false; }
#endif
} // namespace ProcessorFeatures
