// A bottom-up merge sort through a second array of the same size: no recursion, and about
// n log2 n comparisons, fewer than a quicksort makes (where it is used, each one is a string
// comparison). Returns whichever of the two arrays holds the result.
#pragma once
#include <algorithm>
#include <cstddef>
#include <utility>

template <typename T, typename Less> T *vx_merge_sort(T *a, T *spare, size_t n, Less less) {
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo;
            size_t j = mid;
            size_t k = lo;
            while (i < mid && j < hi)
                spare[k++] = less(a[j], a[i]) ? a[j++] : a[i++];
            while (i < mid)
                spare[k++] = a[i++];
            while (j < hi)
                spare[k++] = a[j++];
        }
        std::swap(a, spare);
    }
    return a;
}
