#pragma once
// One branch operation of the hash iteration: rewrites state[range_begin ..
// range_end) of the context by the chain of operation branch_op.
#include "pow/pow_context.h"

void pow_branch_step(pow_context& ctx);

// The operation tables behind the step, one function per operation number.
// The step uses the AVX2 table when the processor has AVX2, else the baseline
// (SSE2) one; both are exposed so that each can be checked on its own.
using branch_fn = void (*)(pow_context&);

const branch_fn* branch_table_baseline();
const branch_fn* branch_table_avx2();  // nullptr when the processor lacks AVX2
