// The engine with its real device manager: device calls forwarded with the
// manager's answers, the manager's reports reaching the engine's handlers,
// and sox-made PCM pushed through the engine's external recording device
// reaching the device module's recording transport unchanged, while playout
// pulled through it is what the playout transport gave.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_device_manager.h"
#include "audio/engine/vae_engine_impl.h"
#include "tests/audio/engine/vae_sox_tone.h"

namespace vexo {
namespace {

class ApiLogHandler : public IVexoAudioEventHandler {
 public:
  void on_api_call_entry(const char* name, const char*) override { Add(name); }
  void on_api_call_error(const char* name,
                         int32_t error,
                         const char*) override {
    Add(std::string(name) + " " + std::to_string(error));
  }
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& seen : lines_)
        if (seen == line)
          return true;
      return false;
    });
  }

 private:
  void Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class PathTransport : public AudioInputTransport, public AudioOutputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t spc,
                                  size_t,
                                  size_t channels,
                                  uint32_t,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const int16_t* s = static_cast<const int16_t*>(samples);
    std::lock_guard<std::mutex> lock(mutex);
    recorded.insert(recorded.end(), s, s + spc * channels);
    return 0;
  }
  void on_recording_state(bool) override {}
  int32_t FillPlayoutData(size_t spc,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    std::lock_guard<std::mutex> lock(mutex);
    int16_t* d = static_cast<int16_t*>(buffer);
    out = spc * channels;
    for (size_t i = 0; i < out; ++i)
      d[i] = playout[(playout_pos + i) % playout.size()];
    playout_pos += out;
    return 0;
  }
  void on_playout_state(bool) override {}

  std::mutex mutex;
  std::vector<int16_t> recorded;
  std::vector<int16_t> playout;
  size_t playout_pos = 0;
};

VaeAudioBuffer PcmBuffer(std::vector<int16_t>* samples,
                         int32_t rate,
                         int32_t channels) {
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.capacity = buffer.length;
  buffer.format.sample_rate = rate;
  buffer.format.channel_num = channels;
  buffer.format.codec_type = 10000;
  return buffer;
}

class EngineDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = VexoAudioEngineImp::create_engine();
    engine_->add_event_handler(&handler_);
  }
  void TearDown() override {
    engine_->remove_event_handler(&handler_);
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  VexoAudioEngineImp* engine_ = nullptr;
  ApiLogHandler handler_;
};

TEST_F(EngineDeviceTest, MakesTheRealDeviceManagerAndHandsItsDeviceInterface) {
  ASSERT_NE(nullptr, engine_->device_manager());
  EXPECT_NE(nullptr, dynamic_cast<VaeEngineDeviceManagerImpl*>(
                         engine_->device_manager()));
  EXPECT_EQ(static_cast<IVexoAudioEngineDevice*>(engine_),
            engine_->device_interface());
  EXPECT_NE(nullptr, engine_->device_manager()->current_audio_device());
}

