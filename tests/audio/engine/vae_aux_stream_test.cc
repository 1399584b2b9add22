// The engine's aux stream over its aux source: settings stored before a
// source exists and handed to it, the option checks, the source's
// creation by type, preload reuse, path changes, pushes of sox-made PCM and
// the device strategy reading a running stream's options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "audio/va_audio_aux_interface.h"
#include "tests/audio/engine/vae_sox_tone.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

// Records API-call errors as "name code err_msg-fragment" lines.
class AuxApiLog : public IVexoAudioEventHandler {
 public:
  void on_api_call_error(const char* name,
                         int32_t error,
                         const char* parameters) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::string(name) + " " + std::to_string(error) + " " +
                     parameters);
    cv_.notify_all();
  }
  // Waits (bounded) for an error line of `name` with `code` whose
  // parameters contain `fragment`.
  bool WaitFor(const std::string& name,
               int32_t code,
               const std::string& fragment) {
    const std::string head = name + " " + std::to_string(code) + " ";
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& line : lines_) {
        if (line.compare(0, head.size(), head) == 0 &&
            line.find(fragment) != std::string::npos)
          return true;
      }
      return false;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

class AuxPullSink : public VexoAudioAuxStreamSink {
 public:
  int32_t on_pull_audio_buffer(VexoAudioAuxStream*,
                               ::VexoAudioStreamBuffer*) override {
    return -1;
  }
  void on_aux_mixing_begin(VexoAudioAuxStream*) override {}
  void on_aux_mixing_end(VexoAudioAuxStream*) override {}
  void on_aux_mixing_progress(VexoAudioAuxStream*, int64_t) override {}
  void on_aux_file_opened(VexoAudioAuxStream*, bool) override {}
};

// A WAV file of `seconds` made by sox; removed with the object.
class SoxWav {
 public:
  explicit SoxWav(double seconds) {
    std::string path_buffer = vexo_test::TempRoot() + "/vae_aux_wavXXXXXX";
    char* path = path_buffer.data();
    const int fd = mkstemp(path);
    if (fd >= 0)
      close(fd);
    path_ = std::string(path) + ".wav";
    unlink(path);
    const std::string command = "sox -q -n -r 48000 -c 1 -b 16 " + path_ +
                                " synth " + std::to_string(seconds) +
                                " sine 440 vol 0.5 2>/dev/null";
    if (system(command.c_str()) != 0) {
      ADD_FAILURE() << "sox is missing or failed (install it with "
                       "scripts/install_deps.sh): "
                    << command;
    }
  }
  ~SoxWav() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class AuxStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = VexoAudioEngineImp::create_engine();
    ASSERT_NE(nullptr, engine_);
    engine_->add_event_handler(&log_);
    stream_ = engine_->create_aux_stream("music");
    ASSERT_NE(nullptr, stream_);
  }
  void TearDown() override {
    engine_->destroy_aux_stream(stream_);
    engine_->remove_event_handler(&log_);
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  AuxApiLog log_;
  VexoAudioEngineImp* engine_ = nullptr;
  VexoAudioAuxStreamImpl* stream_ = nullptr;
};

TEST_F(AuxStreamTest, StartNeedsADefinedTypeAndAPullSink) {
  EXPECT_EQ(-2, stream_->start_stream());
  EXPECT_TRUE(log_.WaitFor("[va_aux] start_stream", -2, "undefined type"));
  EXPECT_EQ(nullptr, stream_->source());

  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{1})));
  EXPECT_EQ(-2, stream_->start_stream());
  EXPECT_EQ(nullptr, stream_->source());

  AuxPullSink sink;
  ASSERT_EQ(0, stream_->set_aux_stream_sink(&sink));
  EXPECT_EQ(0, stream_->start_stream());
  EXPECT_TRUE(stream_->started());
  EXPECT_EQ(0, stream_->stop_stream());
  EXPECT_FALSE(stream_->started());
}

struct AuxOptionCase {
  int32_t key;
  VaeValue value;
  int32_t result;
};

