// A count with its noun: "1 note", "2 notes".

#include <gtest/gtest.h>

#include "exchange/text.h"

namespace {

TEST(Counted, OneIsSingularEveryOtherCountPlural) {
    const struct {
        long long n;
        const char* text;
    } cases[] = {{0, "0 notes"}, {1, "1 note"}, {2, "2 notes"}, {11, "11 notes"}, {-1, "-1 notes"}};
    for (const auto& c : cases) EXPECT_EQ(counted(c.n, "note"), c.text);
}

}  // namespace
