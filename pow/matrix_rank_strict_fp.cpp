// Built without fused multiply-add: the rank must match the plain
// round-then-subtract arithmetic exactly, or near-singular matrices would be
// judged differently from the rest of the network.
#include "pow/heavy_matrix.h"

#include <cmath>

int matrix_rank(const uint16_t m[k_matrix_dim][k_matrix_dim])
{
    constexpr double k_eps = 1e-9;
    double b[k_matrix_dim][k_matrix_dim];
    bool marked[k_matrix_dim] = {};
    for (int r = 0; r < k_matrix_dim; ++r)
        for (int c = 0; c < k_matrix_dim; ++c) b[r][c] = m[r][c];

    int rank = 0;
    for (int i = 0; i < k_matrix_dim; ++i) {
        int j = 0;
        while (j < k_matrix_dim && (marked[j] || !(std::fabs(b[j][i]) > k_eps))) ++j;
        if (j == k_matrix_dim) continue;
        ++rank;
        marked[j] = true;
        if (i == k_matrix_dim - 1) break;
        for (int p = i + 1; p < k_matrix_dim; ++p) b[j][p] = b[j][p] / b[j][i];
        for (int k = 0; k < k_matrix_dim; ++k) {
            if (k == j || !(std::fabs(b[k][i]) > k_eps)) continue;
            for (int p = i + 1; p < k_matrix_dim; ++p) {
                const double product = b[j][p] * b[k][i];
                b[k][p] = b[k][p] - product;
            }
        }
    }
    return rank;
}
