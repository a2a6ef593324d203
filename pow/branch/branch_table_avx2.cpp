// The AVX2 operation table: a whole 32-byte range in one register, the rest
// as in the baseline; the byte loops may use BMI2 shifts and POPCNT.
#include "pow/branch/branch_loops.h"

const branch_fn* branch_entries_avx2()
{
    return branch::branch_table<branch::simd256, branch::simd128, branch::simd64>::entries;
}
