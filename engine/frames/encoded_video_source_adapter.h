// The per-stream adapter for video the application pushes already encoded:
// it checks each pushed frame against its layer (video index 0 to 3) and,
// for key frames, against the frame's own parameter sets, hands valid frames
// to the media engine's encoded-source sink, announces a layer's new size on
// the engine bus, forwards the media engine's encoder events to the
// application's external encoder event handler and counts pushed and
// delivered frames per layer.
//
// Also here: RenderFrameSink, the renderer's small forwarding sink with its
// own frame counts.
#ifndef ENGINE_FRAMES_ENCODED_VIDEO_SOURCE_ADAPTER_H_
#define ENGINE_FRAMES_ENCODED_VIDEO_SOURCE_ADAPTER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "vexortc/vexo_rtc_frame_observer.h"

namespace nbr {
class NBREncodedVideoUnit;
class NBRVideoFrame;
}  // namespace nbr

namespace vexo {

// The application's external video encoder event handler as the engine
// holds it (the frame-data registry implements it).
class ExternalVideoEncoderEventSink {
 public:
  virtual ~ExternalVideoEncoderEventSink() = default;
  virtual void OnExternalVideoEncoderStart(int stream_index) = 0;
  virtual void OnExternalVideoEncoderStop(int stream_index) = 0;
  virtual void OnExternalVideoEncoderRateUpdate(
      int stream_index,
      int video_index,
      vexortc::VideoRateInfo info) = 0;
  virtual void OnExternalVideoEncoderRequestKeyFrame(int stream_index,
                                                     int video_index) = 0;
};

// The media engine's input for pushed encoded frames.
class EncodedSourceSink {
 public:
  virtual ~EncodedSourceSink() = default;
  // True when the media engine took the frame.
  virtual bool PushEncodedFrame(
      int32_t video_index,
      std::unique_ptr<nbr::NBREncodedVideoUnit> unit) = 0;
};

// Frames per second pushed and delivered per layer since the last read.
struct EncodedSourceStatistics {
  std::array<int32_t, 4> pushed_fps{};
  std::array<int32_t, 4> delivered_fps{};
};

// The typed bus value of a flag: its int and the text "0" or "1".
std::shared_ptr<BusParam> MakeEncodedSourceFlagMessageValue(bool value);

class EncodedVideoSourceAdapter {
 public:
  // Monotonic milliseconds (the statistics' clock).
  using Clock = std::function<int64_t()>;

  // Why a pushed frame was refused.
  enum PushError : int32_t {
    kPushErrorCodec = 1,
    kPushErrorState = 2,
    kPushErrorIndex = 3,
    kPushErrorNoFrame = 4,
    kPushErrorNoParameterSet = 5,
    kPushErrorSizeMismatch = 6,
  };
  static constexpr int kMaxLayers = 4;

  EncodedVideoSourceAdapter(const EngineContextRef& engine,
                            int32_t stream_index,
                            Clock clock = Clock());
  virtual ~EncodedVideoSourceAdapter();
  EncodedVideoSourceAdapter(const EncodedVideoSourceAdapter&) = delete;
  EncodedVideoSourceAdapter& operator=(const EncodedVideoSourceAdapter&) =
      delete;

  // The media engine's encoder events, forwarded with the stream index.
  virtual void OnEncoderStart();
  virtual void OnEncoderStop();
  // The rate in bits per second; the handler gets kbit/s.
  virtual void OnEncoderRateUpdate(int32_t video_index,
                                   int32_t frame_rate,
                                   int32_t bitrate_bps);
  virtual void OnEncoderRequestKeyFrame(int32_t video_index);

  // State 2 reads 3, state 3 reads 2, any other 1.
  virtual int32_t GetPublicState();
  virtual void SetSink(std::shared_ptr<EncodedSourceSink> sink);
  // Not owned; null clears.
  virtual void SetEncoderEventHandler(ExternalVideoEncoderEventSink* handler);
  // The video manager's source type code: 2 (every layer pushed) and 3
  // (one pushed, the others encoded from it) accept frames, any other
  // value refuses them.
  virtual void SetState(int32_t state);
  // Restarts the counters.
  virtual void GetStatistics(EncodedSourceStatistics* out);
  // True when a sink took the frame. Refused frames (error codes above)
  // are logged and dropped; so is a frame the sink did not take.
  virtual bool PushVideoStream(int32_t video_index,
                               std::unique_ptr<nbr::NBREncodedVideoUnit> frame);
  // The last refusal's code, 0 after an accepted frame.
  int32_t last_error() const { return last_error_.load(); }

