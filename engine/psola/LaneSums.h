#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// Two running sums in eight lanes of single precision, so that they vectorise. Samples go to
// the lane of their time modulo eight: sums taken over stretches that begin anywhere come
// out the same to the last bit as long as the times are the same. Each lane stays in single
// precision over no more than a few hundred samples before it is taken.
struct LaneSums
{
    static constexpr int lanes = 8;
    std::array<float, lanes> first{}, second{};

    // Adds f (k) and g (k) for k in [0, n), sample k at time + k.
    template <typename First, typename Second>
    void add (int64_t time, int n, const First& f, const Second& g) noexcept
    {
        auto k = 0;

        for (; k < n && ((time + k) & (lanes - 1)) != 0; ++k)
            addAt (static_cast<size_t> ((time + k) & (lanes - 1)), f (k), g (k));

        for (; k + lanes <= n; k += lanes)
        {
            for (int j = 0; j < lanes; ++j)
            {
                first[static_cast<size_t> (j)] += f (k + j);
                second[static_cast<size_t> (j)] += g (k + j);
            }
        }

        for (; k < n; ++k)
            addAt (static_cast<size_t> ((time + k) & (lanes - 1)), f (k), g (k));
    }

    void addAt (size_t lane, float f, float g) noexcept
    {
        first[lane] += f;
        second[lane] += g;
    }

    // The sums, starting from the two given and taking the lanes in order; the lanes are
    // emptied.
    std::pair<double, double> take (double firstStart = 0.0, double secondStart = 0.0) noexcept
    {
        auto a = firstStart, b = secondStart;

        for (size_t j = 0; j < lanes; ++j)
        {
            a += static_cast<double> (first[j]);
            b += static_cast<double> (second[j]);
        }

        first.fill (0.0f);
        second.fill (0.0f);
        return { a, b };
    }

    // The sums over i in [0, n) of f (i) and g (i): whole groups of eight in the lanes, the
    // few left over in double precision.
    template <typename First, typename Second>
    static std::pair<double, double> over (int n, const First& f, const Second& g) noexcept
    {
        const auto whole = n - n % lanes;
        LaneSums sums;
        sums.add (0, whole, f, g);
        double a = 0.0, b = 0.0;

        for (auto i = whole; i < n; ++i)
        {
            a += static_cast<double> (f (i));
            b += static_cast<double> (g (i));
        }

        return sums.take (a, b);
    }
};
