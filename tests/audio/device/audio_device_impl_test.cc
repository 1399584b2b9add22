#include "audio/device/audio_device_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace {

struct ModuleTestEvent {
  int32_t key;
  int32_t type;
  std::unique_ptr<nbr::NBRMessage> message;
};

class ModuleTestOwner : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    events.push_back({key, message ? message->type() : -1, std::move(message)});
  }
  std::vector<ModuleTestEvent> events;
};

// A device whose start answer the test chooses; counts its calls.
template <class Base>
class ModuleTestDevice : public Base {
 public:
  ModuleTestDevice(AudioDeviceParameters* config,
                   AudioDeviceEventObserver* owner,
                   int32_t layer,
                   int32_t start_result)
      : Base(config, owner), layer_(layer), start_result_(start_result) {}
  int32_t active_audio_layer(int32_t* layer) const override {
    *layer = layer_;
    return 0;
  }
  int32_t start(int32_t) override {
    ++starts;
    if (start_result_ == 0)
      started = true;
    return start_result_;
  }
  int32_t stop(int32_t) override {
    ++stops;
    started = false;
    return 0;
  }
  bool is_started(int32_t) const override { return started; }
  void attach_audio_buffer(AudioDeviceBuffer*) override {}
  int starts = 0;
  int stops = 0;
  bool started = false;

 private:
  int32_t layer_;
  int32_t start_result_;
};

class ModuleTestRecord : public ModuleTestDevice<AudioRecordGeneric> {
 public:
  using ModuleTestDevice<AudioRecordGeneric>::ModuleTestDevice;
};

class ModuleTestRender : public ModuleTestDevice<AudioRenderGeneric> {
 public:
  using ModuleTestDevice<AudioRenderGeneric>::ModuleTestDevice;
  int32_t playout_delay(uint16_t* delay) const override {
    *delay = 17;
    return 0;
  }
};

// Layer 11 gives the test devices (the platform has none); other layers
// are made as in production.
class ModuleUnderTest : public AudioDeviceModuleImpl {
 public:
  ModuleUnderTest(AudioDeviceParameters* config,
                  AudioDeviceEventObserver* owner)
      : AudioDeviceModuleImpl(config, owner) {}
  int32_t start_result = 0;
  ModuleTestRecord* record = nullptr;
  ModuleTestRender* render = nullptr;

 protected:
  int32_t create_platform_generic(int32_t direction, int32_t layer) override {
    if (layer != kMacAudioUnitAudio)
      return AudioDeviceModuleImpl::create_platform_generic(direction, layer);
    if (direction == kDeviceTypeRecord) {
      auto device = std::make_unique<ModuleTestRecord>(device_config(), nullptr,
                                                       layer, start_result);
      record = device.get();
      set_capture_impl(std::move(device));
    } else if (direction == kDeviceTypePlayout) {
      auto device = std::make_unique<ModuleTestRender>(device_config(), nullptr,
                                                       layer, start_result);
      render = device.get();
      set_render_impl(std::move(device));
    }
    return 0;
  }
};

class AudioDeviceModuleTest : public ::testing::Test {
 protected:
  ~AudioDeviceModuleTest() override {
    module_.reset();
    rtc::Thread::Current()->ProcessMessages(0);
  }
  AudioDeviceParameters config_;
  ModuleTestOwner owner_;
  std::unique_ptr<ModuleUnderTest> module_ =
      std::make_unique<ModuleUnderTest>(&config_, &owner_);
};

TEST_F(AudioDeviceModuleTest, NotInitialisedAnswersMinusThree) {
  EXPECT_EQ(-3, module_->start(0));
  EXPECT_EQ(-3, module_->stop(1));
  EXPECT_EQ(-3, module_->set_device(1, "7"));
  EXPECT_EQ(-3, module_->get_device_count(0));
  EXPECT_EQ(-3, module_->start_fake_device(1));
  EXPECT_EQ(-3, module_->set_volume(0, 10));
  EXPECT_FALSE(module_->is_started(0));
  EXPECT_FALSE(module_->capture_processing_query_1());
  // The layer is readable without init once an implementation exists.
  ASSERT_EQ(0, module_->reset_audio_layer(0, kPlatformExternalAudio));
  int32_t layer = 0;
  EXPECT_EQ(0, module_->active_audio_layer(0, &layer));
  EXPECT_EQ(kPlatformExternalAudio, layer);
}

