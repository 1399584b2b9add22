#include "stats/traces/connection_gate.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

TEST(ConnectionGateTest, AllowsEveryTargetAndSuppliesNothing) {
  for (const char* target : {"kcp://10.0.0.1:8000", "", "kcp://host:0"}) {
    std::string first;
    std::string second = "kept";
    EXPECT_TRUE(ConnectionGate::Instance().Allow(target, &first, &second));
    EXPECT_TRUE(first.empty());
    EXPECT_EQ("kept", second);
  }
  EXPECT_EQ(&ConnectionGate::Instance(), &ConnectionGate::Instance());
}

}  // namespace
}  // namespace vexo
