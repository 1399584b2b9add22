// A recording media engine for the sender, receiver and transceiver tests:
// fake send and receive tracks kept by id behind the engine's real track
// proxies, each call journalled as "<track>.<operation>[:<value>]" together
// with whether it ran on the worker thread the test gave.
#ifndef TESTS_PC_RTP_TEST_ENGINE_H_
#define TESTS_PC_RTP_TEST_ENGINE_H_

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "media_engine/tracks/nbr_video_send_track_proxy.h"

namespace vexo {
namespace rtp_test {

class CallJournal {
 public:
  explicit CallJournal(rtc::Thread* worker) : worker_(worker) {}
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!worker_->IsCurrent())
      off_worker_.push_back(entry);
    entries_.push_back(entry);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(entries_);
    return out;
  }
  std::vector<std::string> off_worker() {
    std::lock_guard<std::mutex> lock(mutex_);
    return off_worker_;
  }

 private:
  rtc::Thread* const worker_;
  std::mutex mutex_;
  std::vector<std::string> entries_;
  std::vector<std::string> off_worker_;
};

// What a fake track answers.
struct FakeTrackAnswers {
  uint32_t ssrc = 0;
  int32_t update_result = 0;
  int32_t get_result = 0;
  bool has_render = false;
  int32_t sink_result = 0;
  int32_t render_result = 0;
  vexo::RtpParameters parameters;
};

class FakeAudioSendTrack : public nbr::NBRAudioSendTrackInterface {
 public:
  FakeAudioSendTrack(CallJournal* journal,
                     FakeTrackAnswers* answers,
                     std::shared_ptr<nbr::NBRTrackConfig> config)
      : nbr::NBRAudioSendTrackInterface("AST" + std::to_string(config->id),
                                        config,
                                        nullptr),
        journal_(journal),
        answers_(answers) {}
  void release_pipelines() override {}
  std::shared_ptr<nbr::NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return true; }
  int32_t set_state(int32_t) override { return 0; }
  int32_t get_parameters(nbr::AudioSendTrackParams& params) override {
    journal_->Add(name() + ".get_parameters");
    params.rtp_parameters = answers_->parameters;
    return answers_->get_result;
  }
  int32_t set_parameters(nbr::AudioSendTrackParams&) override { return 0; }
  int32_t update_rtp_parameters(vexo::RtpParameters parameters) override {
    journal_->Add(name() + ".update_rtp_parameters:" +
                  std::to_string(parameters.encodings.size()));
    return answers_->update_result;
  }
  uint32_t ssrc() override {
    journal_->Add(name() + ".ssrc");
    return answers_->ssrc;
  }
  int32_t set_mute(bool mute) override {
    journal_->Add(name() + ".set_mute:" + std::to_string(mute));
    return 0;
  }
  void set_event_observer(nbr::NBRTrackEventObserver*) override {}

 private:
  CallJournal* const journal_;
  FakeTrackAnswers* const answers_;
};

class FakeVideoSendTrack : public nbr::NBRVideoSendTrackInterface {
 public:
  FakeVideoSendTrack(CallJournal* journal,
                     FakeTrackAnswers* answers,
                     std::shared_ptr<nbr::NBRTrackConfig> config)
      : nbr::NBRVideoSendTrackInterface("VST" + std::to_string(config->id),
                                        config,
                                        nullptr),
        journal_(journal),
        answers_(answers) {}
  void release_pipelines() override {}
  std::shared_ptr<nbr::NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return true; }
  int32_t set_state(int32_t) override { return 0; }
  int32_t get_parameters(nbr::VideoSendTrackParams& params) override {
    journal_->Add(name() + ".get_parameters");
    params.rtp_parameters = answers_->parameters;
    return answers_->get_result;
  }
  int32_t update_rtp_parameters(vexo::RtpParameters parameters) override {
    std::string entry = name() + ".update_rtp_parameters:" +
                        std::to_string(parameters.degradation_preference);
    for (const auto& e : parameters.encodings) {
      entry += "," + (e.degradation_preference
                          ? std::to_string(*e.degradation_preference)
                          : std::string("-"));
    }
    journal_->Add(entry);
    return answers_->update_result;
  }
  uint32_t ssrc() override {
    journal_->Add(name() + ".ssrc");
    return answers_->ssrc;
  }
  int32_t set_mute(bool mute) override {
    journal_->Add(name() + ".set_mute:" + std::to_string(mute));
    return 0;
  }
  void set_publish_event_session_id(uint16_t id) override {
    journal_->Add(name() +
                  ".set_publish_event_session_id:" + std::to_string(id));
  }
  void set_event_observer(nbr::NBRTrackEventObserver*) override {}

 private:
  CallJournal* const journal_;
  FakeTrackAnswers* const answers_;
};

