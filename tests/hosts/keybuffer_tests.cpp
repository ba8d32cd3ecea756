// The desktop host's keyboard buffer: at most 15 keys, further keys dropped
// while it is full, an extended key counted as one.

#include <gtest/gtest.h>

#include "hosts/keybuffer.h"

namespace {

std::string drain(KeyBuffer& keys) {
    std::string bytes;
    while (!keys.empty()) bytes += char(keys.pop());
    return bytes;
}

TEST(KeyBuffer, HoldsFifteenKeysAndDropsTheRestWhileFull) {
    KeyBuffer keys;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(keys.push(std::string(1, char('a' + i))), i < 15) << i;
    }
    EXPECT_EQ(drain(keys), "abcdefghijklmno");
}

TEST(KeyBuffer, AnExtendedKeyIsOneKeyAndLeavesWhenItsFirstByteIsRead) {
    const std::string left = {'\0', char(75)};
    KeyBuffer keys;
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(keys.push(left));
    EXPECT_FALSE(keys.push("x"));
    EXPECT_EQ(keys.pop(), 0);
    EXPECT_EQ(keys.waiting(), 14u);  // room for one again, its scan code still to come
    EXPECT_TRUE(keys.push("x"));
    EXPECT_EQ(keys.pop(), 75);
    std::string rest = drain(keys);
    EXPECT_EQ(rest.size(), 14u * 2 + 1);
    EXPECT_EQ(rest.back(), 'x');
}

TEST(KeyBuffer, ReadingMakesRoomAgain) {
    KeyBuffer keys;
    for (int i = 0; i < 15; ++i) keys.push("k");
    EXPECT_EQ(keys.pop(), 'k');
    EXPECT_TRUE(keys.push("z"));
    EXPECT_FALSE(keys.push("z"));
    EXPECT_FALSE(keys.push(""));
}

}  // namespace