TEST_F(AuxStreamTest, OptionChecks) {
  const AuxOptionCase cases[] = {
      {20000, VaeValue(int32_t{3}), -2},    // type out of range
      {20000, VaeValue(true), -2},          // type needs an int
      {20001, VaeValue(int32_t{1}), -2},    // a switch needs a bool
      {20001, VaeValue(true), 0},           //
      {20012, VaeValue(1.5f), 0},           // float
      {20012, VaeValue(1.5), -2},           // not a double
      {20018, VaeValue(int64_t{500}), 0},   // 64-bit integer
      {20018, VaeValue(int32_t{500}), -2},  //
      {20009, VaeValue(int32_t{2}), 0},     //
      {19999, VaeValue(int32_t{0}), -2},    // unknown key
      {20023, VaeValue(int32_t{0}), -2},    // unknown key
      {40000, VaeValue(2.5), 0},            // free keys take any type
      {99999, VaeValue(true), 0},           //
      {100000, VaeValue(true), -2},         //
  };
  for (const AuxOptionCase& c : cases) {
    EXPECT_EQ(c.result, stream_->set_value(c.key, c.value)) << c.key;
  }
  EXPECT_TRUE(log_.WaitFor("[va_aux] set_value", -2, "check failed"));
}

TEST_F(AuxStreamTest, ValuesReadWithoutASource) {
  VaeValue out;
  ASSERT_EQ(0, stream_->get_value(20000, &out));
  EXPECT_EQ(-1, out.AsInt32());
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{1})));
  ASSERT_EQ(0, stream_->get_value(20000, &out));
  EXPECT_EQ(1, out.AsInt32());
  ASSERT_EQ(0, stream_->get_value(20015, &out));
  EXPECT_FALSE(out.AsBool());

  // 20019 is stored but not readable without a source.
  ASSERT_EQ(0, stream_->set_value(20019, VaeValue(int32_t{5})));
  EXPECT_EQ(-1, stream_->get_value(20019, &out));
  // A readable key that was never set has no value.
  EXPECT_EQ(-1, stream_->get_value(20003, &out));
  ASSERT_EQ(0, stream_->set_value(20003, VaeValue(int32_t{80})));
  ASSERT_EQ(0, stream_->get_value(20003, &out));
  EXPECT_EQ(80, out.AsInt32());
}

TEST_F(AuxStreamTest, TextOptionsAreCopied) {
  char text[] = "first";
  ASSERT_EQ(0, stream_->set_value(40001, VaeValue(text, strlen(text))));
  strcpy(text, "xxxxx");
  VaeValue out;
  ASSERT_EQ(0, stream_->get_value(40001, &out));
  ASSERT_EQ(VaeValue::kText, out.type());
  EXPECT_STREQ("first", out.AsText());
}

TEST_F(AuxStreamTest, FormatAndGain) {
  VexoAudioStreamFormat format;
  format.sample_rate = 22050;
  format.channel_num = 2;
  format.codec_type = 10000;
  EXPECT_EQ(0, stream_->set_stream_format(format));
  EXPECT_EQ(22050, stream_->get_stream_format().sample_rate);
  format.sample_rate = 11025;
  EXPECT_EQ(-2, stream_->set_stream_format(format));
  format.sample_rate = 48000;
  format.codec_type = 10006;
  EXPECT_EQ(-2, stream_->set_stream_format(format));
  EXPECT_TRUE(log_.WaitFor("[va_aux] set_stream_format", -2, "invalid format"));

  EXPECT_EQ(-2, stream_->set_gain(401));
  EXPECT_EQ(0, stream_->set_gain(150));
  EXPECT_EQ(150, stream_->get_gain());

  // With a (push) source: the source takes the gain; a started source
  // refuses a new format, an invalid one is refused before it.
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{2})));
  ASSERT_EQ(0, stream_->start_stream());
  ASSERT_NE(nullptr, stream_->source());
  EXPECT_EQ(150, stream_->source()->get_aux_stream_gain());
  EXPECT_EQ(0, stream_->set_gain(400));
  EXPECT_EQ(400, stream_->get_gain());
  format.sample_rate = 11025;
  format.codec_type = 10000;
  EXPECT_EQ(-2, stream_->set_stream_format(format));
  format.sample_rate = 16000;
  EXPECT_EQ(-3, stream_->set_stream_format(format));
}

