#include "node/test/hooks/test_hooks.h"

#include "node/test/hooks/room_hooks.h"

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "node/addon/vexo_darevuro.h"
#include "node/addon/vexo_darevuro_sink.h"

namespace {

std::atomic<int> g_test_live_frames{0};

// A synthetic I420 frame: Y(r, c) = r + 2c + k, U(r, c) = 3r + c + 50 + k,
// V(r, c) = r + 3c + 150 + k (all mod 256) for frame number k; `pad` octets
// of 0xAB end every row.
class TestVideoFrame : public vexortc::IVideoFrame {
 public:
  TestVideoFrame(int width, int height, int k, int pad)
      : width_(width), height_(height), k_(k) {
    int chroma_width = (width + 1) / 2;
    int chroma_height = (height + 1) / 2;
    stride_[0] = width + pad;
    stride_[1] = chroma_width + pad;
    stride_[2] = chroma_width + pad;
    int rows[3] = {height, chroma_height, chroma_height};
    int cols[3] = {width, chroma_width, chroma_width};
    for (int p = 0; p < 3; ++p) {
      planes_[p].assign(static_cast<size_t>(stride_[p]) * rows[p], 0xAB);
      for (int r = 0; r < rows[p]; ++r) {
        for (int c = 0; c < cols[p]; ++c) {
          int value = p == 0   ? r + 2 * c
                      : p == 1 ? 3 * r + c + 50
                               : r + 3 * c + 150;
          planes_[p][static_cast<size_t>(r) * stride_[p] + c] =
              static_cast<uint8_t>(value + k);
        }
      }
    }
    ++g_test_live_frames;
  }
  TestVideoFrame(const TestVideoFrame& other)
      : vexortc::IVideoFrame(),
        width_(other.width_),
        height_(other.height_),
        k_(other.k_) {
    for (int p = 0; p < 3; ++p) {
      stride_[p] = other.stride_[p];
      planes_[p] = other.planes_[p];
    }
    ++g_test_live_frames;
  }

  int frameType() const override { return 0; }
  int pixelFormat() const override { return 1; }
  bool isBlackFrame() const override { return false; }
  int64_t timestampMs() const override { return k_; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int rotation() const override { return 90; }
  bool pendingFlag() const override { return false; }
  int videoRange() const override { return 0; }
  int planeCount() const override { return 3; }
  uint8_t* planeData(int plane) const override {
    if (plane < 0 || plane > 2)
      return nullptr;
    return const_cast<uint8_t*>(planes_[plane].data());
  }
  int planeStride(int plane) const override {
    return plane >= 0 && plane <= 2 ? stride_[plane] : 0;
  }
  uint8_t* extraData(int* size) const override {
    if (size != nullptr)
      *size = 0;
    return nullptr;
  }
  uint8_t* supplementaryData(int* size) const override {
    return extraData(size);
  }
  void* pixelBuffer() const override { return nullptr; }
  void* textureContext() const override { return nullptr; }
  void textureMatrix(float matrix[16]) const override { (void)matrix; }
  int textureId() const override { return 0; }
  vexortc::IVideoFrame* copy() const override {
    return new TestVideoFrame(*this);
  }
  void release() override { delete this; }
  void toI420() override {}
  int frameTag() const override { return 3; }

 private:
  ~TestVideoFrame() override { --g_test_live_frames; }

  const int width_;
  const int height_;
  const int k_;
  int stride_[3];
  std::vector<uint8_t> planes_[3];
};

// A synthetic audio block of 16-bit samples: octet i of block k is i + k.
class TestAudioFrame : public vexortc::IAudioFrame {
 public:
  TestAudioFrame(int rate, int channels, int samples, int k, bool muted)
      : rate_(rate), channels_(channels), k_(k), muted_(muted) {
    size_t size = samples > 0 && channels > 0
                      ? static_cast<size_t>(samples) * channels * 2
                      : 0;
    data_.resize(size);
    for (size_t i = 0; i < size; ++i)
      data_[i] = static_cast<uint8_t>(i + k);
  }
  ~TestAudioFrame() override = default;

  int64_t timestampUs() const override { return k_ * 10000 + 1000; }
  int sampleRate() const override { return rate_; }
  int channel() const override { return channels_; }
  uint8_t* data() const override {
    return data_.empty() ? nullptr : const_cast<uint8_t*>(data_.data());
  }
  int dataSize() const override { return static_cast<int>(data_.size()); }
  int frameType() const override { return 0; }
  void release() override {}
  bool isMuted() const override { return muted_; }
  // What the engine does with its buffer after the call.
  void Overwrite() {
    for (auto& octet : data_)
      octet = 0xEE;
  }

