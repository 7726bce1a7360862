// The bar's percent follows the progress window's rule.

#include "cli/ProgressBar.h"

#include <gtest/gtest.h>

#include <climits>

namespace kelvora::cli {
namespace {

// States other than 1 and 2 give -1, whatever the counts. Otherwise the percent is cut, not
// rounded: 2 of 3 gives 66, and INT32_MAX - 1 of INT32_MAX gives 99. Those large counts also catch
// a 32-bit overflow in done * 100.
TEST(ProgressPercent, WholePercentHeldAtTheEndsAndZeroForAnEmptyStage) {
    struct Row {
        std::int32_t state, done, total;
        int percent;
    };
    const Row rows[] = {
        {1, 0, 10, 0},
        {1, 5, 10, 50},
        {1, 9, 10, 90},
        {1, 12, 10, 100},  // decompression passes its total
        {1, 0, 0, 0},
        {1, 3, 0, 0},
        {2, 1, 3, 33},
        {2, 2, 3, 66},
        {2, -5, 10, 0},
        {2, INT32_MAX, INT32_MAX, 100},
        {2, INT32_MAX - 1, INT32_MAX, 99},
        {0, 5, 10, -1},
        {9, 5, 10, -1},
        {-1, 5, 10, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(stagePercent(row.state, row.done, row.total), row.percent)
            << row.state << " " << row.done << "/" << row.total;
    }
}

}  // namespace
}  // namespace kelvora::cli
