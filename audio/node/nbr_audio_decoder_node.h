/*
 * NBRNetAudioDecoderNode ("AudioDecoderNode" in its log lines): the node of
 * type "audio_decode" in every audio receive pipeline. It works by pull:
 * each pull from downstream (an NBRAudioJitterBufferPullRequest carrying
 * the wanted rate and channels) makes it pull the audio jitter buffer once
 * with its own decoder state in the same record; the jitter buffer answers
 * with a playout operation and, for a normal decode, the next packet. The
 * node decodes through the decoder bank, time-stretches on request, collects
 * the audio in its sync buffer and hands out one 10 ms frame in the wanted
 * format, with mute, a volume ramp, level metering, stall and end-to-end
 * delay statistics and the first-decoded message (2002).
 *
 * Pulls (downstream thread) and state changes (control thread) take the
 * node mutex. The decode configuration entry is written by the engine's
 * thread and read here without a lock.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_DECODER_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_DECODER_NODE_H_

#include <stdint.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/codec/nbr_audio_codec.h"
#include "audio/codec/nbr_audio_decoder_bank.h"
#include "audio/codec/nbr_audio_sync_buffer.h"
#include "audio/codec/nbr_audio_time_stretcher.h"
#include "audio/node/audio_frame_observer.h"
#include "audio/node/audio_stall_tracker.h"
#include "audio/node/nbr_audio_node_context.h"
#include "base/media/nbr_clock.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "voice/base/audio_level_meter.h"
#include "voice/signal/multi_channel_resampler.h"
#include "voice/signal/nbr_audio_volume_controller.h"

namespace nbr {

// The storage behind a DecodedAudio, shared between the pipeline builder and
// the node.
class SharedDecodedAudio {
 public:
  SharedDecodedAudio(int32_t sample_rate, int32_t channels, int32_t capacity);

  DecodedAudio* audio() { return &audio_; }
  // Grows the room to `capacity` samples, keeping the content.
  void Grow(int32_t capacity);

 private:
  std::vector<int16_t> storage_;
  DecodedAudio audio_;
};

class NBRNetAudioDecoderNode : public NBRNode {
 public:
  enum : int32_t {
    kMsgFirstFrameDecoded = 2002,
    kFieldRouteTag = 10,
    kFieldRouteSubtag = 11,
    kObserverKind = 14,
    kMaxRecentPackets = 50,
    kStretchRoomSamples = 1920,
    kMaxBufferSamples = 34560,
  };
  static constexpr uint32_t kSenderTimeKey = 1634037347;

  // `clock` (steady, for the stall tracker) and `ntp_clock` (for the
  // end-to-end delay) default to the system clocks.
  explicit NBRNetAudioDecoderNode(uint32_t pipeline_id,
                                  NBRNodeFactory* factory = nullptr,
                                  NbrClock* clock = nullptr,
                                  NbrClock* ntp_clock = nullptr);
  ~NBRNetAudioDecoderNode() override;

  void set_frame_observer(AudioFrameObserver* observer);
  void set_decoded_buffer(std::shared_ptr<SharedDecodedAudio> buffer);
  void set_output_buffer(std::shared_ptr<SharedDecodedAudio> buffer);

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  uint32_t pipeline_id() const { return pipeline_id_; }
  const NBRAudioDecoderBank* bank() const { return bank_.get(); }
  const NBRAudioSyncBuffer* sync_buffer() const { return sync_buffer_.get(); }
  const AudioStallTracker* stall_tracker() const {
    return stall_tracker_.get();
  }
  int32_t decode_error_count() const { return decode_error_count_; }
  int32_t missing_first_packet_count() const {
    return missing_first_packet_count_;
  }
  size_t recent_packet_count() const { return recent_packets_.size(); }
  double current_gain() const { return current_gain_; }

 private:
  bool Prepare();
  void UpdateStatistics();
  void ApplyVolume(NBRAudioFrame* frame);

  const uint32_t pipeline_id_;
  NbrSteadyClock steady_clock_;
  NbrNtpClock system_ntp_clock_;
  NbrClock* clock_;
  NbrClock* ntp_clock_;
  AudioPipelineContext* context_ = nullptr;
  vexo::OutputStreamDecodeConfig* decode_config_ = nullptr;
  vexo::OutputStreamDecodeStats* decode_stats_ = nullptr;
  std::unique_ptr<AudioStallTracker> stall_tracker_;
  int32_t frame_ms_ = 10;
  bool time_stretch_enabled_ = false;
  int32_t last_operation_ = 0;
  std::unique_ptr<NBRAudioTimeStretcher> stretcher_;
  std::unique_ptr<NBRAudioDecoderBank> bank_;
  std::shared_ptr<SharedDecodedAudio> decoded_;
  std::shared_ptr<SharedDecodedAudio> stretched_;
  std::unique_ptr<NBRAudioSyncBuffer> sync_buffer_;
  std::unique_ptr<AudioLevelMeter> level_meter_;
  MultiChannelResampler resampler_;
  AudioFrameObserver* observer_ = nullptr;
  bool first_packet_pending_ = true;
  std::mutex mutex_;
  std::unique_ptr<NBRAudioVolumeController> volume_;
  int32_t missing_first_packet_count_ = 0;
  int32_t decode_error_count_ = 0;
  int32_t e2e_sample_count_ = 0;
  bool silent_ = false;
  int32_t silent_frame_count_ = 0;
  int32_t largest_decoded_length_ = 0;
  double previous_energy_ = 0.0;
  double previous_duration_ = 0.0;
  uint16_t route_tag_ = 0;
  uint16_t route_subtag_ = 0;
  bool first_decoded_reported_ = false;
  double target_gain_ = 1.0;
  double current_gain_ = 1.0;
  double gain_step_ = 0.0;
  int32_t steps_done_ = 0;
  bool dec_enable_ = false;
  std::deque<RecentPacketInfo> recent_packets_;
};

// The factory registered under "audio_decode": it creates a node only when
// given the pipeline id (a uint32_t*).
class NBRAudioDecoderNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_decode";

  std::unique_ptr<NBRNode> create(void* argument) override;

  // One entry per decodable format, in the engine's format layout.
  static std::vector<AudioEncoderFormat> SupportedDecoderFormats();
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_DECODER_NODE_H_
