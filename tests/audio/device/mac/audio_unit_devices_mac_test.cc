// The AudioUnit capture and render devices over the simulated HAL.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/audio_render_au_mac.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/simulated_core_audio_hal.h"

namespace vexo {
namespace {

using device_test::SimulatedCoreAudioHal;
using device_test::SimulatedDevice;
using device_test::SimulatedPcmFormat;

struct DeviceEvent {
  int32_t key;
  int32_t value;
  std::string api;  // API reports only
  std::string detail;
};

class RecordingSink : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    if (key == 5500)
      return;  // call traces are covered by the reporter's own tests
    DeviceEvent event{key, value, "", ""};
    if (key == 5200 && message) {
      event.api = message->fields().get_text(2103).value_or("");
      event.detail = message->fields().get_text(2104).value_or("");
    }
    events.push_back(event);
  }
  // The API reports with this API name.
  std::vector<DeviceEvent> Reports(const std::string& api) const {
    std::vector<DeviceEvent> out;
    for (const auto& e : events) {
      if (e.key == 5200 && e.api == api)
        out.push_back(e);
    }
    return out;
  }
  std::vector<std::pair<int32_t, int32_t>> Sequence() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& e : events)
      out.emplace_back(e.key, e.value);
    return out;
  }
  std::vector<DeviceEvent> events;
};

class CollectingInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    received.insert(received.end(), s, s + samples_per_channel * channels);
    block_sizes.push_back(samples_per_channel);
    last_rate = sample_rate;
    last_channels = channels;
    return 0;
  }
  void on_recording_state(bool) override {}
  std::vector<int16_t> received;
  std::vector<size_t> block_sizes;
  uint32_t last_rate = 0;
  size_t last_channels = 0;
};

// Playout blocks that count up sample by sample.
class CountingOutput : public AudioOutputTransport {
 public:
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& samples_out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    auto* out = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < samples_per_channel * channels; ++i)
      out[i] = next++;
    samples_out = samples_per_channel * channels;
    return 0;
  }
  void on_playout_state(bool) override {}
  int16_t next = 1;
};

class AudioUnitDevicesMacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(10, "mic", "Mic", 2, 0));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(20, "speaker", "Speaker", 0, 2));
    hal_.SetDefault(true, 10);
    hal_.SetDefault(false, 20);
    buffer_.attach_audio_input(&input_);
    buffer_.attach_audio_output(&output_);
  }

  std::unique_ptr<AudioRecordAUMac> MakeRecorder() {
    auto device = std::make_unique<AudioRecordAUMac>(
        &config_, &sink_, std::make_shared<CoreAudioApi>());
    device->attach_audio_buffer(&buffer_);
    return device;
  }
  std::unique_ptr<AudioRenderAUMac> MakeRenderer() {
    auto device = std::make_unique<AudioRenderAUMac>(
        &config_, &sink_, std::make_shared<CoreAudioApi>());
    device->attach_audio_buffer(&buffer_);
    return device;
  }

  SimulatedCoreAudioHal hal_;
  RecordingSink sink_;
  AudioDeviceParameters config_;
  AudioDeviceBuffer buffer_{nullptr};
  CollectingInput input_;
  CountingOutput output_;
};

TEST_F(AudioUnitDevicesMacTest, CaptureDeliversTenMsBlocksSampleExact) {
  auto recorder = MakeRecorder();
  ASSERT_EQ(0, recorder->set_device(1, "10"));
  EXPECT_EQ("10", recorder->current_device_id());
  ASSERT_EQ(0, recorder->start(1));
  EXPECT_TRUE(recorder->is_recording());
  const auto unit = hal_.last_unit();
  EXPECT_TRUE(unit.input_enabled);
  EXPECT_FALSE(unit.output_enabled);
  EXPECT_EQ(10u, unit.device);
  EXPECT_EQ(480u, unit.buffer_frames);
  EXPECT_EQ(2u, unit.client_format.mChannelsPerFrame);
  EXPECT_EQ(16u, unit.client_format.mBitsPerChannel);
  EXPECT_EQ(48000, buffer_.RecordingSampleRate());
  EXPECT_EQ(2u, buffer_.RecordingChannels());
  EXPECT_EQ(1u, hal_.listener_count());

  // 3 x 512 frames = 1536 frames: three whole 480-frame blocks.
  hal_.RunCaptureCallbacks(3, 512);
  ASSERT_EQ((std::vector<size_t>{480, 480, 480}), input_.block_sizes);
  for (size_t frame = 0; frame < 1440; ++frame) {
    ASSERT_EQ(static_cast<int16_t>(frame), input_.received[2 * frame]);
    ASSERT_EQ(static_cast<int16_t>(frame + 1000),
              input_.received[2 * frame + 1]);
  }
  EXPECT_EQ(48000u, input_.last_rate);

  EXPECT_EQ(0, recorder->stop(1));
  EXPECT_FALSE(recorder->is_recording());
  EXPECT_EQ(0u, hal_.unit_count());
  EXPECT_EQ(0u, hal_.listener_count());
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {5200, 0},             // set_device
      {5200, 0},             // start requested
      {5200, 0},             // init_recording
      {5200, 0},             // start
      {1100, 0}, {5200, 0},  // stop requested
      {5200, 0},             // stop
      {1103, 0}};
  EXPECT_EQ(expected, sink_.Sequence());
}