struct LayerCase {
  const char* name;
  int32_t direction;
  int32_t layer;
  int32_t expected;
  bool impl_after;  // the direction still has (or now has) an implementation
};

class AudioDeviceModuleLayerTest
    : public AudioDeviceModuleTest,
      public ::testing::WithParamInterface<LayerCase> {};

TEST_P(AudioDeviceModuleLayerTest, ResetAudioLayer) {
  const LayerCase& c = GetParam();
  module_->init();
  ASSERT_EQ(0, module_->reset_audio_layer(0, kMacAudioUnitAudio));
  ASSERT_EQ(0, module_->reset_audio_layer(1, kMacAudioUnitAudio));
  EXPECT_EQ(c.expected, module_->reset_audio_layer(c.direction, c.layer));
  const int32_t dir = c.direction > 1 ? 0 : c.direction;
  int32_t layer = -1;
  EXPECT_EQ(c.impl_after ? 0 : -3, module_->active_audio_layer(dir, &layer));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    AudioDeviceModuleLayerTest,
    ::testing::Values(LayerCase{"record_layer0_keeps_old", 1, 0, -1, true},
                      LayerCase{"playout_layer14", 0, 14, -2, true},
                      LayerCase{"playout_layer16", 0, 16, -2, true},
                      LayerCase{"playout_layer3", 0, 3, -2, true},
                      LayerCase{"share_layer11", 2, 11, 0, true},
                      LayerCase{"playout_external", 0, 15, 0, true},
                      LayerCase{"record_external", 1, 15, 0, true}),
    [](const ::testing::TestParamInfo<LayerCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(AudioDeviceModuleTest, ExternalPlayoutLayerAndDelay) {
  module_->init();
  ASSERT_EQ(0, module_->reset_audio_layer(0, kPlatformExternalAudio));
  int32_t layer = 0;
  module_->active_audio_layer(0, &layer);
  EXPECT_EQ(15, layer);
  uint16_t delay = 0;
  EXPECT_EQ(0, module_->playout_delay(&delay));
  EXPECT_EQ(30, delay);
  // External devices have no device to select or check.
  EXPECT_EQ(-5, module_->set_device(0, "3"));
  EXPECT_EQ(-5, module_->check_device(0, "3"));
}

TEST_F(AudioDeviceModuleTest, DeviceInUseOfExternalLayerIsRefused) {
  module_->init();
  module_->reset_audio_layer(1, kPlatformExternalAudio);
  std::string name, guid;
  EXPECT_EQ(-2, module_->get_device_by_option(1, 0, &name, &guid));
  // The system default is asked of the enumerator, which has no device.
  EXPECT_EQ(-8, module_->get_device_by_option(1, 1, &name, &guid));
}

TEST_F(AudioDeviceModuleTest, StartStopDriveDeviceAndBuffer) {
  module_->init();
  module_->reset_audio_layer(0, kMacAudioUnitAudio);
  EXPECT_EQ(0, module_->start(0));
  EXPECT_EQ(0, module_->start(0));  // already started: nothing again
  EXPECT_EQ(1, module_->render->starts);
  EXPECT_TRUE(module_->audio_buffer()->playing());
  EXPECT_EQ(0, module_->stop(0));
  EXPECT_FALSE(module_->audio_buffer()->playing());
  EXPECT_EQ(-2, module_->start(2));
}

TEST_F(AudioDeviceModuleTest, FailedStartLeavesBufferStopped) {
  module_->init();
  module_->start_result = -1;
  module_->reset_audio_layer(1, kMacAudioUnitAudio);
  EXPECT_EQ(-1, module_->start(1));
  EXPECT_FALSE(module_->audio_buffer()->recording());
}

TEST_F(AudioDeviceModuleTest, StopWithoutImplementationStillStopsBuffer) {
  module_->init();
  module_->audio_buffer()->StartRecording();
  EXPECT_EQ(-3, module_->stop(1));
  EXPECT_FALSE(module_->audio_buffer()->recording());
}

TEST_F(AudioDeviceModuleTest, FailedLayerSwitchKeepsTheStoppedOldDevice) {
  module_->init();
  module_->reset_audio_layer(1, kMacAudioUnitAudio);
  ModuleTestRecord* old = module_->record;
  module_->start(1);
  ASSERT_TRUE(old->started);
  EXPECT_EQ(-1, module_->reset_audio_layer(1, kPlatformDefaultAudio));
  EXPECT_FALSE(old->started);  // stopped, still the capture device
  EXPECT_EQ(0, module_->start(1));
  EXPECT_EQ(2, old->starts);
}

TEST_F(AudioDeviceModuleTest, SetValueDirections) {
  module_->init();
  EXPECT_EQ(-1, module_->set_value(2, 1, VaeDeviceOptionValue::FromInt32(1)));
  EXPECT_EQ(-3, module_->set_value(1, 1, VaeDeviceOptionValue::FromInt32(1)));
  module_->reset_audio_layer(1, kPlatformExternalAudio);
  EXPECT_EQ(0,
            module_->set_value(1, 1006, VaeDeviceOptionValue::FromText("x")));
}

TEST_F(AudioDeviceModuleTest, FirstFrameEventsCarryElapsedAndReport) {
  module_->on_first_recorded_data(0);
  module_->on_first_playout_data(25);
  module_->on_recording_no_callback(5);
  module_->on_playout_no_callback(5);
  ASSERT_EQ(6u, owner_.events.size());
  const auto& e = owner_.events;
  EXPECT_EQ(1101, e[0].key);
  EXPECT_EQ(2003, e[0].type);
  EXPECT_EQ(0, *e[0].message->fields().get_int64(2300));
  EXPECT_EQ(5200, e[1].key);
  EXPECT_EQ(2106, e[1].type);
  EXPECT_EQ(1, *e[1].message->fields().get_int64(2107));  // raised to 1
  EXPECT_EQ(1, *e[1].message->fields().get_int(2013));
  EXPECT_EQ(100, *e[1].message->fields().get_int(2102));
  EXPECT_EQ(
      "First frame audio is arriving. it takes0 ms to capture first frame",
      *e[1].message->fields().get_text(2105));
  EXPECT_EQ(1201, e[2].key);
  EXPECT_EQ(2005, e[2].type);
  EXPECT_EQ(25, *e[3].message->fields().get_int64(2107));
  EXPECT_EQ(0, *e[3].message->fields().get_int(2013));
  EXPECT_EQ("First frame audio is playing. it takes25 ms to play first frame",
            *e[3].message->fields().get_text(2105));
  EXPECT_EQ(1102, e[4].key);
  EXPECT_EQ(5, *e[4].message->fields().get_int(2301));
  EXPECT_EQ(1202, e[5].key);
}

TEST_F(AudioDeviceModuleTest, TerminateThenInitNeedsNewLayers) {
  module_->init();
  module_->reset_audio_layer(0, kMacAudioUnitAudio);
  module_->terminate();
  EXPECT_FALSE(module_->initialized());
  module_->init();
  EXPECT_EQ(-3, module_->start(0));
  EXPECT_EQ(0, module_->stop_fake_device(1));  // no pusher: still 0
}

class ModuleTestInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t spc,
                                  size_t,
                                  size_t channels,
                                  uint32_t rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const int16_t* s = static_cast<const int16_t*>(samples);
    received.insert(received.end(), s, s + spc * channels);
    last_rate = rate;
    last_channels = channels;
    return 0;
  }
  void on_recording_state(bool) override {}
  std::vector<int16_t> received;
  uint32_t last_rate = 0;
  size_t last_channels = 0;
};