 private:
  const int rate_;
  const int channels_;
  const int k_;
  const bool muted_;
  std::vector<uint8_t> data_;
};

// One argument of a handler call, read on the JavaScript thread.
struct Arg {
  bool is_null = false;
  bool flag = false;
  int32_t i32 = 0;
  double number = 0;
  uint64_t u64 = 0;
  std::string text;
  std::map<std::string, Arg> fields;

  const char* Text() const { return is_null ? nullptr : text.c_str(); }
  const Arg& Field(const char* key) const {
    static const Arg kMissing;
    auto found = fields.find(key);
    return found != fields.end() ? found->second : kMissing;
  }
};

Arg ReadArg(Napi::Value value) {
  Arg arg;
  if (value.IsNull() || value.IsUndefined()) {
    arg.is_null = true;
  } else if (value.IsBoolean()) {
    arg.flag = value.As<Napi::Boolean>().Value();
  } else if (value.IsNumber()) {
    Napi::Number number = value.As<Napi::Number>();
    arg.i32 = number.Int32Value();
    arg.number = number.DoubleValue();
    arg.u64 = static_cast<uint64_t>(number.Int64Value());
  } else if (value.IsBigInt()) {
    bool lossless = false;
    arg.u64 = value.As<Napi::BigInt>().Uint64Value(&lossless);
  } else if (value.IsString()) {
    arg.text = value.As<Napi::String>().Utf8Value();
  } else if (value.IsObject()) {
    Napi::Object object = value.As<Napi::Object>();
    Napi::Array keys = object.GetPropertyNames();
    for (uint32_t i = 0; i < keys.Length(); ++i) {
      std::string key = keys.Get(i).As<Napi::String>().Utf8Value();
      arg.fields[key] = ReadArg(object.Get(key));
    }
  }
  return arg;
}

struct Step {
  enum Kind { kCall, kVideo, kSink, kAudio } kind = kCall;
  std::string name;
  std::vector<Arg> args;
  int width = 0, height = 0, count = 1, pad = 0, interval_us = 0;
  Arg room, user;
  VexoDAREvuroSink* sink = nullptr;
  int rate = 48000, channels = 1, samples = 480;
  bool muted = false;
};

// Octets given as hex text ("41004a"); null for a null argument.
std::string HexOctets(const Arg& arg) {
  std::string octets;
  for (size_t i = 0; i + 1 < arg.text.size(); i += 2)
    octets.push_back(
        static_cast<char>(std::stoi(arg.text.substr(i, 2), nullptr, 16)));
  return octets;
}

// The events of messaging outside rooms, local recording and speech
// recognition. Message ids are BigInts (their 64 bits as a signed value);
// binary messages and acknowledgements hex texts.
template <typename At>
void RunMessagingCall(VexoDAREvuro* video, const std::string& name, At at) {
  if (name == "onLoginResult") {
    video->onLoginResult(at(0).Text(), at(1).i32, at(2).i32);
  } else if (name == "onLogout") {
    video->onLogout();
  } else if (name == "onServerParamsSetResult") {
    video->onServerParamsSetResult(at(0).i32);
  } else if (name == "onGetPeerOnlineStatus") {
    video->onGetPeerOnlineStatus(at(0).Text(), at(1).i32);
  } else if (name == "onUserMessageReceivedOutsideRoom") {
    video->onUserMessageReceivedOutsideRoom(at(0).Text(), at(1).Text());
  } else if (name == "onUserBinaryMessageReceivedOutsideRoom") {
    std::string octets = HexOctets(at(2));
    video->onUserBinaryMessageReceivedOutsideRoom(
        at(0).Text(), at(1).i32,
        at(2).is_null ? nullptr
                      : reinterpret_cast<const uint8_t*>(octets.data()));
  } else if (name == "onUserMessageSendResultOutsideRoom") {
    video->onUserMessageSendResultOutsideRoom(static_cast<int64_t>(at(0).u64),
                                              at(1).i32);
  } else if (name == "onServerMessageSendResult") {
    std::string octets = HexOctets(at(2));
    vexortc::ServerACKMsg ack;
    ack.length = at(3).i32;
    ack.ACKMsg = at(2).is_null ? nullptr : &octets[0];
    video->onServerMessageSendResult(static_cast<int64_t>(at(0).u64), at(1).i32,
                                     ack);
  } else if (name == "onRecordingStateUpdate" ||
             name == "onRecordingProgressUpdate") {
    // The information: {file_path, video_codec_type, width, height}.
    const Arg& info = at(name == "onRecordingStateUpdate" ? 3 : 2);
    vexortc::RecordingInfo record;
    record.file_path = info.Field("file_path").Text();
    record.video_codec_type = static_cast<vexortc::VideoCodecType>(
        info.Field("video_codec_type").i32);
    record.width = info.Field("width").i32;
    record.height = info.Field("height").i32;
    auto index = static_cast<vexortc::StreamIndex>(at(0).i32);
    if (name == "onRecordingStateUpdate") {
      video->onRecordingStateUpdate(
          index, static_cast<vexortc::RecordingState>(at(1).i32),
          static_cast<vexortc::RecordingErrorCode>(at(2).i32), record);
    } else {
      // The progress: {duration, file_size} as BigInts.
      vexortc::RecordingProgress progress;
      progress.duration = at(1).Field("duration").u64;
      progress.file_size = at(1).Field("file_size").u64;
      video->onRecordingProgressUpdate(index, progress, record);
    }
  } else if (name == "onStreamMixingEvent") {
    video->onStreamMixingEvent(
        static_cast<vexortc::StreamMixingEvent>(at(0).i32), at(1).Text(),
        static_cast<vexortc::StreamMixingErrorCode>(at(2).i32),
        static_cast<vexortc::StreamMixingType>(at(3).i32));
  } else if (name == "onStreamPushEvent") {
    video->onStreamPushEvent(
        static_cast<vexortc::SingleStreamPushEvent>(at(0).i32), at(1).Text(),
        at(2).i32);
  } else if (name == "onPlayPublicStreamResult") {
    video->onPlayPublicStreamResult(at(0).Text(), at(1).i32);
  } else if (name == "onPublicStreamSEIMessageReceived") {
    std::string octets = HexOctets(at(1));
    video->onPublicStreamSEIMessageReceived(
        at(0).Text(),
        at(1).is_null ? nullptr
                      : reinterpret_cast<const uint8_t*>(octets.data()),
        at(2).i32);
  } else if (name == "onFirstPublicStreamVideoFrameDecoded") {
    vexortc::VideoFrameInfo frame;
    frame.width = at(1).i32;
    frame.height = at(2).i32;
    frame.rotation = static_cast<vexortc::VideoRotation>(at(3).i32);
    video->onFirstPublicStreamVideoFrameDecoded(at(0).Text(), frame);
  } else if (name == "onPushPublicStreamResult") {
    video->onPushPublicStreamResult(at(0).Text(), at(1).Text(), at(2).i32);
  } else if (name == "onFirstPublicStreamAudioFrame") {
    video->onFirstPublicStreamAudioFrame(at(0).Text());
  } else if (name == "onASRSuccess") {
    static_cast<vexortc::IRTCASREngineEventHandler*>(video)->onSuccess();
  } else if (name == "onASRMessage") {
    static_cast<vexortc::IRTCASREngineEventHandler*>(video)->onMessage(
        at(0).Text());
  } else if (name == "onASRError") {
    static_cast<vexortc::IRTCASREngineEventHandler*>(video)->onError(
        at(0).i32, at(1).Text());
  }
}

void RunCall(VexoDAREvuro* video, const Step& step) {
  const std::vector<Arg>& a = step.args;
  static const Arg kNone;
  auto at = [&a](size_t i) -> const Arg& {
    return i < a.size() ? a[i] : kNone;
  };
  vexortc::IDAREvuroEventHandler* handler = video;
  const std::string& name = step.name;
  if (name == "onWarning") {
    handler->onWarning(at(0).i32);
  } else if (name == "onError") {
    handler->onError(at(0).i32);
  } else if (name == "onLogReport") {
    handler->onLogReport(at(0).Text(), at(1).Text());
  } else if (name == "onConnectionStateChanged") {
    handler->onConnectionStateChanged(
        static_cast<vexortc::ConnectionState>(at(0).i32));
  } else if (name == "onNetworkTypeChanged") {
    handler->onNetworkTypeChanged(static_cast<vexortc::NetworkType>(at(0).i32));
  } else if (name == "onSimulcastSubscribeFallback") {
    const Arg& r = at(0);
    vexortc::RemoteStreamSwitch event;
    event.uid = r.Field("uid").Text();
    event.is_screen = r.Field("is_screen").flag;
    event.before_video_index = r.Field("before_video_index").i32;
    event.after_video_index = r.Field("after_video_index").i32;
    event.before_enable = r.Field("before_enable").flag;
    event.after_enable = r.Field("after_enable").flag;
    event.reason = r.Field("reason").i32;
    handler->onSimulcastSubscribeFallback(event);
  } else if (name == "onPerformanceAlarms") {
    vexortc::SourceWantedData data;
    data.width = at(3).Field("width").i32;
    data.height = at(3).Field("height").i32;
    data.frame_rate = at(3).Field("frame_rate").i32;
    handler->onPerformanceAlarms(
        static_cast<vexortc::PerformanceAlarmMode>(at(0).i32), at(1).Text(),
        static_cast<vexortc::PerformanceAlarmReason>(at(2).i32), data);
  } else if (name == "onSysStats") {
    const Arg& r = at(0);
    vexortc::SysStats stats;
    stats.cpu_cores = static_cast<unsigned int>(r.Field("cpu_cores").u64);
    stats.cpu_app_usage = r.Field("cpu_app_usage").number;
    stats.cpu_total_usage = r.Field("cpu_total_usage").number;
    stats.memory_usage = r.Field("memory_usage").number;
    stats.full_memory = r.Field("full_memory").u64;
    stats.total_memory_usage = r.Field("total_memory_usage").u64;
    stats.free_memory = r.Field("free_memory").u64;
    stats.memory_ratio = r.Field("memory_ratio").number;
    stats.total_memory_ratio = r.Field("total_memory_ratio").number;
    handler->onSysStats(stats);
  } else if (name == "onNetworkDetectionResult") {
    handler->onNetworkDetectionResult(
        static_cast<vexortc::NetworkDetectionLinkType>(at(0).i32),
        static_cast<vexortc::NetworkQuality>(at(1).i32), at(2).i32,
        at(3).number, at(4).i32, at(5).i32);
  } else if (name == "onNetworkDetectionStopped") {
    handler->onNetworkDetectionStopped(
        static_cast<vexortc::NetworkDetectionStopReason>(at(0).i32));
  } else if (name == "onEchoTestResult") {
    handler->onEchoTestResult(static_cast<vexortc::EchoTestResult>(at(0).i32));
  } else if (name == "onAudioDeviceStateChanged") {
    handler->onAudioDeviceStateChanged(
        at(0).Text(), static_cast<vexortc::RTCAudioDeviceType>(at(1).i32),
        static_cast<vexortc::MediaDeviceState>(at(2).i32),
        static_cast<vexortc::MediaDeviceError>(at(3).i32));
  } else if (name == "onVideoDeviceStateChanged") {
    handler->onVideoDeviceStateChanged(
        at(0).Text(), static_cast<vexortc::DAREvuroDeviceType>(at(1).i32),
        static_cast<vexortc::MediaDeviceState>(at(2).i32),
        static_cast<vexortc::MediaDeviceError>(at(3).i32));
  } else if (name == "onAudioPlaybackDeviceTestVolume") {
    handler->onAudioPlaybackDeviceTestVolume(at(0).i32);
  } else if (name == "onAudioMixingStateChanged") {
    handler->onAudioMixingStateChanged(
        at(0).i32, static_cast<vexortc::AudioMixingState>(at(1).i32),
        static_cast<vexortc::AudioMixingError>(at(2).i32));
  } else if (name == "onAudioMixingPlayingProgress") {
    // The position as a BigInt: its 64 bits, read as a signed value.
    handler->onAudioMixingPlayingProgress(at(0).i32,
                                          static_cast<int64_t>(at(1).u64));
  } else {
    RunMessagingCall(video, name, at);
  }
}

void RunVideo(VexoDAREvuro* video, const Step& step) {
  for (int k = 0; k < step.count; ++k) {
    auto* frame = new TestVideoFrame(step.width, step.height, k, step.pad);
    if (step.kind == Step::kSink) {
      step.sink->onFrame(frame);
    } else if (step.name == "onLocalVideoFrame") {
      video->onLocalVideoFrame(frame);
    } else if (step.name == "onLocalScreenFrame") {
      video->onLocalScreenFrame(frame);
    } else if (step.name == "onRemoteVideoFrame") {
      video->onRemoteVideoFrame(step.room.Text(), step.user.Text(), frame);
    } else if (step.name == "onRemoteScreenFrame") {
      video->onRemoteScreenFrame(step.room.Text(), step.user.Text(), frame);
    } else if (step.name == "onStreamMixingVideoFrame") {
      video->onStreamMixingVideoFrame(step.room.Text(), frame);
    } else if (step.name == "onMergeFrame") {
      video->onMergeFrame(step.room.Text(), step.user.Text(), frame);
    }
    // The engine's frame is lent for the call only.
    frame->release();
    if (step.interval_us > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(step.interval_us));
  }
}

void RunAudio(VexoDAREvuro* video, const Step& step) {
  for (int k = 0; k < step.count; ++k) {
    TestAudioFrame frame(step.rate, step.channels, step.samples, k, step.muted);
    if (step.name == "onRecordAudioFrame") {
      video->onRecordAudioFrame(frame);
    } else if (step.name == "onPlaybackAudioFrame") {
      video->onPlaybackAudioFrame(frame);
    } else if (step.name == "onRemoteUserAudioFrame") {
      vexortc::RemoteStreamKey key;
      key.room_id = "room";
      key.user_id = "user";
      video->onRemoteUserAudioFrame(key, frame);
    } else if (step.name == "onMixedAudioFrame") {
      video->onMixedAudioFrame(frame);
    } else if (step.name == "onRecordScreenAudioFrame") {
      video->onRecordScreenAudioFrame(frame);
    }
    frame.Overwrite();
  }
}

void RunSteps(VexoDAREvuro* video, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kCall:
        for (int i = 0; i < step.count; ++i)
          RunCall(video, step);
        break;
      case Step::kVideo:
      case Step::kSink:
        RunVideo(video, step);
        break;
      case Step::kAudio:
        RunAudio(video, step);
        break;
    }
  }
}

