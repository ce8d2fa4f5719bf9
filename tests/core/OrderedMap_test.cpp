// The insertion-ordered map under every settings section, option list and record list.
#include "core/OrderedMap.h"

#include <gtest/gtest.h>

namespace {

// Checks every key against a plain reference list: order, look-ups and absent keys.
void ExpectSame(const OrderedMap<int>& map, const std::vector<std::pair<std::string, int>>& expected) {
    ASSERT_EQ(map.size(), expected.size());
    std::size_t i = 0;
    for (const auto& [key, value] : map) {
        EXPECT_EQ(key, expected[i].first) << i;
        EXPECT_EQ(value, expected[i].second) << i;
        ++i;
    }
    for (const auto& [key, value] : expected) {
        const int* found = map.Find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
    }
    EXPECT_FALSE(map.Contains("absent"));
}

// Sizes on both sides of the point where the map starts indexing its keys.
TEST(OrderedMapTest, OrderAndLookUpsHoldSmallAndLargeThroughReplaceAndErase) {
    for (int n : {3, 16, 17, 40}) {
        SCOPED_TRACE(n);
        OrderedMap<int> map;
        std::vector<std::pair<std::string, int>> reference;
        for (int i = 0; i < n; ++i) {
            map.Set("k" + std::to_string(i), i);
            reference.emplace_back("k" + std::to_string(i), i);
        }
        ExpectSame(map, reference);

        map.Set("k1", 100);  // a replaced value keeps its place
        reference[1].second = 100;
        ExpectSame(map, reference);

        ASSERT_TRUE(map.Erase("k0"));  // every later key moves up one place
        reference.erase(reference.begin());
        EXPECT_FALSE(map.Erase("k0"));
        ExpectSame(map, reference);

        map.Set("k0", 7);  // back, at the end
        reference.emplace_back("k0", 7);
        ExpectSame(map, reference);

        OrderedMap<int> copy = map;
        copy.Set("extra", 1);
        EXPECT_FALSE(map.Contains("extra")) << "a copy has an index of its own";
        EXPECT_FALSE(copy == map);
        copy.Erase("extra");
        EXPECT_TRUE(copy == map);
    }
}

}  // namespace
