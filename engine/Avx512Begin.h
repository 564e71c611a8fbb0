// Opens a stretch of code built for AVX-512 with fused multiply-adds off, so that every lane
// rounds exactly as the scalar code it stands in for. Include it (no include guard: each
// stretch opens it again) inside the GCC x86-64 branch of a lanes file, and close the stretch
// with engine/Avx512End.h.

#pragma GCC push_options
#pragma GCC target("avx512f")
#pragma GCC optimize("fp-contract=off")
// GCC 12's own AVX-512 header starts some intrinsics from an undefined register.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