TEST_F(AuxStreamTest, PushedPcmReachesTheSource) {
  EXPECT_EQ(10001, stream_->add_input_stream_name_for_mix(nullptr));
  ASSERT_EQ(0, stream_->add_input_stream_name_for_mix("mic"));
  ::VexoAudioStreamBuffer frame;
  std::vector<int16_t> tone = SoxTone(48000, 2, 0.02, 440);
  ASSERT_EQ(1920u, tone.size());
  frame.data = tone.data();
  frame.length = tone.size() * sizeof(int16_t);
  frame.format.sample_rate = 48000;
  frame.format.channel_num = 2;
  EXPECT_EQ(10001, stream_->push_audio_frame(frame));

  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{2})));
  ASSERT_EQ(0, stream_->set_value(20001, VaeValue(true)));
  ASSERT_EQ(0, stream_->start_stream());
  nbr::VaeAuxInterface* source = stream_->source();
  ASSERT_NE(nullptr, source);
  EXPECT_EQ(std::set<std::string>{"mic"}, source->input_stream_names_for_mix());
  EXPECT_TRUE(source->is_publish_enabled());
  EXPECT_EQ(0, stream_->push_audio_frame(frame));
  EXPECT_EQ(1920, source->publish_ring_samples());

  // A name added later reaches the running source; clearing empties both.
  ASSERT_EQ(0, stream_->add_input_stream_name_for_mix("second"));
  EXPECT_EQ(2u, source->input_stream_names_for_mix().size());
  ASSERT_EQ(0, stream_->clear_input_stream_name_for_mix());
  EXPECT_TRUE(source->input_stream_names_for_mix().empty());
  EXPECT_TRUE(stream_->names_for_mix().empty());

  VexoAudioAuxStreamReport report = stream_->get_report_stats();
  EXPECT_STREQ("music", report.name);
  EXPECT_EQ(stream_->get_id(), report.id);
  EXPECT_EQ(nbr::kAuxStatePlaying, report.source_state);
  EXPECT_EQ(2, report.type);
  EXPECT_TRUE(report.publish);

  // Stop keeps the source; pause and resume move its state.
  EXPECT_EQ(0, stream_->pause_stream());
  EXPECT_EQ(nbr::kAuxStatePaused, source->state());
  EXPECT_TRUE(stream_->started());
  EXPECT_EQ(0, stream_->resume_stream());
  EXPECT_EQ(0, stream_->stop_stream());
  EXPECT_FALSE(stream_->started());
  EXPECT_EQ(source, stream_->source());
}

TEST_F(AuxStreamTest, ReportWithoutASource) {
  ASSERT_EQ(0, stream_->set_gain(120));
  ASSERT_EQ(0, stream_->set_value(20002, VaeValue(true)));
  ASSERT_EQ(0, stream_->set_value(20004, VaeValue(int32_t{70})));
  const VexoAudioAuxStreamReport report = stream_->get_report_stats();
  EXPECT_EQ(-1, report.source_state);
  EXPECT_EQ(-1, report.type);
  EXPECT_EQ(120, report.gain);
  EXPECT_TRUE(report.playout);
  EXPECT_EQ(70, report.playout_volume);
  EXPECT_FALSE(report.publish);
  EXPECT_EQ(1.0f, report.time_pitch);
}

TEST_F(AuxStreamTest, PreloadIsForFilesAndIsReused) {
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{2})));
  EXPECT_EQ(-2, stream_->preload_stream());
  EXPECT_TRUE(
      log_.WaitFor("[va_aux] preload_stream", -2, "only support file stream"));

  SoxWav wav(1.0);
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{0})));
  ASSERT_EQ(0, stream_->set_aux_stream_source_path(wav.path().c_str()));
  ASSERT_EQ(0, stream_->preload_stream());
  nbr::VaeAuxInterface* preloaded = stream_->source();
  ASSERT_NE(nullptr, preloaded);
  VaeValue out;
  ASSERT_EQ(0, stream_->get_value(20010, &out));
  EXPECT_TRUE(out.AsBool());
  ASSERT_EQ(0, stream_->start_stream());
  EXPECT_EQ(preloaded, stream_->source());
  EXPECT_TRUE(stream_->started());
  EXPECT_EQ(0, stream_->stop_stream());
}

TEST_F(AuxStreamTest, NewPathTakesEffectWithTheNextSource) {
  SoxWav one(1.0);
  SoxWav three(3.0);
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{0})));
  ASSERT_EQ(0, stream_->set_aux_stream_source_path(one.path().c_str()));
  ASSERT_EQ(0, stream_->start_stream());
  nbr::VaeAuxInterface* first = stream_->source();
  ASSERT_NE(nullptr, first);
  VaeValue duration;
  ASSERT_EQ(0, stream_->get_value(20006, &duration));
  EXPECT_NEAR(1000, duration.AsInt32(), 50);

  ASSERT_EQ(0, stream_->set_aux_stream_source_path(three.path().c_str()));
  ASSERT_EQ(0, stream_->get_value(20006, &duration));
  EXPECT_NEAR(1000, duration.AsInt32(), 50);

  // The source was not preloaded: the next start replaces it.
  ASSERT_EQ(0, stream_->start_stream());
  EXPECT_NE(nullptr, stream_->source());
  ASSERT_EQ(0, stream_->get_value(20006, &duration));
  EXPECT_NEAR(3000, duration.AsInt32(), 50);
}

