// Closes the stretch engine/Avx512Begin.h opened.

#pragma GCC diagnostic pop
#pragma GCC pop_options
