#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <tuple>

#include "audio/device/mac/audio_device_utils_mac.h"
#include "audio/device/mac/audio_device_volume_controller_mac.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

// One device whose volume and mute live on chosen elements of each scope.
class ScriptedMixerApi : public CoreAudioApi {
 public:
  using Key = std::tuple<uint32_t, uint32_t, uint32_t>;  // selector, scope, el

  Boolean HasProperty(AudioObjectID id,
                      const AudioObjectPropertyAddress* a) override {
    if (a->mSelector == kAudioDevicePropertyHogMode)
      return id == kDevice && has_hog;
    return id == kDevice && values.count(KeyOf(a)) != 0;
  }
  OSStatus GetPropertyData(AudioObjectID,
                           const AudioObjectPropertyAddress* a,
                           UInt32,
                           const void*,
                           UInt32* size,
                           void* out) override {
    if (a->mSelector == kAudioDevicePropertyHogMode) {
      *static_cast<int32_t*>(out) = hog_owner;
      return 0;
    }
    if (a->mSelector == kAudioDevicePropertyStreamFormat) {
      if (*size != 40)
        return kAudioHardwareBadPropertySizeError;
      auto* format = static_cast<AudioStreamBasicDescription*>(out);
      format->mChannelsPerFrame = channels;
      return 0;
    }
    auto it = values.find(KeyOf(a));
    if (it == values.end())
      return kAudioHardwareUnknownPropertyError;
    if (a->mElement == fail_element)
      return kAudioHardwareIllegalOperationError;
    memcpy(out, &it->second, 4);
    return 0;
  }
  OSStatus IsPropertySettable(AudioObjectID,
                              const AudioObjectPropertyAddress* a,
                              Boolean* settable) override {
    auto it = values.find(KeyOf(a));
    *settable = it != values.end() && not_settable.count(KeyOf(a)) == 0;
    return it == values.end() ? kAudioHardwareUnknownPropertyError : 0;
  }
  OSStatus SetPropertyData(AudioObjectID,
                           const AudioObjectPropertyAddress* a,
                           UInt32,
                           const void*,
                           UInt32 size,
                           const void* data) override {
    if (size != 4)
      return kAudioHardwareBadPropertySizeError;
    if (a->mElement == fail_element)
      return kAudioHardwareIllegalOperationError;
    uint32_t raw = 0;
    memcpy(&raw, data, 4);
    values[KeyOf(a)] = raw;
    return 0;
  }

  static Key KeyOf(const AudioObjectPropertyAddress* a) {
    return Key(a->mSelector, a->mScope, a->mElement);
  }
  void SetScalar(uint32_t scope, uint32_t element, float scalar) {
    uint32_t raw = 0;
    memcpy(&raw, &scalar, 4);
    values[Key(kAudioDevicePropertyVolumeScalar, scope, element)] = raw;
  }
  float Scalar(uint32_t scope, uint32_t element) {
    float scalar = -1;
    memcpy(&scalar,
           &values[Key(kAudioDevicePropertyVolumeScalar, scope, element)], 4);
    return scalar;
  }

  static constexpr AudioDeviceID kDevice = 73;
  std::map<Key, uint32_t> values;
  std::map<Key, bool> not_settable;
  bool has_hog = false;
  int32_t hog_owner = -1;
  uint32_t channels = 0;
  uint32_t fail_element = 99;
};

constexpr uint32_t kIn = kAudioObjectPropertyScopeInput;
constexpr uint32_t kOut = kAudioObjectPropertyScopeOutput;

