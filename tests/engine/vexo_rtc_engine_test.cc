#include "vexortc/vexo_rtc_version.h"

#include <string>

#include "gtest/gtest.h"

TEST(VexoRtcEngineTest, SdkVersionIsTheReleaseText) {
  EXPECT_EQ(std::string(getSDKVersion()), "3.45.114");
}