std::mutex g_threads_lock;
std::vector<std::thread> g_threads;
std::atomic<int> g_running{0};

VexoDAREvuro* Video(const Napi::CallbackInfo& info) {
  if (!info[0].IsObject())
    return nullptr;
  return VexoDAREvuro::Unwrap(info[0].As<Napi::Object>());
}

int Int(Napi::Object object, const char* key, int fallback) {
  Napi::Value value = object.Get(key);
  return value.IsNumber() ? value.As<Napi::Number>().Int32Value() : fallback;
}

bool ReadStep(VexoDAREvuro* video, Napi::Object object, Step* step) {
  if (object.Has("call")) {
    step->kind = Step::kCall;
    step->name = object.Get("call").As<Napi::String>().Utf8Value();
    step->count = Int(object, "count", 1);
    if (object.Get("args").IsArray()) {
      Napi::Array args = object.Get("args").As<Napi::Array>();
      for (uint32_t i = 0; i < args.Length(); ++i)
        step->args.push_back(ReadArg(args.Get(i)));
    }
    return true;
  }
  step->width = Int(object, "width", 16);
  step->height = Int(object, "height", 16);
  step->count = Int(object, "count", 1);
  step->pad = Int(object, "pad", 0);
  step->interval_us = Int(object, "intervalUs", 0);
  step->room = ReadArg(object.Get("room"));
  step->user = ReadArg(object.Get("user"));
  if (object.Has("video")) {
    step->kind = Step::kVideo;
    step->name = object.Get("video").As<Napi::String>().Utf8Value();
    return true;
  }
  if (object.Has("sink")) {
    step->kind = Step::kSink;
    std::string id = object.Get("sink").As<Napi::String>().Utf8Value();
    for (const auto& sink : video->m_videoSinks) {
      if (sink->stream_id() == id)
        step->sink = sink.get();
    }
    return step->sink != nullptr;
  }
  if (object.Has("audio")) {
    step->kind = Step::kAudio;
    step->name = object.Get("audio").As<Napi::String>().Utf8Value();
    step->rate = Int(object, "rate", 48000);
    step->channels = Int(object, "channels", 1);
    step->samples = Int(object, "samples", 480);
    step->muted = object.Get("muted").ToBoolean().Value();
    return true;
  }
  return false;
}

