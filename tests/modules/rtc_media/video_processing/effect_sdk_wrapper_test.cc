#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"

#include <gtest/gtest.h>

#include <string>

#include "base/media/nbr_resource_dirs.h"
#include "tests/modules/rtc_media/video_processing/effect_log_capture.h"
#include "tests/support/libeffect/effect_double_control.h"

namespace vexo {
namespace {

class EffectSdkWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEffectLibraryForTesting(); }
  void TearDown() override {
    ResetEffectLibraryForTesting();
    nbr::SetResourceBaseDir("");
  }
  testing_support::EffectLogCapture log_;
};

TEST_F(EffectSdkWrapperTest, BindsAllEntriesAndLogsTheVersion) {
  testing_support::EffectDoubleControl control(VEXO_EFFECT_DOUBLE);
  ASSERT_TRUE(control.ok());
  control.SetVersion("4.2.1-test");
  ASSERT_EQ(SetEffectLibraryPath(VEXO_EFFECT_DOUBLE), 0);
  EXPECT_EQ(LoadEffectLibrary(), 0);
  const EffectLibrarySlots& slots = EffectLibrary();
  EXPECT_NE(slots.create, nullptr);
  EXPECT_NE(slots.set_render_cache_texture_with_buffer, nullptr);
  EXPECT_NE(slots.set_algorithm_force_detect, nullptr);
  EXPECT_EQ(log_.Count("effect_sdk_wrapper, current cvsdk version is "
                       "4.2.1-test"),
            1);
  // A second engine gets the remembered result without a new binding.
  EXPECT_EQ(LoadEffectLibrary(), 0);
  EXPECT_EQ(control.CallsOf("vef_effect_ai_get_version").size(), 1u);
}

TEST_F(EffectSdkWrapperTest, EntryTableHasTheBindingOrder) {
  EXPECT_STREQ(EffectEntryName(0), "vef_effect_ai_create");
  EXPECT_STREQ(EffectEntryName(6), "vef_effect_ai_set_camera_device_position");
  EXPECT_STREQ(EffectEntryName(22), "vef_effect_ai_get_version");
  EXPECT_STREQ(EffectEntryName(23),
               "vef_effect_ai_set_render_cache_texture_with_buffer");
  EXPECT_EQ(EffectEntryName(24), nullptr);
  EXPECT_EQ(EffectEntryName(-1), nullptr);
}

TEST_F(EffectSdkWrapperTest, MissingEntriesFailAndAreRemembered) {
  struct MissingCase {
    const char* label;
    const char* path;
    int32_t result;
    const char* missing;  // null: nothing missing
    bool version_logged;
    bool force_detect_bound;
  };
  const MissingCase cases[] = {
      {"whole library", VEXO_EFFECT_DOUBLE, 0, nullptr, true, true},
      {"no version entry (23rd)", VEXO_EFFECT_DOUBLE_NO_VERSION, -1,
       "vef_effect_ai_get_version", false, true},
      {"no last entry", VEXO_EFFECT_DOUBLE_NO_LAST, -1,
       "vef_effect_ai_set_render_cache_texture_with_buffer", true, true},
      {"no optional entry", VEXO_EFFECT_DOUBLE_NO_FORCE, 0, nullptr, true,
       false},
  };
  for (const MissingCase& c : cases) {
    ResetEffectLibraryForTesting();
    log_.Clear();
    ASSERT_EQ(SetEffectLibraryPath(c.path), 0) << c.label;
    EXPECT_EQ(LoadEffectLibrary(), c.result) << c.label;
    if (c.missing) {
      EXPECT_EQ(
          log_.Count(std::string("failed to find function ") + c.missing + "!"),
          1)
          << c.label;
    } else {
      EXPECT_EQ(log_.Count("failed to find function"), 0) << c.label;
    }
    EXPECT_EQ(log_.Count("current cvsdk version is"), c.version_logged ? 1 : 0)
        << c.label;
    EXPECT_EQ(EffectLibrary().set_algorithm_force_detect != nullptr,
              c.force_detect_bound)
        << c.label;
    // The entries before the missing one stay bound, the rest stay null.
    EXPECT_NE(EffectLibrary().create, nullptr) << c.label;
    if (c.result != 0) {
      EXPECT_EQ(EffectLibrary().set_render_cache_texture_with_buffer, nullptr)
          << c.label;
      // The library stays open: later calls return -1 without binding again.
      log_.Clear();
      EXPECT_EQ(LoadEffectLibrary(), -1) << c.label;
      EXPECT_EQ(log_.Count("failed to find function"), 0) << c.label;
    }
  }
}

TEST_F(EffectSdkWrapperTest, FailedOpenIsRetried) {
  const std::string missing = ::testing::TempDir() + "no_such_dir_" +
                              std::to_string(::getpid()) + "/libeffect.so";
  ASSERT_EQ(SetEffectLibraryPath(missing), 0);
  EXPECT_EQ(LoadEffectLibrary(), -1);
  EXPECT_EQ(log_.Count("open effect failed. "), 1);
  EXPECT_EQ(EffectLibrary().create, nullptr);
  // The handle stayed null, so the next call opens again and succeeds.
  ASSERT_EQ(SetEffectLibraryPath(VEXO_EFFECT_DOUBLE), 0);
  EXPECT_EQ(LoadEffectLibrary(), 0);
}

TEST_F(EffectSdkWrapperTest, OnlyAbsolutePathsAreAccepted) {
  const char* const refused[] = {"libeffect.so", "./libeffect.so",
                                 "lib/libeffect.so"};
  ASSERT_EQ(SetEffectLibraryPath(VEXO_EFFECT_DOUBLE), 0);
  for (const char* path : refused) {
    EXPECT_EQ(SetEffectLibraryPath(path), -1) << path;
    EXPECT_EQ(EffectLibraryPath(), VEXO_EFFECT_DOUBLE) << path;
  }
  EXPECT_EQ(log_.Count("not absolute"), 3);
}

TEST_F(EffectSdkWrapperTest, DefaultIsLibeffectBesideTheFramework) {
  // The default location is the framework's folder, never a bare name that
  // the loader's search path would resolve.
  nbr::SetResourceBaseDir("/opt/corvane/lib/");
  EXPECT_EQ(EffectLibraryPath(), "/opt/corvane/lib/libeffect.so");
  EXPECT_EQ(LoadEffectLibrary(), -1);
  EXPECT_EQ(log_.Count("open effect failed. "), 1);

  // A folder that is not absolute gives no absolute path: refused, not
  // searched for.
  nbr::SetResourceBaseDir("relative/dir/");
  log_.Clear();
  EXPECT_EQ(LoadEffectLibrary(), -1);
  EXPECT_EQ(log_.Count("open effect failed. not an absolute path"), 1);

  // The double's folder as the framework's folder: found by the default.
  std::string folder = VEXO_EFFECT_DOUBLE;
  folder.resize(folder.rfind('/') + 1);
  nbr::SetResourceBaseDir(folder);
  EXPECT_EQ(LoadEffectLibrary(), 0);
}

}  // namespace
}  // namespace vexo