class ModuleTestOutput : public AudioOutputTransport {
 public:
  int32_t FillPlayoutData(size_t spc,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& samples_out,
                          int64_t* elapsed_ms,
                          int64_t*,
                          bool) override {
    int16_t* out = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < spc * channels; ++i)
      out[i] = tone[(pos + i) % tone.size()];
    pos += spc * channels;
    *elapsed_ms = static_cast<int64_t>(++blocks);
    samples_out = spc * channels;
    return 0;
  }
  void on_playout_state(bool) override {}
  std::vector<int16_t> tone;
  size_t pos = 0;
  int blocks = 0;  // the timing value each block reports
};

std::vector<int16_t> ModuleTestTone(size_t samples, int channels) {
  std::vector<int16_t> tone(samples * channels);
  for (size_t i = 0; i < samples; ++i)
    for (int c = 0; c < channels; ++c)
      tone[i * channels + c] = static_cast<int16_t>(
          12000 * std::sin(2 * M_PI * 440.0 * i / 44100.0) + c * 3);
  return tone;
}

TEST_F(AudioDeviceModuleTest, ExternalPcmPassesThroughUnchanged) {
  module_->init();
  module_->reset_audio_layer(1, kPlatformExternalAudio);
  module_->reset_audio_layer(0, kPlatformExternalAudio);
  ModuleTestInput input;
  ModuleTestOutput output;
  output.tone = ModuleTestTone(441 * 3, 2);
  module_->attach_audio_input(&input);
  module_->attach_audio_output(&output);
  const std::vector<int16_t> tone = ModuleTestTone(441 * 10, 2);
  std::vector<uint8_t> frame_bytes(441 * 2 * 2);
  VaeAudioBuffer frame;
  frame.payload = frame_bytes.data();
  frame.length = frame_bytes.size();
  frame.format.sample_rate = 44100;
  frame.format.channel_num = 2;
  std::vector<uint8_t> out(441 * 4, 0xee);
  VaeAudioBuffer pull;
  pull.payload = out.data();
  pull.length = out.size();
  pull.capacity = out.size();
  pull.format.sample_rate = 44100;
  pull.format.channel_num = 2;

  // Before the devices start, pushed capture is refused and pulls are
  // silence.
  int64_t timing = 0;
  EXPECT_EQ(-3, module_->push_external_record_buffer(&frame, nullptr));
  ASSERT_EQ(0, module_->push_external_playout_buffer(&pull, &timing));
  EXPECT_EQ(std::vector<uint8_t>(out.size(), 0), out);
  EXPECT_EQ(0, timing);  // nothing asked of the transport

  ASSERT_EQ(0, module_->start(1));
  ASSERT_EQ(0, module_->start(0));
  std::vector<int16_t> played;
  for (size_t f = 0; f < 10; ++f) {
    memcpy(frame_bytes.data(), tone.data() + f * 441 * 2, frame_bytes.size());
    ASSERT_EQ(0, module_->push_external_record_buffer(&frame, nullptr));
    ASSERT_EQ(0, module_->push_external_playout_buffer(&pull, &timing));
    // 10 ms pulls: one block each, with that block's timing value.
    EXPECT_EQ(static_cast<int64_t>(f + 1), timing);
    const int16_t* s = reinterpret_cast<const int16_t*>(out.data());
    played.insert(played.end(), s, s + 441 * 2);
  }
  EXPECT_EQ(tone, input.received);
  EXPECT_EQ(44100u, input.last_rate);
  EXPECT_EQ(2u, input.last_channels);
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(output.tone[i % output.tone.size()], played[i]) << i;
  ASSERT_EQ(0, module_->stop(1));
  EXPECT_EQ(-3, module_->push_external_record_buffer(&frame, nullptr));
  module_->dettach_audio_input();
  module_->dettach_audio_output();
}

