#include "features/transcoding/mixing_sinks.h"

#include <cstring>
#include <vector>

#include "base/engine/engine_log.h"

namespace vexo {
namespace mixing_sinks {

// The sinks log as part of the local control messager.
constexpr char kSourceFile[] = "local_control_message.cc";
constexpr char kTag[] = "Transcode";
constexpr int32_t kMixingError = 1091;
constexpr int32_t kFirstAudioFrameEvent = 11;
constexpr int32_t kFirstVideoFrameEvent = 12;

// An audio frame owning a copy of one mixed buffer, lent to the observer
// for one call.
class MixedAudioFrame : public vexortc::IAudioFrame {
 public:
  MixedAudioFrame(const uint8_t* data,
                  size_t size,
                  int sample_rate,
                  int channels)
      : samples_(data, data + size),
        sample_rate_(sample_rate),
        channels_(channels) {}

  int64_t timestampUs() const override { return 0; }
  int sampleRate() const override { return sample_rate_; }
  int channel() const override { return channels_; }
  uint8_t* data() const override {
    return samples_.empty() ? nullptr : samples_.data();
  }
  int dataSize() const override { return static_cast<int>(samples_.size()); }
  int frameType() const override { return 0; }
  // The sink frees the frame after the call; lent frames are not released
  // by the observer.
  void release() override {}
  bool isMuted() const override { return samples_.empty(); }

 private:
  mutable std::vector<uint8_t> samples_;
  int sample_rate_;
  int channels_;
};

int MixedSampleRate(int32_t rate) {
  switch (rate) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
    case -1:
      return rate;
    default:
      return 48000;
  }
}

int MixedChannels(int32_t channels) {
  return channels == -1 || channels == 1 ? channels : 2;
}

std::string FirstFrameText(int32_t status, const char* what) {
  return std::string("[") + ControlMessagerStatusName(status) + "] [" + what +
         "]";
}

}  // namespace mixing_sinks

#define MIXING_SINK_LOG(severity, function)                             \
  EngineLogMessage(severity,                                            \
                   SourceLocation(mixing_sinks::kSourceFile, __LINE__), \
                   function, mixing_sinks::kTag)

const char* ControlMessagerStatusName(int32_t status) {
  static const char* const kNames[] = {"kControlMessagerStatusInited",
                                       "kControlMessagerStatusIdle",
                                       "kControlMessagerStatusExecute"};
  return status >= 0 && status < 3 ? kNames[status] : "";
}

void DeliverMixingDataFrames(vexortc::ITranscoderObserver* observer,
                             const char* task_id,
                             const uint8_t* data,
                             int32_t size,
                             int64_t timestamp_us) {
  if (!observer || !data || size < 3)
    return;
  int64_t pos = 0;
  while (pos + 2 <= size) {
    const uint32_t n = static_cast<uint32_t>(data[pos]) |
                       (static_cast<uint32_t>(data[pos + 1]) << 8);
    // Every chunk lies within the extended data; one that does not ends the
    // walk rather than being read past the end.
    if (pos + 2 + n > size)
      return;
    vexortc::IDataFrame frame;
    frame.frame_type = 0;
    frame.data = data + pos + 2;
    frame.size = n;
    frame.timestamp_us = timestamp_us;
    observer->onStreamMixingDataFrame(task_id, &frame);
    pos += 2 + n;
    // Go on while the next length field ends inside the data, so a last
    // empty chunk that ends exactly at the end is not delivered.
    if (pos + 2 >= size)
      return;
  }
}

MixingAudioSink::MixingAudioSink(const EngineContextRef& engine)
    : engine_(engine) {}

MixingAudioSink::~MixingAudioSink() = default;

void MixingAudioSink::SetUp(MixingSinkHost* messager) {
  std::lock_guard<std::mutex> lock(lock_);
  MIXING_SINK_LOG(kEngineLogInfo, "SetUp") << "Audio sink for mixing setup";
  messager_ = messager;
  first_frame_ = false;
}

void MixingAudioSink::ShutDown() {
  std::lock_guard<std::mutex> lock(lock_);
  MIXING_SINK_LOG(kEngineLogInfo, "ShutDown")
      << "Audio sink for mixing shutdown";
  messager_ = nullptr;
  first_frame_ = false;
}