TEST_F(AuxStreamTest, MissingFileFailsTheStart) {
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{0})));
  ASSERT_EQ(0, stream_->set_aux_stream_source_path("/nonexistent/none.wav"));
  EXPECT_EQ(-3, stream_->start_stream());
  EXPECT_TRUE(log_.WaitFor("[va_aux] start_stream", -3,
                           "start aux stream failed with error code:"));
  EXPECT_FALSE(stream_->started());
}

// Settings, names and reports from other threads while one thread starts,
// stops and replaces the source (run under ThreadSanitizer).
TEST_F(AuxStreamTest, ConcurrentCallsDuringRestarts) {
  ASSERT_EQ(0, stream_->set_value(20000, VaeValue(int32_t{2})));
  std::thread restarter([this] {
    for (int i = 0; i < 50; ++i) {
      stream_->start_stream();
      stream_->stop_stream();
    }
  });
  std::thread setter([this] {
    for (int i = 0; i < 200; ++i) {
      stream_->add_input_stream_name_for_mix("mic");
      stream_->set_value(20001, VaeValue(i % 2 == 0));
      stream_->get_report_stats();
      stream_->clear_input_stream_name_for_mix();
      VaeValue out;
      stream_->get_value(20000, &out);
    }
  });
  restarter.join();
  setter.join();
  EXPECT_FALSE(stream_->started());
}

// What the strategy asks of the devices.
class AuxStrategyDevices : public VaeEngineDeviceManager {
 public:
  explicit AuxStrategyDevices(std::vector<std::string>* calls)
      : calls_(calls) {}
  int32_t initialize() override { return 0; }
  int32_t remove_enable_audio_route_reference() override { return -5; }
  int32_t get_route_device_status() override { return 0; }
  void on_event(int32_t, int32_t, std::unique_ptr<nbr::NBRMessage>) override {}
  int32_t set_mute(int32_t, bool) override { return 0; }
  int32_t set_volume(int32_t, int32_t) override { return 0; }
  int32_t get_audio_route() override { return -1; }
  int32_t shutdown_current_device() override {
    calls_->push_back("shutdown");
    return 0;
  }
  int32_t set_audio_route(int32_t) override { return -5; }
  int32_t stop_device(int32_t) override { return 0; }
  int32_t update_audio_device(const std::string& reason,
                              bool record,
                              bool,
                              bool playout,
                              int32_t) override {
    calls_->push_back(reason + " rec=" + std::to_string(record) +
                      " play=" + std::to_string(playout));
    return 0;
  }

 private:
  std::vector<std::string>* calls_;
};

// A running aux stream mixed into the playout needs the playout device;
// stopping it lets the devices go.
TEST(AuxStreamStrategyTest, PlayoutFollowsTheRunningSource) {
  std::vector<std::string> calls;
  VexoAudioEngineImp::set_device_manager_factory(
      [&calls](bool, VaeAudioContext*, VexoAudioEngineConfigure*) {
        return std::unique_ptr<VaeEngineDeviceManager>(
            new AuxStrategyDevices(&calls));
      });
  VexoAudioEngineImp* engine = VexoAudioEngineImp::create_engine();
  VexoAudioAuxStreamImpl* stream = engine->create_aux_stream("music");
  ASSERT_EQ(0, stream->set_value(20000, VaeValue(int32_t{2})));
  ASSERT_EQ(0, stream->set_value(20002, VaeValue(true)));
  ASSERT_TRUE(engine->sync_worker());
  calls.clear();
  ASSERT_EQ(0, stream->start_stream());
  ASSERT_TRUE(engine->sync_worker());
  EXPECT_EQ(std::vector<std::string>{"stream_update_state rec=0 play=1"},
            calls);
  calls.clear();
  ASSERT_EQ(0, stream->stop_stream());
  ASSERT_TRUE(engine->sync_worker());
  EXPECT_EQ(std::vector<std::string>{"shutdown"}, calls);
  engine->destroy_aux_stream(stream);
  VexoAudioEngineImp::destroy_engine(engine);
  VexoAudioEngineImp::set_device_manager_factory(nullptr);
}

}  // namespace
}  // namespace vexo
