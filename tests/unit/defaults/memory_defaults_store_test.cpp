#include "platform/memory_defaults_store.h"

#include <gtest/gtest.h>

namespace koravel {
namespace {

// The typed readers answer only for their own type, so a caller can tell a
// missing value from one of another type.
TEST(DefaultsStore, TypedReadersAnswerOnlyForTheirType) {
    struct Case {
        const char* name;
        DefaultsValue stored;
        bool asBool, asString, asBytes;
    };
    const Case cases[] = {
        {"bool", DefaultsValue(false), true, false, false},
        {"string", DefaultsValue(std::string("controlOptionSpace")), false, true, false},
        {"empty string", DefaultsValue(std::string()), false, true, false},
        {"bytes", DefaultsValue(DefaultsBytes{'{', '}'}), false, false, true},
        {"empty bytes", DefaultsValue(DefaultsBytes{}), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        ASSERT_TRUE(store.set("key", c.stored));
        EXPECT_EQ(store.value("key"), c.stored);
        EXPECT_EQ(store.boolValue("key").has_value(), c.asBool);
        EXPECT_EQ(store.stringValue("key").has_value(), c.asString);
        EXPECT_EQ(store.bytesValue("key").has_value(), c.asBytes);
        EXPECT_FALSE(store.value("other").has_value());
    }
}

TEST(DefaultsStore, TypedWritersKeepTheirType) {
    MemoryDefaultsStore store;
    // A string literal must not turn into a Boolean.
    ASSERT_TRUE(store.setString("text", "on"));
    ASSERT_TRUE(store.setBool("flag", true));
    ASSERT_TRUE(store.setBytes("data", {1, 2}));
    EXPECT_EQ(store.stringValue("text"), "on");
    EXPECT_EQ(store.boolValue("flag"), true);
    EXPECT_EQ(store.bytesValue("data"), (DefaultsBytes{1, 2}));
}

TEST(MemoryDefaultsStore, RefusedWritesChangeNothingAndAreNotCounted) {
    MemoryDefaultsStore store;
    ASSERT_TRUE(store.setString("key", "old"));
    ASSERT_TRUE(store.remove("missing"));
    EXPECT_EQ(store.writes(), 2u);

    store.refuseWrites(true);
    EXPECT_FALSE(store.setString("key", "new"));
    EXPECT_FALSE(store.remove("key"));
    EXPECT_EQ(store.stringValue("key"), "old");
    EXPECT_EQ(store.writes(), 2u);

    store.refuseWrites(false);
    EXPECT_TRUE(store.remove("key"));
    EXPECT_FALSE(store.value("key").has_value());
    EXPECT_EQ(store.writes(), 3u);
}

}  // namespace
}  // namespace koravel