int32_t MixingAudioSink::on_push_audio_buffer(VexoAudioInputStream* stream,
                                              const VaeAudioBuffer& buffer) {
  (void)stream;
  std::lock_guard<std::mutex> lock(lock_);
  if (!messager_) {
    MIXING_SINK_LOG(kEngineLogError, "on_push_audio_buffer")
        << "Audio sink for mixing push audio buffer error, localControl "
           "messager is null";
    return mixing_sinks::kMixingError;
  }
  const MixingSinkSnapshot snapshot = messager_->SinkSnapshot();
  if (snapshot.status == kControlMessagerStatusInited) {
    MIXING_SINK_LOG(kEngineLogError, "on_push_audio_buffer")
        << "Audio sink for mixing push audio buffer error, localControl "
           "messager's status error";
    return mixing_sinks::kMixingError;
  }
  if (!first_frame_) {
    first_frame_ = true;
    MIXING_SINK_LOG(kEngineLogInfo, "on_push_audio_buffer")
        << "Audio sink for mixing will mix first audio frame";
    messager_->SendStreamMixingEvent(
        mixing_sinks::kFirstAudioFrameEvent,
        mixing_sinks::FirstFrameText(snapshot.status,
                                     "kStreamMixingFirstAudioFrameByClientMix"),
        0);
  }
  if (!snapshot.observer) {
    MIXING_SINK_LOG(kEngineLogError, "on_push_audio_buffer")
        << "Audio sink for mixing push audio buffer error, localControl "
           "messager's observer is null";
    return 0;
  }
  mixing_sinks::MixedAudioFrame frame(
      buffer.payload, buffer.payload ? buffer.length : 0,
      mixing_sinks::MixedSampleRate(buffer.format.sample_rate),
      mixing_sinks::MixedChannels(buffer.format.channel_num));
  snapshot.observer->onStreamMixingAudioFrame(snapshot.task_id.c_str(), &frame);
  return 0;
}

MixingVideoSink::MixingVideoSink(const EngineContextRef& engine)
    : engine_(engine) {}

MixingVideoSink::~MixingVideoSink() = default;

void MixingVideoSink::SetUp(MixingSinkHost* messager) {
  std::lock_guard<std::mutex> lock(lock_);
  MIXING_SINK_LOG(kEngineLogInfo, "SetUp") << "Video sink for mixing setup";
  messager_ = messager;
  first_frame_ = false;
}

void MixingVideoSink::ShutDown() {
  std::lock_guard<std::mutex> lock(lock_);
  MIXING_SINK_LOG(kEngineLogInfo, "ShutDown")
      << "Video sink for mixing shutdown";
  messager_ = nullptr;
  first_frame_ = false;
}

bool MixingVideoSink::onFrame(vexortc::IVideoFrame* frame) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!frame || !messager_) {
    MIXING_SINK_LOG(kEngineLogError, "onFrame")
        << "Video sink for mixing on frame error, localControl messager is "
           "null or video frame is null";
    return false;
  }
  const MixingSinkSnapshot snapshot = messager_->SinkSnapshot();
  if (snapshot.status == kControlMessagerStatusInited) {
    MIXING_SINK_LOG(kEngineLogError, "onFrame")
        << "Video sink for mixing on frame error, localControl messager's "
           "status error";
    return false;
  }
  if (!first_frame_) {
    first_frame_ = true;
    MIXING_SINK_LOG(kEngineLogInfo, "onFrame")
        << "Video sink for mixing will mix first Video frame";
    messager_->SendStreamMixingEvent(
        mixing_sinks::kFirstVideoFrameEvent,
        mixing_sinks::FirstFrameText(snapshot.status,
                                     "kStreamMixingFirstVideoFrameByClientMix"),
        0);
  }
  if (!snapshot.observer) {
    MIXING_SINK_LOG(kEngineLogError, "onFrame")
        << "Video sink for mixing on frame error, localControl messager's "
           "observer is null";
    return false;
  }
  int extra_size = 0;
  const uint8_t* extra = frame->extraData(&extra_size);
  DeliverMixingDataFrames(snapshot.observer, snapshot.task_id.c_str(), extra,
                          extra_size, frame->timestampMs() * 1000);
  snapshot.observer->onStreamMixingVideoFrame(snapshot.task_id.c_str(), frame);
  return true;
}

}  // namespace vexo