TEST(AudioMixerManagerMacTest, VolumeScalarRoundTrips) {
  const struct {
    float scalar;
    uint32_t level;
  } reads[] = {{0.5f, 128}, {0.0f, 0}, {1.0f, 255}, {0.998f, 254}};
  for (const auto& c : reads) {
    auto api = std::make_shared<ScriptedMixerApi>();
    api->SetScalar(kIn, 0, c.scalar);
    uint32_t level = 999;
    EXPECT_EQ(0, AudioMixerManagerMac::MicrophoneVolume(
                     ScriptedMixerApi::kDevice, &level, api));
    EXPECT_EQ(c.level, level) << c.scalar;
  }
  auto api = std::make_shared<ScriptedMixerApi>();
  api->SetScalar(kOut, 0, 0);
  EXPECT_EQ(0, AudioMixerManagerMac::SetSpeakerVolume(ScriptedMixerApi::kDevice,
                                                      128, api));
  EXPECT_FLOAT_EQ(128 / 255.0f, api->Scalar(kOut, 0));
  // Levels above 255 are not clamped.
  EXPECT_EQ(0, AudioMixerManagerMac::SetSpeakerVolume(ScriptedMixerApi::kDevice,
                                                      510, api));
  EXPECT_FLOAT_EQ(2.0f, api->Scalar(kOut, 0));
}

// Without a main element the channels 1..N count, N from the stream format.
TEST(AudioMixerManagerMacTest, ChannelElementsWhenMainIsMissing) {
  auto api = std::make_shared<ScriptedMixerApi>();
  api->channels = 3;
  api->SetScalar(kIn, 1, 0.2f);
  api->SetScalar(kIn, 2, 0.4f);
  api->SetScalar(kIn, 3, 0.6f);
  uint32_t level = 0;
  EXPECT_EQ(0, AudioMixerManagerMac::MicrophoneVolume(ScriptedMixerApi::kDevice,
                                                      &level, api));
  EXPECT_EQ(102u, level);  // mean 0.4 * 255 = 102

  EXPECT_EQ(0, AudioMixerManagerMac::SetMicrophoneVolume(
                   ScriptedMixerApi::kDevice, 255, api));
  for (uint32_t ch = 1; ch <= 3; ++ch)
    EXPECT_FLOAT_EQ(1.0f, api->Scalar(kIn, ch)) << ch;

  // Muted only when every channel is.
  api->values[{kAudioDevicePropertyMute, kOut, 1}] = 1;
  api->values[{kAudioDevicePropertyMute, kOut, 2}] = 0;
  api->channels = 2;
  bool muted = true;
  EXPECT_EQ(0, AudioMixerManagerMac::SpeakerMute(ScriptedMixerApi::kDevice,
                                                 &muted, api));
  EXPECT_FALSE(muted);
  EXPECT_EQ(0, AudioMixerManagerMac::SetSpeakerMute(ScriptedMixerApi::kDevice,
                                                    1, api));
  EXPECT_EQ(0, AudioMixerManagerMac::SpeakerMute(ScriptedMixerApi::kDevice,
                                                 &muted, api));
  EXPECT_TRUE(muted);
}