TEST_F(AudioUnitDevicesMacTest, CaptureBufferFrameSize) {
  const struct {
    double rate;
    int32_t frame_ms;
    uint32_t frames;
  } cases[] = {{48000, 20, 960}, {48000, -1, 480}, {44100, -1, 441}};
  for (const auto& c : cases) {
    hal_.UpdateDevice(10, [&](SimulatedDevice& d) {
      d.input.format = SimulatedPcmFormat(c.rate, 1);
    });
    config_.record_frame_size_ms = c.frame_ms;
    auto recorder = MakeRecorder();
    recorder->set_device(1, "10");
    ASSERT_EQ(0, recorder->start(1));
    EXPECT_EQ(c.frames, hal_.last_unit().buffer_frames) << c.rate;
    EXPECT_EQ(static_cast<int32_t>(c.rate), buffer_.RecordingSampleRate());
    EXPECT_EQ(1u, buffer_.RecordingChannels());
  }
}

TEST_F(AudioUnitDevicesMacTest, CaptureStartFailuresLeaveNothingBehind) {
  const struct {
    const char* name;
    std::function<void(SimulatedCoreAudioHal&)> script;
    int32_t result;
    const char* api;
    int32_t report_result;
  } cases[] = {
      {"no permission",
       [](SimulatedCoreAudioHal& h) { h.set_microphone_status(2); }, -6,
       "start", -6},
      {"65 channels",
       [](SimulatedCoreAudioHal& h) {
         h.UpdateDevice(10, [](SimulatedDevice& d) {
           d.input.format = SimulatedPcmFormat(48000, 65);
         });
       },
       -9, "compare two channels", -13},
      {"not linear PCM",
       [](SimulatedCoreAudioHal& h) {
         h.UpdateDevice(10, [](SimulatedDevice& d) {
           d.input.format.mFormatID = CoreAudioFourCC("aac ");
         });
       },
       -9, "compare two formats", -13},
      {"no component",
       [](SimulatedCoreAudioHal& h) { h.FailUnitCall("FindNext", -1); }, -13,
       "init_recording->create_audio_unit", -13},
      {"enable IO refused",
       [](SimulatedCoreAudioHal& h) { h.FailUnitCall("SetProperty:2003", -1); },
       -13, "init_recording->create_audio_unit", -13},
      {"initialize refused",
       [](SimulatedCoreAudioHal& h) { h.FailUnitCall("Initialize", -1); }, -13,
       "init_record->initialize_capture_audio_unit", -13},
      {"rate below 100 Hz",
       [](SimulatedCoreAudioHal& h) {
         h.UpdateDevice(10, [](SimulatedDevice& d) {
           d.input.format = SimulatedPcmFormat(50, 1);
         });
       },
       -13, "init_record->initialize_capture_audio_unit", -13},
  };
  for (const auto& c : cases) {
    SimulatedCoreAudioHal hal;
    hal.AddDevice(SimulatedCoreAudioHal::MakeDevice(10, "mic", "Mic", 2, 0));
    c.script(hal);
    RecordingSink sink;
    AudioRecordAUMac recorder(&config_, &sink,
                              std::make_shared<CoreAudioApi>());
    recorder.attach_audio_buffer(&buffer_);
    recorder.set_device(1, "10");
    EXPECT_EQ(c.result, recorder.start(1)) << c.name;
    EXPECT_FALSE(recorder.is_recording()) << c.name;
    EXPECT_EQ(0u, hal.unit_count()) << c.name;
    EXPECT_EQ(0u, hal.listener_count()) << c.name;
    const auto reports = sink.Reports(c.api);
    ASSERT_FALSE(reports.empty()) << c.name;
    EXPECT_EQ(c.report_result, reports.back().value) << c.name;
  }
}

