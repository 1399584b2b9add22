/*
 * NBRMediaEngine: the media engine object, in the form the pull-mode variant
 * needs so far: its global context, event hub and node-factory registry,
 * Init with the codec lists, and the periodic tasks started by
 * start_extra_task. The pipeline manager, tracks and the rest of the engine
 * are not part of this form; tasks that need them report that they are not
 * available.
 *
 * Runs on the worker thread (Init, the codec lists and the tasks).
 */
#ifndef MEDIA_ENGINE_NBR_MEDIA_ENGINE_H_
#define MEDIA_ENGINE_NBR_MEDIA_ENGINE_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/media/vae_audio_types.h"
#include "media_engine/nbr_composite_node.h"

namespace rtc {
class Thread;
}

namespace nbr {

class NBREngineEventHub;
class NBRGlobalContext;

struct NBRMediaEngineOptions {
  bool predefined_codecs = false;
  VaeEngine* audio_engine = nullptr;
  int32_t report_interval_ms = 2000;
};

struct NBRAudioCodecCapability {
  int32_t codec_type = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t alloc_bitrate = 0;
  int32_t aac_aot = -1;
  int32_t aac_trans_type = 5;
  std::map<std::string, std::string> parameters;
};

// Parameter 101 of the audio engine as capability records, in order
// (codec types outside 10000..10005 read as 10006, AAC transport types
// outside 0..4 as 5); MP4A-LATM entries (10004) only when asked.
std::vector<NBRAudioCodecCapability> NBRReadAudioCodecCapabilities(
    VaeEngine* audio_engine,
    bool keep_mp4a_latm);

class NBRMediaEngine {
 public:
  NBRMediaEngine(rtc::Thread* event_thread,
                 rtc::Thread* network_thread,
                 rtc::Thread* worker_thread,
                 const NBRMediaEngineOptions& options);
  virtual ~NBRMediaEngine();

  NBRMediaEngine(const NBRMediaEngine&) = delete;
  NBRMediaEngine& operator=(const NBRMediaEngine&) = delete;

  virtual void Init();
  NBRGlobalContext* global_context() const { return global_context_.get(); }
  const std::vector<NBRAudioCodecCapability>& audio_codecs() const {
    return audio_codecs_;
  }
  const std::vector<uint32_t>& video_codecs() const { return video_codecs_; }
  virtual std::vector<NBRAudioCodecCapability> build_audio_codec_list();
  virtual std::vector<uint32_t> build_video_codec_list();
  virtual void start_extra_task();

  NBREngineEventHub* event_hub() const { return event_hub_.get(); }
  NBRNodeFactoryRegistry* node_factory_registry() {
    return &node_factory_registry_;
  }
  // Names of the periodic tasks run so far, in order.
  const std::vector<std::string>& ran_tasks() const { return ran_tasks_; }

 protected:
  void update_report_task();
  void performance_monitor_task();
  void update_performance_task();
  void print_topology_task();

  const NBRMediaEngineOptions options_;

 private:
  void RunTask(const char* name);

  std::unique_ptr<NBRGlobalContext> global_context_;
  std::unique_ptr<NBREngineEventHub> event_hub_;
  NBRNodeFactoryRegistry node_factory_registry_;
  rtc::Thread* const network_thread_;
  rtc::Thread* const worker_thread_;
  std::vector<NBRAudioCodecCapability> audio_codecs_;
  std::vector<uint32_t> video_codecs_;
  std::vector<std::string> ran_tasks_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NBR_MEDIA_ENGINE_H_
