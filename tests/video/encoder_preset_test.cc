#include "video/encoder_preset.h"

#include <gtest/gtest.h>

namespace nbr {
namespace encoder_preset_test {

TEST(EncoderPresetTest, KnownNamesOnly) {
  int32_t preset = -1;
  EXPECT_TRUE(EncoderPresetFromName("fast", &preset));
  EXPECT_EQ(0, preset);
  EXPECT_TRUE(EncoderPresetFromName("slow", &preset));
  EXPECT_EQ(2, preset);
  EXPECT_FALSE(EncoderPresetFromName("Medium", &preset));
  EXPECT_EQ(2, preset);
}

}  // namespace encoder_preset_test
}  // namespace nbr