TEST_F(AudioUnitDevicesMacTest, CaptureUnitStartFailureThenRetry) {
  auto recorder = MakeRecorder();
  recorder->set_device(1, "10");
  hal_.FailUnitCall("Start", kAudioHardwareUnspecifiedError);
  EXPECT_EQ(-14, recorder->start(1));
  EXPECT_EQ(1u, hal_.unit_count());  // stays initialised
  ASSERT_EQ(1u, sink_.Reports("start->AudioOutputUnitStart").size());
  hal_.FailUnitCall("Start", 0);
  EXPECT_EQ(0, recorder->start(1));
  // The retry skips the setup.
  const auto init = sink_.Reports("start->init_recording");
  ASSERT_EQ(1u, init.size());
  EXPECT_EQ(-3, init[0].value);
  EXPECT_TRUE(recorder->is_recording());
}

TEST_F(AudioUnitDevicesMacTest, CaptureSelectionAndRepeatStart) {
  auto recorder = MakeRecorder();
  EXPECT_EQ(-2, recorder->set_device(1, ""));
  EXPECT_EQ("set record device guid is NULL", sink_.events.back().detail);
  EXPECT_EQ(-12, recorder->set_device(1, "0"));
  EXPECT_EQ(1u, sink_.Reports("set_device->OpenMicrophone").size());
  ASSERT_EQ(0, recorder->set_device(1, "10"));
  ASSERT_EQ(0, recorder->start(1));
  sink_.events.clear();
  EXPECT_EQ(0, recorder->start(1));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{5200, -3}, {1100, -3}}),
            sink_.Sequence());
  EXPECT_EQ(-12, recorder->set_device(1, "20"));
  EXPECT_EQ("20", recorder->current_device_id());
  EXPECT_EQ(0, recorder->check_device(1, "10"));
  EXPECT_EQ(-8, recorder->check_device(1, "99"));
  EXPECT_EQ(-2, recorder->check_device(1, ""));
}

TEST_F(AudioUnitDevicesMacTest, CaptureRenderFailuresReportOncePerStart) {
  auto recorder = MakeRecorder();
  recorder->set_device(1, "10");
  ASSERT_EQ(0, recorder->start(1));
  hal_.FailUnitCall("Render", kAudioHardwareUnspecifiedError);
  hal_.RunCaptureCallbacks(500, 480);
  EXPECT_EQ(1u,
            sink_.Reports("capture_data_is_available->AudioUnitRender").size());
  EXPECT_TRUE(input_.block_sizes.empty());
  // A new run reports its first failure again.
  recorder->stop(1);
  ASSERT_EQ(0, recorder->start(1));
  hal_.RunCaptureCallbacks(2, 480);
  EXPECT_EQ(2u,
            sink_.Reports("capture_data_is_available->AudioUnitRender").size());
}

TEST_F(AudioUnitDevicesMacTest,
       CaptureRateChangeAsksForRestartOnlyWhileRecording) {
  auto recorder = MakeRecorder();
  recorder->set_device(1, "10");
  const AudioObjectPropertyAddress input = {kAudioDevicePropertyStreamFormat,
                                            kAudioObjectPropertyScopeInput, 0};
  ASSERT_EQ(0, recorder->start(1));
  // Channel count alone: no restart.
  hal_.UpdateDevice(10, [](SimulatedDevice& d) {
    d.input.format = SimulatedPcmFormat(48000, 1);
  });
  hal_.Notify(10, input);
  EXPECT_TRUE(sink_.Reports("handle_stream_format_change").empty());
  hal_.UpdateDevice(10, [](SimulatedDevice& d) {
    d.input.format = SimulatedPcmFormat(44100, 2);
  });
  hal_.Notify(10, input);
  auto reports = sink_.Reports("handle_stream_format_change");
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(-23, reports[0].value);
  // Not linear PCM: a -1 report, no restart.
  hal_.UpdateDevice(10, [](SimulatedDevice& d) {
    d.input.format.mFormatID = CoreAudioFourCC("aac ");
  });
  hal_.Notify(10, input);
  EXPECT_EQ(
      1u,
      sink_.Reports("handle_stream_format_change->AudioObjectGetPropertyData")
          .size());
  recorder->stop(1);
  // After the stop the listener is gone.
  hal_.Notify(10, input);
  EXPECT_EQ(1u, sink_.Reports("handle_stream_format_change").size());
}

TEST_F(AudioUnitDevicesMacTest, CaptureUnmutesMicrophoneAtStart) {
  hal_.UpdateDevice(10, [](SimulatedDevice& d) { d.input.mute[0] = 1; });
  auto recorder = MakeRecorder();
  recorder->set_device(1, "10");
  ASSERT_EQ(0, recorder->start(1));
  uint32_t muted = 1;
  hal_.UpdateDevice(10, [&](SimulatedDevice& d) { muted = d.input.mute[0]; });
  EXPECT_EQ(0u, muted);
}