Napi::Value Fail(Napi::Env env, const char* what) {
  Napi::Error::New(env, what).ThrowAsJavaScriptException();
  return env.Undefined();
}

void StartThread(VexoDAREvuro* video, std::vector<Step> steps) {
  ++g_running;
  std::lock_guard<std::mutex> hold(g_threads_lock);
  g_threads.emplace_back([video, steps = std::move(steps)] {
    RunSteps(video, steps);
    --g_running;
  });
}

void JoinThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(g_threads_lock);
    threads.swap(g_threads);
  }
  for (auto& thread : threads)
    thread.join();
}

Napi::Value Call(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr || !info[1].IsString())
    return Fail(info.Env(), "call(video, name, ...args)");
  Step step;
  step.name = info[1].As<Napi::String>().Utf8Value();
  for (size_t i = 2; i < info.Length(); ++i)
    step.args.push_back(ReadArg(info[i]));
  std::thread thread([video, &step] { RunCall(video, step); });
  thread.join();
  return info.Env().Undefined();
}

Napi::Value Start(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr || !info[1].IsArray())
    return Fail(info.Env(), "start(video, steps)");
  Napi::Array list = info[1].As<Napi::Array>();
  std::vector<Step> steps;
  for (uint32_t i = 0; i < list.Length(); ++i) {
    Step step;
    if (!list.Get(i).IsObject() ||
        !ReadStep(video, list.Get(i).As<Napi::Object>(), &step)) {
      return Fail(info.Env(), "a step is not known (or its sink is not set)");
    }
    steps.push_back(std::move(step));
  }
  StartThread(video, std::move(steps));
  return info.Env().Undefined();
}

