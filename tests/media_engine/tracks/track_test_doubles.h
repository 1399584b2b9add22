// Doubles for the track tests: pipelines that record what the tracks ask of
// them into one shared journal, and a media engine made the way the tests
// need it.
#ifndef TESTS_MEDIA_ENGINE_TRACKS_TRACK_TEST_DOUBLES_H_
#define TESTS_MEDIA_ENGINE_TRACKS_TRACK_TEST_DOUBLES_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/tracks/nbr_tracks.h"

namespace nbr {
namespace track_test {

class Journal {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(entries_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A track pipeline: records "<name>.state:<n>", "<name>.link:<other>" and
// "<name>.unlink:<other>" and answers with the results the test sets.
class RecordingPipeline : public NBRPipeline {
 public:
  RecordingPipeline(Journal* journal,
                    const std::string& name,
                    int32_t type,
                    uint32_t id)
      : NBRPipeline(nullptr, nullptr, name, nullptr, nullptr),
        journal_(journal) {
    NBRPipelineDescription description;
    description.pipeline_id = static_cast<int32_t>(id);
    description.pipeline_type = type;
    set_description(description);
  }
  int32_t set_state(int32_t state) override {
    journal_->Add(name() + ".state:" + std::to_string(state));
    return state_result;
  }
  bool link(NBRPipeline* other) override {
    journal_->Add(name() + ".link:" + other->name());
    return link_result;
  }
  void unlink(NBRPipeline* other) override {
    journal_->Add(name() + ".unlink:" + other->name());
  }

  int32_t state_result = 0;
  bool link_result = true;

 private:
  Journal* const journal_;
};

// The shared network pipeline: records its per-track entry
// ("net.entry:<id>:<state>") and send-side refresh ("net.refresh").
class RecordingNetPipeline : public NBRNetTransportPipeline {
 public:
  explicit RecordingNetPipeline(Journal* journal)
      : NBRNetTransportPipeline(nullptr,
                                nullptr,
                                "net",
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr),
        journal_(journal) {}
  int32_t set_receive_active(uint32_t id, int32_t state) override {
    journal_->Add("net.entry:" + std::to_string(id) + ":" +
                  std::to_string(state));
    return 0;
  }
  void update_send_side_params() override { journal_->Add("net.refresh"); }
  bool link(NBRPipeline* other) override {
    journal_->Add("net.link:" + other->name());
    return link_result;
  }
  void unlink(NBRPipeline* other) override {
    journal_->Add("net.unlink:" + other->name());
  }

  bool link_result = true;

 private:
  Journal* const journal_;
};

// A media engine without threads or Init: the tracks read its global
// context.
class TrackTestEngine : public NBRMediaEngine {
 public:
  TrackTestEngine()
      : NBRMediaEngine(nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       NBRMediaEngineOptions()) {}
};

inline std::unique_ptr<TrackTestEngine> MakeTestEngine() {
  return std::make_unique<TrackTestEngine>();
}

}  // namespace track_test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_TRACKS_TRACK_TEST_DOUBLES_H_
