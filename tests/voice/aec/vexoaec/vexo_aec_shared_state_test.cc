#include "voice/aec/vexoaec/vexo_aec_shared_state.h"

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(VexoAecSharedStateTest, CreateSizesByRateAndResetKeepsTheFlag) {
  struct Row {
    int rate;
    int fft;
  };
  for (const Row& r : {Row{16000, 320}, Row{48000, 960}}) {
    SCOPED_TRACE(r.rate);
    VexoAecSharedState s;
    ASSERT_EQ(0, vexo_aec_shared_state_create(r.rate, &s));
    EXPECT_EQ(r.fft, s.fft_size);
    const int bins = r.fft / 2 + 1;
    for (int k = 0; k < bins; ++k)
      ASSERT_EQ(0, s.bin_values[k]);
    s.previous_delay = 3;
    s.current_delay = 7;
    s.reserved = 9;
    s.two_mic = 1;
    for (int k = 0; k < bins; ++k)
      s.bin_values[k] = k % 4;
    ASSERT_EQ(0, vexo_aec_shared_state_reset(&s));
    EXPECT_EQ(0, s.previous_delay);
    EXPECT_EQ(0, s.current_delay);
    EXPECT_EQ(0, s.reserved);
    EXPECT_EQ(1, s.two_mic);
    EXPECT_EQ(r.fft, s.fft_size);
    for (int k = 0; k < bins; ++k)
      ASSERT_EQ(0, s.bin_values[k]);
    EXPECT_EQ(0, vexo_aec_shared_state_free(&s));
    EXPECT_EQ(nullptr, s.bin_values);
    EXPECT_EQ(-1, vexo_aec_shared_state_reset(&s));
  }
  EXPECT_EQ(-1, vexo_aec_shared_state_create(16000, nullptr));
}

}  // namespace
}  // namespace nbr