Napi::Value Done(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), g_running.load() == 0);
}

Napi::Value Join(const Napi::CallbackInfo& info) {
  JoinThreads();
  return info.Env().Undefined();
}

Napi::Value LiveFrames(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), g_test_live_frames.load());
}

Napi::Value LiveClosures(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), VexoDAREvuro::LiveClosuresForTest());
}

Napi::Value Drops(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr)
    return Fail(info.Env(), "drops(video)");
  Napi::Object counts = Napi::Object::New(info.Env());
  for (const auto& entry : video->FrameDropCounts())
    counts.Set(entry.first, static_cast<double>(entry.second));
  return counts;
}

Napi::Value Pending(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr)
    return Fail(info.Env(), "pending(video)");
  return Napi::Number::New(info.Env(),
                           static_cast<double>(video->PendingFrames()));
}

Napi::Value MostPending(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr)
    return Fail(info.Env(), "mostPending(video)");
  return Napi::Number::New(info.Env(),
                           static_cast<double>(video->MostPendingFrames()));
}

Napi::Value SinkIds(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr)
    return Fail(info.Env(), "sinkIds(video)");
  Napi::Array ids = Napi::Array::New(info.Env(), video->m_videoSinks.size());
  for (size_t i = 0; i < video->m_videoSinks.size(); ++i)
    ids.Set(static_cast<uint32_t>(i), video->m_videoSinks[i]->stream_id());
  return ids;
}