TEST(AudioMixerManagerMacTest, FailuresAndRefusals) {
  auto api = std::make_shared<ScriptedMixerApi>();
  uint32_t level = 7;
  bool flag = true;
  // No device id or no api: -2, out value untouched.
  EXPECT_EQ(-2, AudioMixerManagerMac::SpeakerVolume(0, &level, api));
  EXPECT_EQ(-2, AudioMixerManagerMac::SpeakerVolume(ScriptedMixerApi::kDevice,
                                                    &level, nullptr));
  EXPECT_EQ(7u, level);
  // No channel anywhere.
  EXPECT_EQ(-1, AudioMixerManagerMac::SpeakerVolume(ScriptedMixerApi::kDevice,
                                                    &level, api));
  EXPECT_EQ(-1, AudioMixerManagerMac::SetSpeakerVolume(
                    ScriptedMixerApi::kDevice, 10, api));
  EXPECT_EQ(-1, AudioMixerManagerMac::SpeakerVolumeIsAvailable(
                    ScriptedMixerApi::kDevice, &flag, api));
  EXPECT_FALSE(flag);

  // Another process hogs the device: no channel count, so no channel.
  api->channels = 2;
  api->SetScalar(kOut, 1, 0.5f);
  api->SetScalar(kOut, 2, 0.5f);
  api->has_hog = true;
  api->hog_owner = static_cast<int32_t>(getpid()) + 1;
  uint16_t channels = 9;
  EXPECT_EQ(-1,
            GetNumofChannles(ScriptedMixerApi::kDevice, false, &channels, api));
  EXPECT_EQ(9, channels);
  EXPECT_EQ(-1, AudioMixerManagerMac::SpeakerVolume(ScriptedMixerApi::kDevice,
                                                    &level, api));
  // Our own hog is fine.
  api->hog_owner = static_cast<int32_t>(getpid());
  EXPECT_EQ(0,
            GetNumofChannles(ScriptedMixerApi::kDevice, false, &channels, api));
  EXPECT_EQ(2, channels);

  // A failing channel ends the write at once; earlier channels keep theirs.
  api->fail_element = 2;
  EXPECT_EQ(-1, AudioMixerManagerMac::SetSpeakerVolume(
                    ScriptedMixerApi::kDevice, 0, api));
  EXPECT_FLOAT_EQ(0.0f, api->Scalar(kOut, 1));
  EXPECT_FLOAT_EQ(0.5f, api->Scalar(kOut, 2));
  EXPECT_EQ(-1, AudioMixerManagerMac::SpeakerVolume(ScriptedMixerApi::kDevice,
                                                    &level, api));

  // One channel that cannot be set makes the volume unavailable.
  api->fail_element = 99;
  api->not_settable[{kAudioDevicePropertyVolumeScalar, kOut, 2}] = true;
  flag = true;
  EXPECT_EQ(-1, AudioMixerManagerMac::SpeakerVolumeIsAvailable(
                    ScriptedMixerApi::kDevice, &flag, api));
  EXPECT_FALSE(flag);
  api->not_settable.clear();
  EXPECT_EQ(0, AudioMixerManagerMac::SpeakerVolumeIsAvailable(
                   ScriptedMixerApi::kDevice, &flag, api));
  EXPECT_TRUE(flag);
}

// The controller reads the id text as decimal and picks the scope by type.
TEST(AudioDeviceVolumeControllerMacTest, ForwardsByDeviceType) {
  auto api = std::make_shared<ScriptedMixerApi>();
  api->SetScalar(kOut, 0, 0.5f);
  api->SetScalar(kIn, 0, 1.0f);
  AudioDeviceVolumeControllerMac controller;
  uint32_t level = 0;
  // Before init there is no api.
  EXPECT_EQ(-2, controller.get_volume("73", 0, &level));
  controller.set_core_audio_api(api);
  EXPECT_EQ(0, controller.init(nullptr));  // keeps the given api

  const struct {
    const char* id;
    int32_t type;
    int32_t result;
    uint32_t level;
  } cases[] = {
      {"73", 0, 0, 128}, {"73", 1, 0, 255}, {"73abc", 0, 0, 128},
      {"abc", 0, -2, 0}, {"", 1, -2, 0},    {"73", 2, -2, 0},
      {"73", -1, -2, 0},
  };
  for (const auto& c : cases) {
    level = 0;
    EXPECT_EQ(c.result, controller.get_volume(c.id, c.type, &level))
        << c.id << " " << c.type;
    EXPECT_EQ(c.level, level) << c.id << " " << c.type;
  }
  EXPECT_EQ(-2, controller.get_volume("73", 0, nullptr));

  EXPECT_EQ(0, controller.set_volume("73", 1, 128));
  EXPECT_FLOAT_EQ(128 / 255.0f, api->Scalar(kIn, 0));
  EXPECT_FLOAT_EQ(0.5f, api->Scalar(kOut, 0));

  api->values[{kAudioDevicePropertyMute, kIn, 0}] = 0;
  bool muted = false;
  EXPECT_EQ(0, controller.set_mute("73", 1, true));
  EXPECT_EQ(0, controller.get_mute("73", 1, &muted));
  EXPECT_TRUE(muted);
  bool available = false;
  EXPECT_EQ(0, controller.mute_is_available("73", 1, &available));
  EXPECT_TRUE(available);
  EXPECT_EQ(0, controller.volume_is_available("73", 0, &available));

  controller.terminate();
  EXPECT_EQ(-2, controller.set_volume("73", 0, 10));
}

}  // namespace
}  // namespace vexo
