// The baseline operation table (SSE2, part of every x86-64) and the choice of
// the table that the step uses.
#include "pow/branch/branch_loops.h"

// Defined in the AVX2 unit; only called once the processor is known to have it.
const branch_fn* branch_entries_avx2();

namespace {

constexpr const branch_fn* baseline = branch::branch_table<branch::simd128, branch::simd64>::entries;

bool cpu_has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("popcnt");
}

// Starts on the baseline so that a call during static start-up is still safe.
constinit const branch_fn* active_table = baseline;
[[maybe_unused]] const bool active_table_chosen = [] {
    if (const branch_fn* avx2 = branch_table_avx2())
        active_table = avx2;
    return true;
}();

}  // namespace

void pow_branch_step(pow_context& ctx)
{
    active_table[ctx.branch_op](ctx);
}

const branch_fn* branch_table_baseline()
{
    return baseline;
}

const branch_fn* branch_table_avx2()
{
    static const bool supported = cpu_has_avx2();
    return supported ? branch_entries_avx2() : nullptr;
}