  // What the video input pipeline uses.
  void SetEncodedFrameObserver(void* observer) { observer_ = observer; }
  // The pipeline's source type; it is the adapter's state as well.
  void SetSourceType(int32_t type);
  int32_t source_type() const { return source_type_.load(); }
  // Adds the layers' pushed and delivered rates (restarts the counters)
  // while the source type is an encoded one (above 1); nothing otherwise.
  void AddFigures(std::vector<int32_t>* capture_fps,
                  std::vector<int32_t>* sent_fps);
  int32_t stream_index() const { return stream_index_; }

 private:
  int32_t CheckFrame(int32_t video_index, const nbr::NBREncodedVideoUnit* f);
  void PublishSize(int32_t video_index, int32_t width, int32_t height);
  int64_t Now() const;

  EngineContextRef engine_;
  const int32_t stream_index_;
  const bool is_screen_;
  const Clock clock_;
  std::atomic<int32_t> state_{1};
  std::atomic<int32_t> last_error_{0};
  std::atomic<int32_t> source_type_{0};
  void* observer_ = nullptr;

  std::mutex mutex_;
  std::shared_ptr<EncodedSourceSink> sink_;
  ExternalVideoEncoderEventSink* handler_ = nullptr;
  // The last announced size of each layer, under the mutex.
  std::array<std::array<int32_t, 2>, kMaxLayers> sizes_{};

  // Frames pushed and delivered per layer since the statistics' last read.
  struct SourceFrameCounters {
    std::array<std::atomic<int32_t>, kMaxLayers> pushed{};
    std::array<std::atomic<int32_t>, kMaxLayers> delivered{};
    std::atomic<int64_t> last_read_ms{0};
  };
  SourceFrameCounters counters_;
};

// The media engine's external encoded stream of one adapter, the send
// track's source object for already encoded video: the adapter hands it the
// pushed frames, which go on to the send pipeline's source node; the
// pipeline's start, stop, bitrate and key-frame requests come back to the
// adapter as encoder events. It holds the adapter weakly (the adapter holds
// it as its sink).
class ExternalEncodedStream : public EncodedSourceSink,
                              public nbr::ExternalVideoSource {
 public:
  // A stream for `adapter`, installed as its sink. The send pipelines'
  // mode follows the adapter's state: 3 (one stream pushed) gives mode 2,
  // any other state mode 3 (every layer pushed).
  static std::shared_ptr<ExternalEncodedStream> Attach(
      const std::shared_ptr<EncodedVideoSourceAdapter>& adapter);

  ExternalEncodedStream(std::weak_ptr<EncodedVideoSourceAdapter> adapter,
                        int32_t encoder_mode);

  // EncodedSourceSink: false when no source node is playing or it refused
  // the unit.
  bool PushEncodedFrame(
      int32_t video_index,
      std::unique_ptr<nbr::NBREncodedVideoUnit> unit) override;

  // nbr::ExternalVideoSource.
  void on_start_push() override;
  void on_stop_push() override;
  void on_bitrate_update(uint32_t bitrate_bps, int32_t layer_index) override;
  void on_key_frame_request(uint32_t layer_index) override;

  // The source node's answer to the last push (0 taken, 2007 refused or
  // no node).
  int32_t last_result() const { return last_result_.load(); }

 private:
  const std::weak_ptr<EncodedVideoSourceAdapter> adapter_;
  std::atomic<int32_t> last_result_{0};
};

// The renderer's forwarding sink: counts the frames it receives and those
// its target accepts.
class RenderFrameSink {
 public:
  // The target gets the sink's name with each frame; true when rendered.
  using Target =
      std::function<bool(const std::string& name, const nbr::NBRVideoFrame&)>;
  using Clock = EncodedVideoSourceAdapter::Clock;

  RenderFrameSink(std::string name, Target target, Clock clock = Clock());
  void Deliver(const nbr::NBRVideoFrame& frame);
  // Frames per second received and rendered since the last read; restarts
  // the counters.
  void GetStatistics(int32_t* received_fps, int32_t* rendered_fps);
  const std::string& name() const { return name_; }

 private:
  int64_t Now() const;

  const std::string name_;
  const Target target_;
  const Clock clock_;
  std::atomic<int32_t> received_{0};
  std::atomic<int32_t> rendered_{0};
  std::atomic<int64_t> last_read_ms_{0};
};

}  // namespace vexo

#endif  // ENGINE_FRAMES_ENCODED_VIDEO_SOURCE_ADAPTER_H_
