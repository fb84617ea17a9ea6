// The bridge's key: new on every run, and compared exactly.
#include "bridge.h"

#include <gtest/gtest.h>

using namespace vantry::shell;

// Two calls must differ; the key is 64 lowercase hex characters, and keys_match accepts only the
// identical string, refusing a prefix one character short and the empty string.
TEST(BridgeKey, IsFreshRandomHexAndMustMatchExactly) {
    const std::string a = new_bridge_key(), b = new_bridge_key();
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_TRUE(keys_match(a, a));
    EXPECT_FALSE(keys_match(a, b));
    EXPECT_FALSE(keys_match(a.substr(0, 63), a));
    EXPECT_FALSE(keys_match("", a));
    EXPECT_NE(bridge_script(a).find(a), std::string::npos);
}

// The origin keeps scheme, host and port and drops path and query; a URI without a host, such as
// about:blank, gives the empty string.
TEST(BridgeOrigin, IsSchemeAndHostOfTheDocument) {
    EXPECT_EQ(origin_of("vantry://app/index.html?join=1"), "vantry://app");
    EXPECT_EQ(origin_of("vantry://app"), "vantry://app");
    EXPECT_EQ(origin_of("http://127.0.0.1:8765/frame.html"), "http://127.0.0.1:8765");
    EXPECT_EQ(origin_of("about:blank"), "");
}
