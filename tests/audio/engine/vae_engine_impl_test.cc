#include "audio/engine/vae_engine_impl.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace vexo {
namespace {

// Records what reaches a handler on the engine's callback thread.
class RecordingHandler : public IVexoAudioEventHandler {
 public:
  struct Call {
    std::string name;
    int32_t error;
    std::string text;
  };
  void on_api_call_entry(const char* name, const char* parameters) override {
    Add(Call{name, 0, parameters});
  }
  void on_api_call_error(const char* name,
                         int32_t error,
                         const char* parameters) override {
    Add(Call{name, error, parameters});
  }
  void on_engine_info(const char* info) override {
    Add(Call{"engine_info", 0, info});
  }
  // The calls once `count` have arrived (a guard against a lost delivery,
  // not a timing check).
  std::vector<Call> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20),
                 [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  void Add(Call call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    cv_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Call> calls_;
};

struct DeviceManagerCalls {
  int initialize = 0;
  int route_reference_removed = 0;
};

class FakeDeviceManager : public VaeEngineDeviceManager {
 public:
  explicit FakeDeviceManager(DeviceManagerCalls* calls) : calls_(calls) {}
  int32_t initialize() override {
    ++calls_->initialize;
    return 0;
  }
  int32_t remove_enable_audio_route_reference() override {
    ++calls_->route_reference_removed;
    return -5;
  }
  int32_t get_route_device_status() override { return 0; }
  void on_event(int32_t, int32_t, std::unique_ptr<nbr::NBRMessage>) override {}
  int32_t set_mute(int32_t, bool) override { return -5; }
  int32_t set_volume(int32_t, int32_t) override { return -5; }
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

 private:
  DeviceManagerCalls* calls_;
};

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(
        [this](bool, VaeAudioContext*, VexoAudioEngineConfigure*) {
          return std::unique_ptr<VaeEngineDeviceManager>(
              new FakeDeviceManager(&calls_));
        });
  }
  void TearDown() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
  }
  DeviceManagerCalls calls_;
};

TEST_F(AudioEngineTest, ConcurrentSharedGetsMakeOneEngine) {
  std::promise<void> go;
  std::shared_future<void> start = go.get_future().share();
  auto get = [start] {
    start.wait();
    return vae_get_shared_engine();
  };
  std::future<VexoAudioEngineImp*> a = std::async(std::launch::async, get);
  std::future<VexoAudioEngineImp*> b = std::async(std::launch::async, get);
  go.set_value();
  VexoAudioEngineImp* first = a.get();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, b.get());
  EXPECT_EQ(2, first->reference_count());
  EXPECT_TRUE(first->has_real_device());
  EXPECT_EQ(1, calls_.initialize);

  EXPECT_EQ(1, vae_release_shared_engine());
  EXPECT_EQ(0, vae_release_shared_engine());
  EXPECT_EQ(0, vae_release_shared_engine());  // none left
  VexoAudioEngineImp* again = vae_get_shared_engine();
  EXPECT_EQ(1, again->reference_count());
  EXPECT_EQ(2, calls_.initialize);  // a new engine
  EXPECT_EQ(0, vae_release_shared_engine());
}

TEST_F(AudioEngineTest, StreamsHoldTheSharedEngine) {
  VexoAudioEngineImp* engine = vae_get_shared_engine();
  VexoAudioInputStreamImpl* input = engine->create_input_stream("mic");
  ASSERT_NE(nullptr, input);
  EXPECT_EQ(1, vae_release_shared_engine());
  // The stream's release takes the count to 0 without deleting the engine.
  engine->destroy_input_stream(input);
  EXPECT_EQ(0, engine->reference_count());
  EXPECT_EQ(engine, vae_get_shared_engine());
  EXPECT_EQ(0, vae_release_shared_engine());
}

TEST_F(AudioEngineTest, PrivateEngineHasNoRealDeviceAndGivesBackItsRoute) {
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  EXPECT_FALSE(engine->has_real_device());
  EXPECT_EQ(1, calls_.route_reference_removed);
  EXPECT_TRUE(engine->route_reference_released());
  EXPECT_NE(std::string::npos,
            engine->engine_info_text({}, {}, {}, VaeEngineInfoFlags())
                .find("\"has_real_device\":false"));
  VexoAudioEngineImp::destroy_engine(engine);
  VexoAudioEngineImp::destroy_engine(nullptr);
}

TEST_F(AudioEngineTest, IdsRunAcrossKindsAndSharedPipelinesFollowTheStreams) {
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  VexoAudioPipelineManager* pipelines = engine->pipeline_manager();
  EXPECT_EQ(kNull, pipelines->audio_input_state());
  auto* input = engine->create_input_stream("a");
  EXPECT_EQ(kPlaying, pipelines->audio_input_state());
  EXPECT_EQ(kPlaying, pipelines->audio_output_state());
  auto* output = engine->create_output_stream("b");
  auto* aux = engine->create_aux_stream(nullptr);
  EXPECT_EQ(1, input->get_id());
  EXPECT_EQ(2, output->get_id());
  EXPECT_EQ(3, aux->get_id());
  EXPECT_EQ("", aux->get_name());
  EXPECT_EQ(3, engine->reference_count());
  EXPECT_EQ(std::set<int32_t>{1}, engine->audio_context()->input_stream_ids);
  EXPECT_EQ(std::set<int32_t>{2}, engine->audio_context()->output_stream_ids);
  EXPECT_EQ(1u, pipelines->encode_streams().count(1));
  EXPECT_EQ(1u, pipelines->decode_streams().count(2));

  engine->destroy_input_stream(input);
  engine->destroy_aux_stream(aux);
  EXPECT_TRUE(engine->in_out_pipelines_in());
  EXPECT_EQ(kPlaying, pipelines->audio_output_state());
  EXPECT_TRUE(engine->audio_context()->input_stream_ids.empty());
  EXPECT_TRUE(pipelines->encode_streams().empty());
  engine->destroy_output_stream(output);
  EXPECT_FALSE(engine->in_out_pipelines_in());
  EXPECT_EQ(kNull, pipelines->audio_input_state());
  EXPECT_EQ(kNull, pipelines->audio_output_state());
  EXPECT_EQ(0, engine->reference_count());
  // Ids are never reused.
  auto* next = engine->create_output_stream("d");
  EXPECT_EQ(4, next->get_id());
  VexoAudioEngineImp::destroy_engine(engine);
}

