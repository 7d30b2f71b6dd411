/*
 * Turns chart numbers 1 to 10, or a bit mask of them, into a selection and derives from a set of
 * charts whether it can be tiled, the order the charts take and the tiles for their count. The
 * order comes from a fixed table when the set is listed there, otherwise from ranks.
 */
#pragma once
// The chart layout rule, stated independently of the program's own code: which
// selections can be tiled, in which order the charts go, and the tiles of a
// panel. The layout tests and the layout fuzz target check the program
// against it.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "charts/layout.h"

namespace layout_rule {

inline TChartSelection SelectionOf(const std::set<int>& charts)
{
    TChartSelection s{};
    for (int n : charts)
        s[n - 1] = true;
    return s;
}

// Bit n-1 selects chart n and bits above the tenth are ignored, so mask 5 gives {1, 3}.
inline std::set<int> ChartsOfMask(unsigned mask)
{
    std::set<int> charts;
    for (int n = 1; n <= 10; ++n)
        if (mask & (1u << (n - 1)))
            charts.insert(n);
    return charts;
}

inline const std::vector<std::set<int>> Groups = {{1, 7}, {3, 8}, {6, 9, 10}};

// One or two charts always tile. Three to six tile unless two of them share a group, except that
// exactly {6, 9, 10} is allowed. So {1, 2, 7} fails and {1, 3, 6} passes.
inline bool ExpectedArrangeable(const std::set<int>& charts)
{
    const auto n = charts.size();
    if (n == 1 || n == 2)
        return true;
    if (n < 3 || n > 6)
        return false;
    if (charts == std::set<int>{6, 9, 10})
        return true;
    for (const auto& group : Groups) {
        int inGroup = 0;
        for (int c : group)
            inGroup += static_cast<int>(charts.count(c));
        if (inGroup > 1)
            return false;
    }
    return true;
}

// Sets whose order does not follow the rank rule, each with the order it takes instead.
inline const std::map<std::set<int>, std::vector<int>> ExpectedFixed = {
    {{4, 7, 8}, {7, 4, 8}},         {{5, 7, 8}, {7, 5, 8}},         {{6, 7, 8}, {7, 6, 8}},
    {{2, 8, 9}, {8, 2, 9}},         {{2, 8, 10}, {8, 2, 10}},       {{1, 4, 8, 9}, {1, 4, 8, 9}},
    {{1, 4, 8, 10}, {1, 4, 8, 10}}, {{2, 4, 8, 9}, {8, 2, 4, 9}},   {{2, 5, 8, 9}, {8, 2, 5, 9}},
    {{2, 4, 8, 10}, {8, 2, 4, 10}}, {{2, 5, 8, 10}, {8, 2, 5, 10}}, {{4, 7, 8, 9}, {7, 8, 9, 4}},
    {{5, 7, 8, 9}, {7, 8, 9, 5}},   {{4, 7, 8, 10}, {7, 8, 10, 4}}, {{5, 7, 8, 10}, {7, 8, 10, 5}},
};

inline std::vector<int> ExpectedOrder(const std::set<int>& charts)
{
    if (auto it = ExpectedFixed.find(charts); it != ExpectedFixed.end())
        return it->second;
    // Placement ranks: GDP group 1, chart 2 rank 2, HIV group 3, 4, 5, capital group 6.
    const std::map<int, int> rank = {{1, 1}, {7, 1}, {2, 2}, {3, 3}, {8, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 6}, {10, 6}};
    std::vector<int> order(charts.begin(), charts.end());
    // Equal ranks fall back to the chart number. {2, 4, 7} has ranks 2, 4, 1 and becomes 7, 2, 4.
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return rank.at(a) != rank.at(b) ? rank.at(a) < rank.at(b) : a < b; });
    return order;
}

inline std::vector<TBounds> ExpectedTiling(int n, int W, int H)
{
    // Integer halves and thirds: with W = 205, w2 is 102, so two tiles cover 204 columns and the
    // last one stays uncovered.
    const int w2 = W / 2, w3 = W / 3, h2 = H / 2;
    switch (n) {
    case 1:
        return {{0, 0, W, H}};
    case 2:
        return {{0, 0, w2, H}, {w2, 0, w2, H}};
    case 3:
        return {{0, 0, W, h2}, {0, h2, w2, h2}, {w2, h2, w2, h2}};
    case 4:
        return {{0, 0, w2, h2}, {w2, 0, w2, h2}, {0, h2, w2, h2}, {w2, h2, w2, h2}};
    case 5:
        return {{0, 0, w2, h2}, {w2, 0, w2, h2}, {0, h2, w3, h2}, {w3, h2, w3, h2}, {2 * w3, h2, w3, h2}};
    case 6:
        return {{0, 0, w3, h2},  {w3, 0, w3, h2},  {2 * w3, 0, w3, h2},
                {0, h2, w3, h2}, {w3, h2, w3, h2}, {2 * w3, h2, w3, h2}};
    }
    // Counts outside 1 to 6 yield no tiles.
    return {};
}

} // namespace layout_rule