class FakeAudioReceiveTrack : public nbr::NBRAudioReceiveTrackInterface {
 public:
  FakeAudioReceiveTrack(CallJournal* journal,
                        FakeTrackAnswers* answers,
                        std::shared_ptr<nbr::NBRTrackConfig> config)
      : nbr::NBRAudioReceiveTrackInterface("ART" + std::to_string(config->id),
                                           config,
                                           nullptr),
        journal_(journal),
        answers_(answers) {}
  void release_pipelines() override {}
  std::shared_ptr<nbr::NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return true; }
  int32_t set_state(int32_t) override { return 0; }
  bool set_output_volume(double volume) override {
    journal_->Add(name() + ".set_output_volume:" + Format(volume));
    return true;
  }
  bool set_output_direction(nbr::NBRAudioOutputDirection d) override {
    journal_->Add(name() + ".set_output_direction:" + Format(d.x) + "," +
                  Format(d.y) + "," + Format(d.z) + "," + Format(d.w));
    return true;
  }
  int32_t get_parameters(nbr::AudioReceiveTrackParams& params) override {
    journal_->Add(name() + ".get_parameters");
    params.rtp_parameters = answers_->parameters;
    return 0;
  }
  void set_jitter_buffer_minimum_delay(uint16_t delay_ms) override {
    journal_->Add(name() + ".set_jitter_buffer_minimum_delay:" +
                  std::to_string(delay_ms));
  }
  void set_subscribe_event_session_id(uint16_t id) override {
    journal_->Add(name() +
                  ".set_subscribe_event_session_id:" + std::to_string(id));
  }
  void set_event_observer(nbr::NBRTrackEventObserver*) override {}
  int32_t rescale_stream_volume(double volume_percent,
                                int32_t fade_interval) override {
    journal_->Add(name() + ".rescale_stream_volume:" + Format(volume_percent) +
                  "," + std::to_string(fade_interval));
    return 0;
  }
  int32_t set_mute(bool) override { return 0; }

  static std::string Format(double v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", v);
    return text;
  }

 private:
  CallJournal* const journal_;
  FakeTrackAnswers* const answers_;
};

class FakeVideoReceiveTrack : public nbr::NBRVideoReceiveTrackInterface {
 public:
  FakeVideoReceiveTrack(CallJournal* journal,
                        FakeTrackAnswers* answers,
                        std::shared_ptr<nbr::NBRTrackConfig> config)
      : nbr::NBRVideoReceiveTrackInterface("VRT" + std::to_string(config->id),
                                           config,
                                           nullptr),
        journal_(journal),
        answers_(answers) {}
  void release_pipelines() override {}
  std::shared_ptr<nbr::NBRPipeline> get_pipeline(int32_t) override {
    return nullptr;
  }
  bool link_pipelines() override { return true; }
  int32_t set_state(int32_t) override { return 0; }
  int32_t get_parameters(nbr::VideoReceiveTrackParams& params) override {
    params.rtp_parameters = answers_->parameters;
    auto* config = static_cast<nbr::NBRVideoReceiveTrackConfig*>(get_config());
    params.event_relay = config->event_relay;
    return 0;
  }
  int32_t set_parameters(nbr::VideoReceiveTrackParams&) override { return 0; }
  int32_t update_parameters(vexo::RtpParameters) override { return 0; }
  void set_subscribe_event_session_id(uint16_t id) override {
    journal_->Add(name() +
                  ".set_subscribe_event_session_id:" + std::to_string(id));
  }
  void update_subscribe_params(nbr::NBRVideoSubscribeParams p) override {
    journal_->Add(name() +
                  ".update_subscribe_params:" + std::to_string(p.max_width));
  }
  void set_jitter_buffer_minimum_delay(uint16_t delay_ms) override {
    journal_->Add(name() + ".set_jitter_buffer_minimum_delay:" +
                  std::to_string(delay_ms));
  }
  void set_event_observer(nbr::NBRTrackEventObserver*) override {}
  int32_t set_video_sink(vexo::VideoSinkInterface* sink) override {
    journal_->Add(name() + ".set_video_sink:" + (sink ? "sink" : "null"));
    return answers_->sink_result;
  }
  int32_t set_video_render(std::shared_ptr<nbr::NBRVideoRender> r) override {
    journal_->Add(name() + ".set_video_render:" + (r ? "render" : "null"));
    return answers_->render_result;
  }
  bool has_video_render() override { return answers_->has_render; }
  int32_t set_video_encoded_sink(
      std::shared_ptr<nbr::NBREncodedFrameSink> s) override {
    journal_->Add(name() + ".set_video_encoded_sink:" + (s ? "sink" : "null"));
    return 0;
  }
  int32_t set_video_decoder_controller(
      std::shared_ptr<nbr::NBRVideoDecoderController>) override {
    journal_->Add(name() + ".set_video_decoder_controller");
    return 0;
  }
  int32_t set_mute(bool) override { return 0; }
  int32_t set_stream_direction(int32_t) override { return 0; }
  int32_t set_avsync_stream_id(std::string) override { return 0; }

 private:
  CallJournal* const journal_;
  FakeTrackAnswers* const answers_;
};

// The engine: Add*Track makes a fake track of that id; lookups of other ids
// answer null. Lookups themselves are journalled as "lookup@off-worker"
// when made off the worker thread.
class RecordingMediaEngine : public nbr::NBRMediaEngine {
 public:
  explicit RecordingMediaEngine(rtc::Thread* worker)
      : nbr::NBRMediaEngine(nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            nullptr,
                            nbr::NBRMediaEngineOptions()),
        worker_(worker),
        journal(worker) {}

