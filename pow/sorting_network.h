#pragma once
// Fixed sorting networks, generated at compile time: Batcher's odd-even merge
// sort for the next power of two, with every comparator that touches a wire at
// or beyond n dropped (those wires would only ever hold +infinity).
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

struct network_comparator {
    uint8_t lo;
    uint8_t hi;
};

// Calls emit(lo, hi) for every comparator of the n-input network, in order.
template <class Emit>
constexpr void for_each_network_comparator(uint32_t n, Emit&& emit)
{
    uint32_t width = 1;
    while (width < n) width <<= 1;
    for (uint32_t p = 1; p < width; p <<= 1)
        for (uint32_t k = p; k >= 1; k >>= 1)
            for (uint32_t j = k % p; j + k < width; j += 2 * k)
                for (uint32_t i = 0; i < k && i + j + k < width; ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < n)
                        emit(i + j, i + j + k);
}

constexpr size_t network_size(uint32_t n)
{
    size_t count = 0;
    for_each_network_comparator(n, [&](uint32_t, uint32_t) { ++count; });
    return count;
}

template <uint32_t N>
constexpr auto make_network()
{
    std::array<network_comparator, network_size(N)> net{};
    size_t at = 0;
    for_each_network_comparator(N, [&](uint32_t lo, uint32_t hi) {
        net[at++] = {static_cast<uint8_t>(lo), static_cast<uint8_t>(hi)};
    });
    return net;
}

template <uint32_t N>
inline constexpr auto k_sorting_network = make_network<N>();

template <uint32_t Lo, uint32_t Hi, class T>
inline void compare_exchange(T* v)
{
    const T a = v[Lo];
    const T b = v[Hi];
    v[Lo] = a < b ? a : b;
    v[Hi] = a < b ? b : a;
}

template <uint32_t N, class T, size_t... I>
inline void network_sort_impl(T* v, std::index_sequence<I...>)
{
    (compare_exchange<k_sorting_network<N>[I].lo, k_sorting_network<N>[I].hi>(v), ...);
}

// Sorts v[0 .. N) ascending with straight-line compare-exchanges.
template <uint32_t N, class T>
inline void network_sort(T* v)
{
    network_sort_impl<N>(v, std::make_index_sequence<k_sorting_network<N>.size()>{});
}