TEST_F(AudioEngineTest, DestroyFailuresAreReportedAndCountOnce) {
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  RecordingHandler handler;
  engine->add_event_handler(&handler);
  engine->add_event_handler(&handler);  // kept once
  engine->add_event_handler(static_cast<IVexoAudioEventHandler*>(nullptr));
  auto* input = engine->create_input_stream("mic");
  engine->destroy_input_stream(input);
  engine->destroy_input_stream(input);
  engine->destroy_output_stream(
      static_cast<VexoAudioOutputStreamImpl*>(nullptr));
  EXPECT_EQ(-5, engine->set_audio_mode_strategy(1));
  EXPECT_EQ(0, engine->reference_count());

  std::vector<RecordingHandler::Call> calls = handler.WaitFor(5);
  ASSERT_EQ(5u, calls.size());
  EXPECT_EQ("[va_engine] create_input_stream", calls[0].name);
  EXPECT_NE(std::string::npos, calls[0].text.find("\"name\":\"mic\""));
  EXPECT_NE(std::string::npos, calls[0].text.find("\"_inst\":\"0x"));
  EXPECT_EQ(0, calls[1].error);
  EXPECT_NE(std::string::npos, calls[1].text.find("\"_stream\":\"[1,mic]\""));
  const struct {
    int32_t error;
    const char* name;
    const char* message;
  } failures[] = {
      {-3, "[va_engine] destroy_input_stream",
       "\"err_msg\":\"destroy released input stream\""},
      {-2, "[va_engine] destroy_output_stream", "\"err_msg\":\"null param!\""},
      {-5, "[va_engine] set_audio_mode_strategy",
       "\"err_msg\":\"not implemented\""},
  };
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(failures[i].error, calls[i + 2].error);
    EXPECT_EQ(failures[i].name, calls[i + 2].name);
    EXPECT_NE(std::string::npos, calls[i + 2].text.find(failures[i].message))
        << calls[i + 2].text;
    EXPECT_NE(std::string::npos, calls[i + 2].text.find("\"elapse\":"));
  }
  EXPECT_EQ(0, engine->remove_event_handler(&handler));
  EXPECT_EQ(0, engine->remove_event_handler(&handler));  // logged only
  VexoAudioEngineImp::destroy_engine(engine);
}

TEST_F(AudioEngineTest, EngineInfoText) {
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  const struct {
    std::vector<int32_t> inputs;
    int32_t route;
    const char* inputs_text;
    const char* route_text;
  } cases[] = {
      {{1, 3},
       7,
       "\"input_streams\":\"[1,3]\"",
       "\"current_routing\":\"unknown\""},
      {{1, 2, 3, 4, 5, 6},
       -1,
       "\"input_streams\":\"size_6\"",
       "\"current_routing\":\"default\""},
      {{},
       5,
       "\"input_streams\":\"[]\"",
       "\"current_routing\":\"usb-headset\""},
      {{9},
       3,
       "\"input_streams\":\"[9]\"",
       "\"current_routing\":\"speakerphone\""},
  };
  for (const auto& c : cases) {
    VaeEngineInfoFlags flags;
    flags.current_routing = c.route;
    const std::string text = engine->engine_info_text(c.inputs, {}, {}, flags);
    EXPECT_NE(std::string::npos, text.find(c.inputs_text)) << text;
    EXPECT_NE(std::string::npos, text.find(c.route_text)) << text;
  }
  VaeEngineInfoFlags flags;
  flags.need_start_record = true;
  const std::string text = engine->engine_info_text({}, {2}, {}, flags);
  EXPECT_EQ(0u, text.find("[{\"inst\":\"0x"));
  EXPECT_NE(std::string::npos,
            text.find("{\"output_streams\":\"[2]\"},{\"aux_streams\":\"[]\"},"
                      "{\"has_real_device\":false,\"super_local_capture\":-1,"
                      "\"all_aux_force_media_mode\":false,\"current_routing\":"
                      "\"unknown\",\"aec_hw\":true,\"ear_monitor\":false,"
                      "\"hr_ear_monitor\":false,\"screen_need_playback\":"
                      "false,\"ios_screen_captured\":false,"
                      "\"expected_scenaio_mode\":false,\"device_mode\":false,"
                      "\"need_start_play\":false,\"need_start_record\":true}]"))
      << text;

  RecordingHandler handler;
  engine->add_event_handler(&handler);
  engine->report_current_engine_info({}, {2}, {}, flags);
  std::vector<RecordingHandler::Call> calls = handler.WaitFor(1);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(text, calls[0].text);
  VexoAudioEngineImp::destroy_engine(engine);
}

TEST_F(AudioEngineTest, DestroyingAnEngineDeletesItsRegisteredStreams) {
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  ASSERT_NE(nullptr, engine->create_input_stream("left"));
  ASSERT_NE(nullptr, engine->create_aux_stream("music"));
  // The streams go with the engine (the sanitizer build finds a leak or a
  // double delete here).
  VexoAudioEngineImp::destroy_engine(engine);
}

}  // namespace
}  // namespace vexo