TEST_F(AudioUnitDevicesMacTest, SetValueMakesSystemDefault) {
  auto recorder = MakeRecorder();
  auto renderer = MakeRenderer();
  hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(30, "usb", "USB", 1, 1));
  EXPECT_EQ(-2, recorder->set_value(1006, VaeDeviceOptionValue::FromText("")));
  EXPECT_EQ(
      -1, recorder->set_value(1006, VaeDeviceOptionValue::FromText("speaker")));
  EXPECT_EQ(
      -1, recorder->set_value(1006, VaeDeviceOptionValue::FromText("nobody")));
  EXPECT_EQ(-1,
            recorder->set_value(1007, VaeDeviceOptionValue::FromText("usb")));
  EXPECT_EQ(0,
            recorder->set_value(1006, VaeDeviceOptionValue::FromText("usb")));
  EXPECT_EQ(30u, hal_.default_device(true));
  EXPECT_EQ(-1,
            renderer->set_value(1006, VaeDeviceOptionValue::FromText("mic")));
  EXPECT_EQ(0,
            renderer->set_value(1006, VaeDeviceOptionValue::FromText("usb")));
  EXPECT_EQ(30u, hal_.default_device(false));
}

TEST_F(AudioUnitDevicesMacTest, FailedUnitStopLeavesDeviceStuckRecording) {
  auto recorder = MakeRecorder();
  recorder->set_device(1, "10");
  ASSERT_EQ(0, recorder->start(1));
  hal_.FailUnitCall("Stop", kAudioHardwareUnspecifiedError);
  EXPECT_EQ(0, recorder->stop(1));
  EXPECT_EQ(1u, sink_.Reports("stop->AudioOutputUnitStop").size());
  EXPECT_TRUE(recorder->is_recording());
  EXPECT_EQ(0u, hal_.unit_count());
  sink_.events.clear();
  EXPECT_EQ(0, recorder->start(1));
  EXPECT_EQ(-3, sink_.events.front().value);
}

TEST_F(AudioUnitDevicesMacTest, RenderPlaysMonoAtTheNominalRate) {
  auto renderer = MakeRenderer();
  ASSERT_EQ(0, renderer->set_device(0, "20"));
  ASSERT_EQ(0, renderer->start(0));
  EXPECT_TRUE(renderer->is_playing());
  const auto unit = hal_.last_unit();
  EXPECT_TRUE(unit.output_enabled);
  EXPECT_FALSE(unit.input_enabled);
  EXPECT_EQ(1u, unit.client_format.mChannelsPerFrame);
  EXPECT_EQ(480u, unit.buffer_frames);
  EXPECT_EQ(4096u, unit.max_frames);
  EXPECT_EQ(1u, buffer_.PlayoutChannels());
  EXPECT_EQ(48000, buffer_.PlayoutSampleRate());
  uint16_t delay = 0;
  EXPECT_EQ(0, renderer->playout_delay(&delay));
  EXPECT_EQ(30, delay);

  std::vector<int16_t> played;
  hal_.RunRenderCallbacks(3, 512, &played);
  ASSERT_EQ(1536u, played.size());
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(i + 1), played[i]) << i;
  EXPECT_EQ(0, renderer->stop(0));
  EXPECT_EQ(0u, hal_.unit_count());
  EXPECT_EQ(0u, hal_.listener_count());
  EXPECT_EQ(1203, sink_.events.back().key);
}

TEST_F(AudioUnitDevicesMacTest, RenderAt44100FollowsTheCallbackSize) {
  hal_.UpdateDevice(20, [](SimulatedDevice& d) {
    d.output.format = SimulatedPcmFormat(44100, 8);
  });
  auto renderer = MakeRenderer();
  renderer->set_device(0, "20");
  ASSERT_EQ(0, renderer->start(0));
  EXPECT_EQ(441u, hal_.last_unit().buffer_frames);
  EXPECT_EQ(441u, renderer->output_buffer_frame_size());
  EXPECT_EQ(44100, buffer_.PlayoutSampleRate());
  hal_.RunRenderCallbacks(1, 512, nullptr);
  EXPECT_EQ(512u, renderer->output_buffer_frame_size());
}

