// Edge coverage for code built with -fsanitize-coverage=trace-pc: every basic
// block calls __sanitizer_cov_trace_pc, which counts the edge (previous block,
// this block) in a 64 KiB map, AFL's scheme. The map is AFL++'s shared one when
// its runtime is linked in, else our own (corvane_coverage_map).
#include <cstddef>
#include <cstdint>

extern "C" {
__attribute__((weak)) extern unsigned char *__afl_area_ptr;

unsigned char corvane_coverage_map[1 << 16];
}

namespace {
thread_local uintptr_t t_previous = 0;
}

extern "C" void __sanitizer_cov_trace_pc()
{
    const uintptr_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    const uintptr_t here = (pc >> 4) ^ (pc << 8);
    unsigned char *map = &__afl_area_ptr ? __afl_area_ptr : corvane_coverage_map;
    ++map[(here ^ t_previous) & 0xffff];
    t_previous = here >> 1;
}
