// A bottom-up merge sort through a second array of the same size: no recursion, and about
// n log2 n comparisons, fewer than a quicksort makes (where it is used, each one is a string
// comparison). Returns whichever of the two arrays holds the result.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <type_traits>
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

// Sorts a[0..n) where it stands: by merging through a second array when one can be had, else
// by introsort (n log n for any input order either way). Nothing is allocated that outlives
// the call, and a failed allocation only changes the method.
template <typename T, typename Less> void vx_sort(T *a, size_t n, Less less) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n < 2)
        return;
    T *spare = static_cast<T *>(malloc(n * sizeof(T)));
    if (spare == nullptr) {
        std::sort(a, a + n, less);
        return;
    }
    if (vx_merge_sort(a, spare, n, less) == spare)
        std::copy(spare, spare + n, a);
    free(spare);
}