TEST_F(AudioUnitDevicesMacTest, RenderRefusesUnsupportedFormats) {
  const struct {
    const char* name;
    uint32_t flags;
    uint32_t channels;
    uint32_t format_id;
    const char* api;
  } cases[] = {
      {"non-interleaved", 0xC | kAudioFormatFlagIsNonInterleaved, 2,
       kAudioFormatLinearPCM, "compare two channels"},
      {"65 channels", 0xC, 65, kAudioFormatLinearPCM, "compare two channels"},
      {"compressed", 0xC, 2, CoreAudioFourCC("aac "), "compare two formats"},
  };
  for (const auto& c : cases) {
    hal_.UpdateDevice(20, [&](SimulatedDevice& d) {
      d.output.format = SimulatedPcmFormat(48000, c.channels);
      d.output.format.mFormatFlags = c.flags;
      d.output.format.mFormatID = c.format_id;
    });
    auto renderer = MakeRenderer();
    renderer->set_device(0, "20");
    sink_.events.clear();
    EXPECT_EQ(-9, renderer->start(0)) << c.name;
    const auto reports = sink_.Reports(c.api);
    ASSERT_EQ(1u, reports.size()) << c.name;
    EXPECT_EQ(-13, reports[0].value);
    EXPECT_EQ(0u, hal_.unit_count());
  }
}

TEST_F(AudioUnitDevicesMacTest, RenderLeavesAMutedSpeakerMuted) {
  hal_.UpdateDevice(20, [](SimulatedDevice& d) { d.output.mute[0] = 1; });
  auto renderer = MakeRenderer();
  renderer->set_device(0, "20");
  ASSERT_EQ(0, renderer->start(0));
  uint32_t muted = 0;
  hal_.UpdateDevice(20, [&](SimulatedDevice& d) { muted = d.output.mute[0]; });
  EXPECT_EQ(1u, muted);
}

TEST_F(AudioUnitDevicesMacTest, RenderRateChangeAsksForRestart) {
  auto renderer = MakeRenderer();
  renderer->set_device(0, "20");
  ASSERT_EQ(0, renderer->start(0));
  hal_.UpdateDevice(20, [](SimulatedDevice& d) {
    d.output.format = SimulatedPcmFormat(96000, 2);
  });
  // The input scope of the output device is not watched.
  hal_.Notify(20, {kAudioDevicePropertyStreamFormat,
                   kAudioObjectPropertyScopeInput, 0});
  EXPECT_TRUE(sink_.Reports("handle_stream_format_change").empty());
  hal_.Notify(20, {kAudioDevicePropertyStreamFormat,
                   kAudioObjectPropertyScopeOutput, 0});
  const auto reports = sink_.Reports("handle_stream_format_change");
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(-23, reports[0].value);
}

TEST_F(AudioUnitDevicesMacTest, RenderSwitchesOffLoopbackBoxes) {
  {
    MakeRenderer();
    EXPECT_EQ(0, hal_.box_writes());  // no loopback device present
  }
  auto loopback = SimulatedCoreAudioHal::MakeDevice(40, kSorlinAudioDeviceUid,
                                                    "Loop", 2, 2);
  loopback.transport = kAudioDeviceTransportTypeVirtual;
  hal_.AddDevice(loopback);
  hal_.AddBox("SorlinBox_UID", 500);
  hal_.AddBox("ZolvanBox_UID", 501);
  SetVirtualDeviceBoxAcquired(true, kSorlinAudioDeviceUid);
  auto renderer = MakeRenderer();
  EXPECT_FALSE(hal_.box_acquired(500));
  EXPECT_EQ(2, hal_.box_writes());  // the Zolvan device is absent
}

// The I/O thread calls back while the device thread starts and stops the
// devices: a stop returns after the last callback, and nothing races.
TEST_F(AudioUnitDevicesMacTest, CallbacksRaceWithStartAndStop) {
  auto recorder = MakeRecorder();
  auto renderer = MakeRenderer();
  recorder->set_device(1, "10");
  renderer->set_device(0, "20");
  std::atomic<bool> stop{false};
  std::thread io([&] {
    std::vector<int16_t> played;
    while (!stop.load()) {
      hal_.RunCaptureCallbacks(1, 512);
      played.clear();
      hal_.RunRenderCallbacks(1, 512, &played);
    }
  });
  for (int round = 0; round < 30; ++round) {
    ASSERT_EQ(0, recorder->start(1));
    ASSERT_EQ(0, renderer->start(0));
    EXPECT_EQ(0, recorder->stop(1));
    EXPECT_EQ(0, renderer->stop(0));
  }
  stop = true;
  io.join();
  EXPECT_EQ(0u, hal_.unit_count());
}

}  // namespace
}  // namespace vexo
