#pragma once
// One round of the AstroBWT v3 iteration loop.
#include "pow/pow_context.h"

// Chooses an operation and a range from the running hashes, applies it,
// folds the state into the running hashes and RC4 as the state asks, and
// stores the state as block iteration - 1 of data.
void pow_iteration(pow_context& ctx);
