/*
 * Checks the string map's hash, its 17 buckets and the order in which iteration visits the
 * entries, which is tested here as part of the map's behaviour. The first test fixes hash and
 * bucket values, the following ones use small maps whose keys share buckets on purpose, and the
 * last compares the map with a list-based model after thousands of random changes.
 */
#include "symtab/string_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tarvik;

namespace {

std::vector<std::string> KeysInOrder(const CStringMap<int>& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map)
        keys.push_back(key);
    return keys;
}

TEST(StringMap, HashTreatsBytesAsSignedChars) {
    EXPECT_EQ(StringMapHash(""), 0u);
    // The hash starts at 0, and each step multiplies by 33 and adds the next char: 97 * 33 + 98 =
    // 3299, and 3299 % 17 = 1 is the bucket of "ab".
    EXPECT_EQ(StringMapHash("ab"), 97u * 33u + 98u);
    // Eleven characters run past 32 bits, so this value also fixes the wraparound of the unsigned
    // hash.
    EXPECT_EQ(StringMapHash("IShape_Draw"), 3461234279u);
    // 0xE4 counts as -28: bucket 13, where an unsigned byte would give bucket 11.
    EXPECT_EQ(StringMapHash("\xE4x"), 4294966492u);
    EXPECT_EQ(StringMapBucket("\xE4x"), 13u);
}

TEST(StringMap, WalksBucketsInOrderNewestFirstWithinABucket) {
    CStringMap<int> map;
    // Buckets: "a" 12, "r" 12, "POINT" 12, "ba" 16, "ab" 1, "aa" 0, "c" 14.
    for (const char* key : {"a", "ba", "r", "ab", "POINT", "aa", "c"})
        map[key] = 1;
    EXPECT_EQ(KeysInOrder(map),
              (std::vector<std::string>{"aa", "ab", "POINT", "r", "a", "c", "ba"}));
    EXPECT_EQ(map.size(), 7u);
}

TEST(StringMap, OverwriteKeepsPlaceAndRemoveForgetsKey) {
    CStringMap<int> map;
    map["a"] = 1;
    map["r"] = 2;
    // Both keys fall in bucket 12, so an overwrite that moved its entry to the front would give
    // "a", "r" below.
    map["a"] = 3;
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"r", "a"}));
    ASSERT_NE(map.Find("a"), nullptr);
    EXPECT_EQ(*map.Find("a"), 3);

    EXPECT_TRUE(map.Remove("r"));
    EXPECT_FALSE(map.Remove("r"));
    EXPECT_FALSE(map.Contains("r"));
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"a"}));
    map["r"] = 4; // comes back at the front of its bucket
    EXPECT_EQ(KeysInOrder(map), (std::vector<std::string>{"r", "a"}));

    map.Clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.begin(), map.end());
}

TEST(StringMap, KeysCompareExactly) {
    CStringMap<int> map;
    map["Color"] = 1;
    map["color"] = 2;
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.Find("COLOR"), nullptr);
}

// Random insertions, overwrites and removals against a plain model of the order: 17 lists,
// new keys at the front of theirs.
TEST(StringMap, AgreesWithAModelOfItsOrder) {
    CStringMap<int> map;
    std::vector<std::list<std::pair<std::string, int>>> model(kStringMapBuckets);
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 5000; ++step) {
        const std::string key = "k" + std::to_string(random() % 300);
        auto& bucket = model[StringMapBucket(key)];
        // Searched before either side changes, so found tells whether the key was present before
        // this step.
        auto found = std::find_if(bucket.begin(), bucket.end(),
                                  [&](const auto& entry) { return entry.first == key; });
        if (random() % 3 == 0) {
            EXPECT_EQ(map.Remove(key), found != bucket.end());
            if (found != bucket.end())
                bucket.erase(found);
        } else {
            map[key] = step;
            if (found != bucket.end())
                found->second = step;
            else
                bucket.emplace_front(key, step);
        }
    }
    std::vector<std::pair<std::string, int>> expected;
    for (const auto& bucket : model)
        expected.insert(expected.end(), bucket.begin(), bucket.end());
    std::vector<std::pair<std::string, int>> actual(map.begin(), map.end());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(map.size(), expected.size());
    // Tries each key the loop could have made, so absent keys are looked up as well as present
    // ones.
    for (int k = 0; k < 300; ++k) {
        const std::string key = "k" + std::to_string(k);
        const auto kept = std::find_if(expected.begin(), expected.end(),
                                       [&](const auto& entry) { return entry.first == key; });
        const int* found = map.Find(key);
        ASSERT_EQ(found != nullptr, kept != expected.end()) << key;
        if (found) {
            EXPECT_EQ(*found, kept->second) << key;
        }
    }
}

} // namespace