// Application threads push while the device thread replaces, removes and
// deletes the implementations: a push never reaches a deleted one (under
// ThreadSanitizer or AddressSanitizer this fails without the module's lock).
TEST_F(AudioDeviceModuleTest, PushesRaceLayerResetsAndTerminate) {
  module_->init();
  ASSERT_EQ(0, module_->reset_audio_layer(1, kPlatformExternalAudio));
  ASSERT_EQ(0, module_->reset_audio_layer(0, kPlatformExternalAudio));
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::thread pusher([&] {
    std::vector<uint8_t> bytes(441 * 4, 0);
    VaeAudioBuffer frame;
    frame.payload = bytes.data();
    frame.length = bytes.size();
    frame.capacity = bytes.size();
    frame.format.sample_rate = 44100;
    frame.format.channel_num = 2;
    while (!done.load()) {
      const int32_t pushed =
          module_->push_external_record_buffer(&frame, nullptr);
      int64_t timing = 0;
      const int32_t pulled =
          module_->push_external_playout_buffer(&frame, &timing);
      if ((pushed != 0 && pushed != -3) || (pulled != 0 && pulled != -3))
        ++unexpected;
    }
  });
  for (int i = 0; i < 200; ++i) {
    if (i % 20 == 19) {
      module_->terminate();
      module_->init();
    }
    EXPECT_EQ(0, module_->reset_audio_layer(1, kPlatformExternalAudio));
    EXPECT_EQ(0, module_->reset_audio_layer(0, kPlatformExternalAudio));
    module_->start(1);
  }
  done.store(true);
  pusher.join();
  EXPECT_EQ(0, unexpected.load());
}

}  // namespace
}  // namespace vexo
