#pragma once
// Where the biorhythm curves are to stand on the screen: the three cycles'
// heights as the chart shows them, and the point of a cycle on a day of the
// chosen month.

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace curvepoints {

struct CycleSpec {
    std::vector<int> height;  // [1 … period], [0] unused; 0 is the chart's top, 150 its bottom
    int colour;
};
// Physical, emotional, intellectual: the order they are drawn in.
inline const CycleSpec cycleSpecs[3] = {
    {{0,  75, 60,  45,  30,  20,  15,  12,  15,  20,  30,  45,
      64, 86, 105, 120, 130, 135, 138, 135, 130, 120, 105, 90},
     2},
    {{0,  75, 60,  45,  35,  25,  20,  15,  12,  15,  20,  25,  35,  45, 60,
      75, 90, 105, 115, 125, 130, 135, 138, 135, 130, 125, 115, 105, 90},
     12},
    {{0,  75, 65, 55, 45,  35,  26,  20,  15,  12,  15,  20,  26,  34,  44,  53, 62,
      71, 79, 88, 97, 106, 116, 124, 130, 135, 138, 135, 130, 124, 115, 105, 95, 85},
     9},
};

// The screen x of the point of day d (1 = the 1st; d = days + 1 is the right edge).
inline int pointX(int d) { return 10 + 20 * (d - 1); }

// The screen y of the cycle's point on day d, for a day count of 0 or more.
inline int curveY(const CycleSpec& cycle, int32_t dayCount, int d) {
    const int period = static_cast<int>(cycle.height.size()) - 1;
    const int first = dayCount % period == 0 ? period : static_cast<int>(dayCount % period);
    return 120 + cycle.height[(first - 1 + d - 1) % period + 1];
}

// True when a cycle drawn after cycle c passes within two pixels of c's point on
// day d, which may then show the later cycle's colour.
inline bool coveredByLaterCycle(int c, int32_t dayCount, int d) {
    for (int later = c + 1; later < 3; ++later)
        if (std::abs(curveY(cycleSpecs[later], dayCount, d) - curveY(cycleSpecs[c], dayCount, d)) <=
            2)
            return true;
    return false;
}

}  // namespace curvepoints