// Each forwarded call answers what the device manager answers; the
// platform's unsupported route operations keep their codes.
TEST_F(EngineDeviceTest, ForwardedCallsAnswerTheDeviceManagersCodes) {
  IVexoAudioEngineDevice* device = engine_->device_interface();
  struct Case {
    const char* what;
    int32_t result;
    int32_t expected;
  };
  const Case cases[] = {
      {"external record on", device->set_external_audio_device(1, true), 0},
      {"external type 2", device->set_external_audio_device(2, true), -2},
      {"route", device->get_audio_route(), -1},
      {"set route", device->set_audio_route(3), -300},
      {"default route", device->set_default_audio_route(3), -5},
      {"session", device->set_ios_external_audio_session_configuration(1, 2, 3),
       -5},
      {"hardware ear monitor", device->init_hardware_ear_monitor(), -5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, c.result) << c.what;
  // A refused external push: no payload, wrong rate, not PCM.
  std::vector<int16_t> block(480, 1);
  VaeAudioBuffer empty;
  EXPECT_EQ(-2, device->push_external_record_frame(&empty));
  VaeAudioBuffer odd_rate = PcmBuffer(&block, 22050, 1);
  EXPECT_EQ(-2, device->push_external_record_frame(&odd_rate));
  VaeAudioBuffer opus = PcmBuffer(&block, 48000, 1);
  opus.format.codec_type = 10001;
  EXPECT_EQ(-2, device->push_external_playout_frame(&opus));
  // The manager's reports reach the engine's handlers.
  EXPECT_TRUE(handler_.WaitFor("[va_device] set_external_audio_device"));
  EXPECT_TRUE(handler_.WaitFor("[va_device] set_external_audio_device -2"));
}

// Pushed screen audio is checked before anything else; before screen
// capture runs a valid buffer is refused (-1).
TEST_F(EngineDeviceTest, ScreenBufferChecks) {
  std::vector<int16_t> block(960, 1);
  struct Case {
    const char* what;
    int32_t rate;
    int32_t channels;
    int32_t codec;
    int32_t expected;
  };
  const Case cases[] = {
      {"22050 Hz", 22050, 1, 10000, -2},
      {"3 channels", 48000, 3, 10000, -2},
      {"opus", 48000, 2, 10001, -2},
      {"valid", 48000, 2, 10000, -1},
      {"valid mono 8k", 8000, 1, 10000, -1},
  };
  for (const Case& c : cases) {
    VaeAudioBuffer buffer = PcmBuffer(&block, c.rate, c.channels);
    buffer.format.codec_type = c.codec;
    EXPECT_EQ(c.expected, engine_->push_external_screen_buffer(&buffer))
        << c.what;
  }
  VaeAudioBuffer empty;
  EXPECT_EQ(-2, engine_->push_external_screen_buffer(&empty));
  EXPECT_EQ(-2, engine_->push_external_screen_buffer(nullptr));
}

TEST_F(EngineDeviceTest, SoxPcmPassesTheExternalDevicesUnchanged) {
  const int kRate = 48000;
  const std::vector<int16_t> tone = SoxTone(kRate, 2, 0.25, 440);
  ASSERT_EQ(static_cast<size_t>(kRate / 4 * 2), tone.size());
  AudioDeviceModuleImpl* module =
      engine_->device_manager()->current_audio_device();
  ASSERT_NE(nullptr, module);
  PathTransport transport;
  transport.playout = SoxTone(16000, 1, 0.05, 1000);
  module->attach_audio_input(&transport);
  module->attach_audio_output(&transport);
  // The external devices take PCM once started.
  ASSERT_EQ(0, engine_->device_manager()->start_device(1));
  ASSERT_EQ(0, engine_->device_manager()->start_device(0));

  const size_t kBlock = kRate / 100 * 2;
  std::vector<int16_t> played;
  for (size_t at = 0; at + kBlock <= tone.size(); at += kBlock) {
    std::vector<int16_t> block(tone.begin() + at, tone.begin() + at + kBlock);
    VaeAudioBuffer push = PcmBuffer(&block, kRate, 2);
    ASSERT_EQ(0, engine_->push_external_record_frame(&push));
    std::vector<int16_t> out(160, -1);
    VaeAudioBuffer pull = PcmBuffer(&out, 16000, 1);
    ASSERT_EQ(0, engine_->push_external_playout_frame(&pull));
    played.insert(played.end(), out.begin(), out.end());
  }
  {
    std::lock_guard<std::mutex> lock(transport.mutex);
    EXPECT_EQ(tone, transport.recorded);
  }
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(transport.playout[i % transport.playout.size()], played[i]) << i;
  module->dettach_audio_input();
  module->dettach_audio_output();
}

// The engine without a worker-made device manager after teardown: a
// double installed through the factory still replaces the real one.
TEST(EngineDeviceFactoryTest, InstalledFactoryWinsOverTheRealManager) {
  class Double : public VaeEngineDeviceManager {
   public:
    int32_t initialize() override { return 0; }
    int32_t remove_enable_audio_route_reference() override { return -5; }
    int32_t get_route_device_status() override { return 0; }
    void on_event(int32_t, int32_t, std::unique_ptr<nbr::NBRMessage>) override {
    }
    int32_t set_mute(int32_t, bool) override { return 7; }
    int32_t set_volume(int32_t, int32_t) override { return 8; }
    int32_t get_audio_route() override { return -1; }
    int32_t shutdown_current_device() override { return 0; }
    int32_t stop_device(int32_t) override { return 0; }
    int32_t set_audio_route(int32_t) override { return -5; }
    int32_t update_audio_device(const std::string&,
                                bool,
                                bool,
                                bool,
                                int32_t) override {
      return 0;
    }
  };
  VexoAudioEngineImp::set_device_manager_factory(
      [](bool, VaeAudioContext*, VexoAudioEngineConfigure*) {
        return std::unique_ptr<VaeEngineDeviceManager>(new Double());
      });
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  EXPECT_EQ(7, engine->set_mute(1, true));
  EXPECT_EQ(8, engine->set_volume(0, 50));
  // What the double does not give is "not available", never success.
  EXPECT_EQ(-1, engine->get_devices_num(1));
  uint32_t volume = 0;
  EXPECT_EQ(-1, engine->get_volume(0, &volume));
  VexoAudioEngineImp::destroy_engine(engine);
  VexoAudioEngineImp::set_device_manager_factory(nullptr);
}

}  // namespace
}  // namespace vexo