  // `params_flag` is the track configuration's flag (false: the sender and
  // receiver push their cached settings at binding).
  void AddFakeAudioSend(uint32_t id, bool params_flag = false) {
    auto config = nbr::create_track_config(nbr::kNBRAudioSendTrack, id);
    config->params_flag = params_flag;
    audio_send_[id] = std::make_shared<nbr::NBRAudioSendTrackProxyWithInternal>(
        worker_,
        std::make_unique<FakeAudioSendTrack>(&journal, &answers[id], config));
  }
  void AddFakeVideoSend(uint32_t id, bool params_flag = false) {
    auto config = nbr::create_track_config(nbr::kNBRVideoSendTrack, id);
    config->params_flag = params_flag;
    video_send_[id] = std::make_shared<nbr::NBRVideoSendTrackProxyWithInternal>(
        worker_,
        std::make_unique<FakeVideoSendTrack>(&journal, &answers[id], config));
  }
  void AddFakeAudioReceive(uint32_t id, bool params_flag = false) {
    auto config = nbr::create_track_config(nbr::kNBRAudioReceiveTrack, id);
    config->params_flag = params_flag;
    audio_receive_configs_[id] =
        std::static_pointer_cast<nbr::NBRAudioReceiveTrackConfig>(config);
    audio_receive_[id] =
        std::make_shared<nbr::NBRAudioReceiveTrackProxyWithInternal>(
            worker_, std::make_unique<FakeAudioReceiveTrack>(
                         &journal, &answers[id], config));
  }
  void AddFakeVideoReceive(uint32_t id, bool params_flag = false) {
    auto config = nbr::create_track_config(nbr::kNBRVideoReceiveTrack, id);
    config->params_flag = params_flag;
    video_receive_configs_[id] =
        std::static_pointer_cast<nbr::NBRVideoReceiveTrackConfig>(config);
    video_receive_[id] =
        std::make_shared<nbr::NBRVideoReceiveTrackProxyWithInternal>(
            worker_, std::make_unique<FakeVideoReceiveTrack>(
                         &journal, &answers[id], config));
  }
  void RemoveFake(uint32_t id) {
    audio_send_.erase(id);
    video_send_.erase(id);
    audio_receive_.erase(id);
    video_receive_.erase(id);
  }
  nbr::NBRReceiveTrackEventRelay* audio_receive_relay(uint32_t id) {
    return audio_receive_configs_[id]->event_relay;
  }
  nbr::NBRReceiveTrackEventRelay* video_receive_relay(uint32_t id) {
    return video_receive_configs_[id]->event_relay;
  }

  nbr::NBRAudioSendTrackProxyWithInternal* GetAudioSendTrack(
      uint32_t id) override {
    Check("GetAudioSendTrack");
    auto it = audio_send_.find(id);
    return it == audio_send_.end() ? nullptr : it->second.get();
  }
  nbr::NBRVideoSendTrackProxyWithInternal* GetVideoSendTrack(
      uint32_t id) override {
    Check("GetVideoSendTrack");
    auto it = video_send_.find(id);
    return it == video_send_.end() ? nullptr : it->second.get();
  }
  nbr::NBRAudioReceiveTrackProxyWithInternal* GetAudioReceiveTrack(
      uint32_t id) override {
    Check("GetAudioReceiveTrack");
    auto it = audio_receive_.find(id);
    return it == audio_receive_.end() ? nullptr : it->second.get();
  }
  nbr::NBRVideoReceiveTrackProxyWithInternal* GetVideoReceiveTrack(
      uint32_t id) override {
    Check("GetVideoReceiveTrack");
    auto it = video_receive_.find(id);
    return it == video_receive_.end() ? nullptr : it->second.get();
  }

  std::map<uint32_t, FakeTrackAnswers> answers;

 private:
  void Check(const char* what) {
    if (!worker_->IsCurrent())
      journal.Add(std::string(what) + "@off-worker");
  }

  rtc::Thread* const worker_;

 public:
  CallJournal journal;

 private:
  std::map<uint32_t, std::shared_ptr<nbr::NBRAudioSendTrackProxyWithInternal>>
      audio_send_;
  std::map<uint32_t, std::shared_ptr<nbr::NBRVideoSendTrackProxyWithInternal>>
      video_send_;
  std::map<uint32_t,
           std::shared_ptr<nbr::NBRAudioReceiveTrackProxyWithInternal>>
      audio_receive_;
  std::map<uint32_t,
           std::shared_ptr<nbr::NBRVideoReceiveTrackProxyWithInternal>>
      video_receive_;
  std::map<uint32_t, std::shared_ptr<nbr::NBRAudioReceiveTrackConfig>>
      audio_receive_configs_;
  std::map<uint32_t, std::shared_ptr<nbr::NBRVideoReceiveTrackConfig>>
      video_receive_configs_;
};

}  // namespace rtp_test
}  // namespace vexo

#endif  // TESTS_PC_RTP_TEST_ENGINE_H_