Napi::Value FailHandOvers(const Napi::CallbackInfo& info) {
  VexoDAREvuro* video = Video(info);
  if (video == nullptr || !info[1].IsNumber())
    return Fail(info.Env(), "failHandOvers(video, count)");
  video->FailHandOversForTest(info[1].As<Napi::Number>().Int32Value());
  return info.Env().Undefined();
}

}  // namespace

Napi::Object VexoNodeTestHooks(Napi::Env env) {
  Napi::Object hooks = Napi::Object::New(env);
  hooks.Set("call", Napi::Function::New(env, Call));
  hooks.Set("start", Napi::Function::New(env, Start));
  hooks.Set("done", Napi::Function::New(env, Done));
  hooks.Set("join", Napi::Function::New(env, Join));
  hooks.Set("liveFrames", Napi::Function::New(env, LiveFrames));
  hooks.Set("liveClosures", Napi::Function::New(env, LiveClosures));
  hooks.Set("drops", Napi::Function::New(env, Drops));
  hooks.Set("pending", Napi::Function::New(env, Pending));
  hooks.Set("mostPending", Napi::Function::New(env, MostPending));
  hooks.Set("sinkIds", Napi::Function::New(env, SinkIds));
  hooks.Set("failHandOvers", Napi::Function::New(env, FailHandOvers));
  VexoNodeAddRoomTestHooks(env, hooks);
  return hooks;
}
