#include "engine/frames/rtc_frame_data_observer.h"

#include <utility>
#include <vector>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/frames/vexo_rtc_audio_frame.h"
#include "engine/frames/vexo_rtc_encoded_frame.h"
#include "media_engine/video/video_frame_impl.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/rtc_sdk_callback_report.h"

namespace vexo {
namespace frame_data_observer {

constexpr char kSourceFile[] = "rtc_frame_data_observer";
constexpr int kObserverKindCount = 11;

// The (registry, kind) pairs whose deliveries the calling thread is inside.
thread_local std::vector<std::pair<const void*, int>> t_deliveries;

bool InsideDelivery(const void* registry, int kind) {
  for (const auto& entry : t_deliveries) {
    if (entry.first == registry && entry.second == kind)
      return true;
  }
  return false;
}

vexortc::RemoteStreamKey KeyOf(const MediaStreamRecord& record) {
  vexortc::RemoteStreamKey key;
  key.room_id = record.room_id.c_str();
  key.user_id = record.user_id.c_str();
  key.stream_index = static_cast<vexortc::StreamIndex>(record.stream_index);
  return key;
}

std::shared_ptr<BusParam> OctetsParam(const uint8_t* data, int length) {
  // One shared text serves as value and as text form.
  auto text = std::make_shared<std::string>(reinterpret_cast<const char*>(data),
                                            static_cast<size_t>(length));
  return std::make_shared<BusParam>(text, text);
}

}  // namespace frame_data_observer

// Holds one side of a kind's gate for a delivery and marks the thread as
// inside that kind's delivery.
class FrameDataObserver::Delivery {
 public:
  Delivery(FrameDataObserver* registry, int kind, bool writer = false)
      : registry_(registry),
        kind_(kind),
        writer_(writer),
        gate_(registry->Gate(kind)) {
    if (writer_)
      gate_->LockWrite();
    else
      gate_->LockRead();
    frame_data_observer::t_deliveries.emplace_back(registry_, kind_);
  }
  ~Delivery() {
    auto& list = frame_data_observer::t_deliveries;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->first == registry_ && it->second == kind_) {
        list.erase(std::next(it).base());
        break;
      }
    }
    if (writer_)
      gate_->UnlockWrite();
    else
      gate_->UnlockRead();
  }
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;

 private:
  FrameDataObserver* registry_;
  int kind_;
  bool writer_;
  std::shared_ptr<ReaderWriterGate> gate_;
};

FrameDataObserver::FrameDataObserver(const EngineContextRef& engine,
                                     RtcMediaStreamContext* streams,
                                     AudioFrameCallbackLog::Clock clock)
    : engine_(engine), streams_(streams), audio_log_(engine, std::move(clock)) {
  for (int kind = 0; kind < frame_data_observer::kObserverKindCount; ++kind)
    gates_[kind] = std::make_shared<ReaderWriterGate>();
}

FrameDataObserver::~FrameDataObserver() = default;

std::shared_ptr<ReaderWriterGate> FrameDataObserver::Gate(int kind) {
  std::lock_guard<std::mutex> lock(gates_mutex_);
  std::shared_ptr<ReaderWriterGate>& gate = gates_[kind];
  if (!gate)
    gate = std::make_shared<ReaderWriterGate>();
  return gate;
}

template <typename F>
void FrameDataObserver::Register(int kind, const char* name, F store) {
  if (frame_data_observer::InsideDelivery(this, kind)) {
    // Waiting for the writer side here would wait for our own delivery.
    EngineLogMessage(kEngineLogWarning,
                     SourceLocation(frame_data_observer::kSourceFile, __LINE__),
                     name, "Media")
        << name << " refused: called from inside a delivery of its own kind";
    return;
  }
  std::shared_ptr<ReaderWriterGate> gate = Gate(kind);
  GateWriteScope scope(*gate);
  store();
}

void FrameDataObserver::SetInternalVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  Register(kObserverVideoFrame, "SetInternalVideoFrameObserver",
           [&] { internal_video_observer_ = observer; });
}

void FrameDataObserver::RegisterVideoFrameObserver(
    vexortc::IVideoFrameObserver* observer) {
  Register(kObserverVideoFrame, "RegisterVideoFrameObserver",
           [&] { video_observer_ = observer; });
}

void FrameDataObserver::RegisterMetadataObserver(
    vexortc::IMetadataObserver* observer) {
  Register(kObserverMetadata, "RegisterMetadataObserver",
           [&] { metadata_observer_ = observer; });
}

void FrameDataObserver::RegisterStreamMetadataObserver(
    vexortc::IStreamMetadataObserver* observer) {
  Register(kObserverMetadata, "RegisterStreamMetadataObserver",
           [&] { stream_metadata_observer_ = observer; });
}

void FrameDataObserver::SetExternalVideoEncoderEventHandler(
    vexortc::IExternalVideoEncoderEventHandler* handler) {
  Register(kObserverExternalEncoderEvents,
           "SetExternalVideoEncoderEventHandler",
           [&] { encoder_events_ = handler; });
}

void FrameDataObserver::RegisterLocalEncodedVideoFrameObserver(
    vexortc::ILocalEncodedVideoFrameObserver* observer) {
  Register(kObserverLocalEncodedVideo, "RegisterLocalEncodedVideoFrameObserver",
           [&] {
             local_encoded_video_ = observer;
             // A new observer gets its own first-frame reports.
             first_main_frame_ = false;
             first_screen_frame_ = false;
           });
}

void FrameDataObserver::RegisterLocalEncodedAudioFrameObserver(
    vexortc::ILocalEncodedAudioFrameObserver* observer) {
  Register(kObserverLocalEncodedAudio, "RegisterLocalEncodedAudioFrameObserver",
           [&] {
             local_encoded_audio_ = observer;
             has_local_encoded_audio_ = observer != nullptr;
           });
}

void FrameDataObserver::RegisterRemoteEncodedVideoFrameObserver(
    vexortc::IRemoteEncodedVideoFrameObserver* observer) {
  Register(kObserverRemoteEncodedVideo,
           "RegisterRemoteEncodedVideoFrameObserver",
           [&] { remote_encoded_video_ = observer; });
}

void FrameDataObserver::RegisterRemoteEncodedAudioFrameObserver(
    IAudioStreamObserver* observer) {
  Register(kObserverRemoteEncodedAudio,
           "RegisterRemoteEncodedAudioFrameObserver", [&] {
             remote_encoded_audio_ = observer;
             has_remote_encoded_audio_ = observer != nullptr;
           });
}

void FrameDataObserver::RegisterRemoteAudioFrameObserver(
    vexortc::IRemoteAudioFrameObserver* observer) {
  Register(kObserverRemoteAudio, "RegisterRemoteAudioFrameObserver",
           [&] { remote_audio_ = observer; });
}

void FrameDataObserver::RegisterAudioFrameObserver(
    vexortc::IAudioFrameObserver* observer) {
  Register(kObserverAudioFrame, "RegisterAudioFrameObserver",
           [&] { audio_frame_observer_ = observer; });
}

void FrameDataObserver::SetCustomizeEncryptHandler(
    vexortc::IEncryptHandler* handler) {
  Register(kObserverEncryptHandler, "SetCustomizeEncryptHandler", [&] {
    encrypt_handler_ = handler;
    has_encrypt_handler_ = handler != nullptr;
  });
}

void FrameDataObserver::SetRecordingVideoObserver(
    IRecordingVideoObserver* observer) {
  Register(kObserverRecordingVideo, "SetRecordingVideoObserver",
           [&] { recording_video_ = observer; });
}

std::shared_ptr<const MediaStreamRecord> FrameDataObserver::GetLocalStreamInfo(
    const std::string& stream_id) {
  return streams_ ? streams_->FindLocalStream(stream_id) : nullptr;
}

std::shared_ptr<const MediaStreamRecord> FrameDataObserver::GetRemoteStreamInfo(
    const std::string& stream_id) {
  return streams_ ? streams_->FindRemoteStream(stream_id) : nullptr;
}

std::shared_ptr<const MediaStreamRecord>
FrameDataObserver::GetStreamInfoByHandle(int handle) {
  return streams_ ? streams_->FindStreamByHandle(handle) : nullptr;
}

void FrameDataObserver::BindStreamHandle(const std::string& stream_id,
                                         int handle) {
  if (streams_)
    streams_->BindHandle(stream_id, handle);
}

void FrameDataObserver::OnRemoteEncodedVideoFrame(
    const std::string& stream_id,
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit) {
  DeliverRemoteEncodedVideoFrame(stream_id, std::move(unit));
}

bool FrameDataObserver::DeliverRemoteEncodedVideoFrame(
    const std::string& stream_id,
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit) {
  std::shared_ptr<const MediaStreamRecord> stream =
      GetRemoteStreamInfo(stream_id);
  if (!stream)
    return false;
  Delivery delivery(this, kObserverRemoteEncodedVideo);
  if (!remote_encoded_video_)
    return false;
  EncodedVideoFrameImpl frame(std::move(unit));
  remote_encoded_video_->onRemoteEncodedVideoFrame(
      frame_data_observer::KeyOf(*stream), frame);
  return true;
}

void FrameDataObserver::OnRemoteEncodedAudioFrame(
    const std::string& stream_id,
    std::unique_ptr<nbr::NBREncodedAudioUnit> unit) {
  std::shared_ptr<const MediaStreamRecord> stream =
      GetRemoteStreamInfo(stream_id);
  if (!stream)
    return;
  Delivery delivery(this, kObserverRemoteEncodedAudio);
  if (!remote_encoded_audio_)
    return;
  EncodedAudioFrameImpl frame(std::move(unit));
  remote_encoded_audio_->onRemoteEncodedAudioFrame(
      stream_id, frame, frame_data_observer::KeyOf(*stream));
}

void FrameDataObserver::OnRemoteAudioFrame(
    const std::string& stream_id,
    std::unique_ptr<nbr::NBRAudioUnit> unit) {
  std::shared_ptr<const MediaStreamRecord> stream =
      GetRemoteStreamInfo(stream_id);
  if (!stream)
    return;
  AudioFrameImpl frame(std::move(unit));
  const vexortc::RemoteStreamKey key = frame_data_observer::KeyOf(*stream);
  if (remote_user_audio_)
    OnRemoteUserAudioFrame(key, frame);
  Delivery delivery(this, kObserverRemoteAudio);
  if (remote_audio_)
    remote_audio_->onRemoteAudioFrame(frame, key);
}

void FrameDataObserver::OnLocalEncodedVideoFrame(
    const std::string& stream_id,
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit) {
  std::shared_ptr<const MediaStreamRecord> stream =
      GetLocalStreamInfo(stream_id);
  if (!stream)
    return;
  EncodedVideoFrameImpl frame(std::move(unit));
  {
    // Deliveries to the recording run one at a time.
    Delivery delivery(this, kObserverRecordingVideo, true);
    if (recording_video_)
      recording_video_->OnRecordingVideoFrame(stream->stream_index, frame);
  }
  const bool key_frame = frame.pictureType() == 1;
  const char* report = nullptr;
  if (stream->stream_index == 0) {
    if (!first_main_frame_) {
      // The observer's stream starts at a key frame.
      if (!key_frame)
        return;
      if (!first_main_frame_.exchange(true))
        report = "FrameDataObserver::FirstLocalEncodedVideoFrame::MainStream";
    }
  } else if (stream->stream_index == 1) {
    if (!first_screen_frame_ && key_frame &&
        !first_screen_frame_.exchange(true))
      report = "FrameDataObserver::FirstLocalEncodedVideoFrame::Screen";
  }
  if (report) {
    ReportRtcInvokeStatus(engine_, stream->room_id, std::string(), 0, report,
                          stream_id, 0);
  }
  Delivery delivery(this, kObserverLocalEncodedVideo);
  if (local_encoded_video_) {
    local_encoded_video_->onLocalEncodedVideoFrame(
        static_cast<vexortc::StreamIndex>(stream->stream_index), frame);
  }
}

void FrameDataObserver::OnLocalEncodedAudioFrame(
    int stream_index,
    std::unique_ptr<nbr::NBREncodedAudioUnit> unit) {
  if (!unit)
    return;
  Delivery delivery(this, kObserverLocalEncodedAudio);
  if (!local_encoded_audio_)
    return;
  EncodedAudioFrameImpl frame(std::move(unit));
  local_encoded_audio_->onLocalEncodedAudioFrame(
      static_cast<vexortc::StreamIndex>(stream_index), frame);
}

bool FrameDataObserver::OnLocalVideoFrame(
    int stream_index,
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame)
    return false;
  Delivery delivery(this, kObserverVideoFrame);
  if (stream_index == 1) {
    if (!video_observer_)
      return false;
    std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(frame));
    return video_observer_->onLocalScreenFrame(wrapped.get());
  }
  if (internal_video_observer_) {
    std::unique_ptr<VideoFrameImpl> copy = WrapVideoFrame(frame->ShallowCopy());
    internal_video_observer_->onLocalVideoFrame(copy.get());
  }
  if (!video_observer_)
    return false;
  std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(frame));
  return video_observer_->onLocalVideoFrame(wrapped.get());
}

bool FrameDataObserver::OnRemoteVideoFrame(
    const std::string& stream_id,
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  std::shared_ptr<const MediaStreamRecord> stream =
      GetRemoteStreamInfo(stream_id);
  if (!stream || !frame)
    return false;
  Delivery delivery(this, kObserverVideoFrame);
  bool result = false;
  const bool screen = stream->stream_index == 1;
  auto call = [&](vexortc::IVideoFrameObserver* observer, VideoFrameImpl* f) {
    result = screen ? observer->onRemoteScreenFrame(stream->room_id.c_str(),
                                                    stream->user_id.c_str(), f)
                    : observer->onRemoteVideoFrame(stream->room_id.c_str(),
                                                   stream->user_id.c_str(), f);
  };
  if (internal_video_observer_) {
    std::unique_ptr<VideoFrameImpl> copy = WrapVideoFrame(frame->ShallowCopy());
    call(internal_video_observer_, copy.get());
  }
  if (video_observer_) {
    std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(frame));
    call(video_observer_, wrapped.get());
  }
  return result;
}

bool FrameDataObserver::OnRemoteUserVideoFrame(
    const std::string& room_id,
    const std::string& user_id,
    bool screen,
    const nbr::NBRVideoFrame& frame) {
  Delivery delivery(this, kObserverVideoFrame);
  if (!internal_video_observer_ && !video_observer_)
    return false;
  bool result = false;
  for (vexortc::IVideoFrameObserver* observer :
       {internal_video_observer_, video_observer_}) {
    if (!observer)
      continue;
    std::unique_ptr<VideoFrameImpl> copy = WrapVideoFrame(frame.ShallowCopy());
    result = screen ? observer->onRemoteScreenFrame(room_id.c_str(),
                                                    user_id.c_str(), copy.get())
                    : observer->onRemoteVideoFrame(room_id.c_str(),
                                                   user_id.c_str(), copy.get());
  }
  return result;
}

bool FrameDataObserver::OnMergeFrame(
    const std::string& first,
    const std::string& second,
    std::unique_ptr<nbr::NBRVideoFrame> frame) {
  if (!frame)
    return false;
  Delivery delivery(this, kObserverVideoFrame);
  if (!video_observer_)
    return false;
  std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(frame));
  return video_observer_->onMergeFrame(first.c_str(), second.c_str(),
                                       wrapped.get());
}

void FrameDataObserver::OnRecordAudioFrame(const vexortc::IAudioFrame& frame) {
  Delivery delivery(this, kObserverAudioFrame);
  if (!audio_frame_observer_)
    return;
  audio_frame_observer_->onRecordAudioFrame(frame);
  audio_log_.OnRecordAudioFrame(frame);
}

void FrameDataObserver::OnPlaybackAudioFrame(
    const vexortc::IAudioFrame& frame) {
  Delivery delivery(this, kObserverAudioFrame);
  if (!audio_frame_observer_)
    return;
  audio_frame_observer_->onPlaybackAudioFrame(frame);
  audio_log_.OnPlaybackAudioFrame(frame);
}

void FrameDataObserver::OnRemoteUserAudioFrame(
    const vexortc::RemoteStreamKey& key,
    const vexortc::IAudioFrame& frame) {
  Delivery delivery(this, kObserverAudioFrame);
  if (!audio_frame_observer_)
    return;
  audio_frame_observer_->onRemoteUserAudioFrame(key, frame);
  audio_log_.OnRemoteUserAudioFrame(key, frame);
}

void FrameDataObserver::OnMixedAudioFrame(const vexortc::IAudioFrame& frame) {
  Delivery delivery(this, kObserverAudioFrame);
  if (!audio_frame_observer_)
    return;
  audio_frame_observer_->onMixedAudioFrame(frame);
  audio_log_.OnMixedAudioFrame(frame);
}

void FrameDataObserver::OnRecordScreenAudioFrame(
    const vexortc::IAudioFrame& frame) {
  Delivery delivery(this, kObserverAudioFrame);
  if (!audio_frame_observer_)
    return;
  audio_frame_observer_->onRecordScreenAudioFrame(frame);
  audio_log_.OnRecordScreenAudioFrame(frame);
}

void FrameDataObserver::GetRecordAudioFrameRate(bool screen,
                                                int32_t* frame_rate) {
  audio_log_.GetRecordFrameRate(screen, frame_rate);
}

void FrameDataObserver::GetRemoteUserAudioFrameRate(
    const vexortc::RemoteStreamKey& key,
    int32_t* frame_rate) {
  audio_log_.GetRemoteUserFrameRate(key, frame_rate);
}

bool FrameDataObserver::CollectMetadata(int stream_index,
                                        uint8_t** data,
                                        int* size,
                                        int64_t timestamp) {
  uint8_t* buffer = nullptr;
  {
    std::lock_guard<std::mutex> lock(metadata_mutex_);
    auto& slot = metadata_buffers_[stream_index];
    if (!slot) {
      slot = std::make_unique<std::array<uint8_t, kMetadataBufferSize>>();
      slot->fill(0);
    }
    buffer = slot->data();
  }
  Delivery delivery(this, kObserverMetadata);
  vexortc::MetadataRecord record;
  record.data = buffer;
  record.size = kMetadataBufferSize;
  record.timestamp_us = timestamp;
  bool provided = false;
  if (metadata_observer_)
    provided = metadata_observer_->onProvideMetadata(record);
  else if (stream_metadata_observer_)
    provided =
        stream_metadata_observer_->onProvideMetadata(stream_index == 1, record);
  if (!provided)
    return false;
  // The observer may not claim more than the buffer it was lent.
  if (record.size < 0 || record.size > kMetadataBufferSize)
    return false;
  if (data)
    *data = record.data;
  if (size)
    *size = record.size;
  return true;
}

void FrameDataObserver::ParsePublicStreamSei(
    const uint8_t* data,
    int length,
    const std::function<void(const uint8_t*, int)>& emit) {
  if (!data || length < 4)
    return;
  if (data[0] != 0xFF || data[1] != 0xFF) {
    emit(data, length);
    return;
  }
  if (length < 5)
    return;
  int offset = 2;
  while (length - offset > 2) {
    const int n = data[offset] * 256 + data[offset + 1];
    // A message longer than what remains ends the parse.
    if (n > length - offset - 2)
      return;
    emit(data + offset + 2, n);
    offset += n + 2;
  }
}

void FrameDataObserver::OnReceivedSEIMessage(const std::string& stream_id,
                                             const uint8_t* data,
                                             int length,
                                             int64_t timestamp) {
  std::shared_ptr<const MediaStreamRecord> stream =
      GetRemoteStreamInfo(stream_id);
  if (!stream || !data || length < 0)
    return;
  Delivery delivery(this, kObserverMetadata);
  vexortc::MetadataRecord record;
  record.data = const_cast<uint8_t*>(data);
  record.size = length;
  record.timestamp_us = timestamp;
  if (metadata_observer_) {
    metadata_observer_->onReceiveMetadata(stream->room_id.c_str(),
                                          stream->user_id.c_str(), record);
  } else if (stream_metadata_observer_) {
    stream_metadata_observer_->onReceiveMetadata(
        stream->stream_index == 1, stream->room_id.c_str(),
        stream->user_id.c_str(), record);
  }
  if (!stream->room_id.empty() || !stream->user_id.empty()) {
    BusMessage event(
        kBusEngineDataCallback,
        SourceLocation(frame_data_observer::kSourceFile, __LINE__));
    event.AddParam("callback_name",
                   MakeCallbackNameParam(kOnSEIMessageReceived));
    event.AddParam("user_id", MakeTextParam(stream->user_id));
    event.AddParam("room_id", MakeTextParam(stream->room_id));
    event.AddParam("stream_index", MakeIntParam(stream->stream_index));
    event.AddParam("data", frame_data_observer::OctetsParam(data, length));
    event.AddParam("length", MakeInt64Param(length));
    event.Post(engine_);
    return;
  }
  ParsePublicStreamSei(data, length, [&](const uint8_t* message, int size) {
    BusMessage event(
        kBusEngineDataCallback,
        SourceLocation(frame_data_observer::kSourceFile, __LINE__));
    event.AddParam("callback_name",
                   MakeCallbackNameParam(kOnPublicStreamSEIMessageReceived));
    event.AddParam("public_stream_id", MakeTextParam(stream_id));
    event.AddParam("data", frame_data_observer::OctetsParam(message, size));
    event.AddParam("length", MakeInt64Param(size));
    event.Post(engine_);
  });
}

int FrameDataObserver::EncryptCapacity(uint64_t size, bool audio) {
  int capacity =
      static_cast<int>(static_cast<double>(static_cast<float>(size)) * 1.2) + 1;
  if (static_cast<unsigned int>(capacity) <= 10u)
    capacity = 10;
  if (audio && capacity > 1000)
    capacity = 1000;
  return capacity;
}

std::shared_ptr<nbr::NBRCpuMemory> FrameDataObserver::Transform(
    const std::shared_ptr<nbr::NBRCpuMemory>& payload,
    int encrypt_type) {
  Delivery delivery(this, kObserverEncryptHandler);
  if (!encrypt_handler_ || !payload)
    return payload;
  const bool audio = encrypt_type == 1 || encrypt_type == 3;
  const int capacity = EncryptCapacity(payload->size(), audio);
  auto output = std::make_shared<nbr::NBRCpuMemory>(
      static_cast<uint64_t>(capacity) + capacity / 2);
  const int64_t start_ms = WallClockNowMs();
  int written = -1;
  if (output->mutable_data()) {
    const int in_size = static_cast<int>(payload->size());
    written =
        encrypt_type < 2
            ? encrypt_handler_->onEncryptRawData(
                  payload->data(), in_size, output->mutable_data(), capacity)
            : encrypt_handler_->onDecryptRawData(
                  payload->data(), in_size, output->mutable_data(), capacity);
  }
  if (written >= 1 && written <= capacity) {
    output->set_size(static_cast<uint64_t>(written));
    return output;
  }
  ReportRtcCryptError(engine_, WallClockNowMs() - start_ms, capacity, written,
                      encrypt_type);
  return nullptr;
}

std::shared_ptr<nbr::NBRCpuMemory> FrameDataObserver::EncryptVideoFrame(
    const std::shared_ptr<nbr::NBRCpuMemory>& payload) {
  return Transform(payload, 0);
}

std::shared_ptr<nbr::NBRCpuMemory> FrameDataObserver::EncryptAudioFrame(
    const std::shared_ptr<nbr::NBRCpuMemory>& payload) {
  return Transform(payload, 1);
}

std::shared_ptr<nbr::NBRCpuMemory> FrameDataObserver::DecryptVideoFrame(
    const std::shared_ptr<nbr::NBRCpuMemory>& payload) {
  return Transform(payload, 2);
}

std::shared_ptr<nbr::NBRCpuMemory> FrameDataObserver::DecryptAudioFrame(
    const std::shared_ptr<nbr::NBRCpuMemory>& payload) {
  return Transform(payload, 3);
}

std::string FrameDataObserver::RoomKey() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  return properties ? properties->GetRoomKey() : std::string();
}

void FrameDataObserver::ExternalEncoderEvent(
    const char* name,
    int stream_index,
    const std::string& params,
    const std::function<void(vexortc::IExternalVideoEncoderEventHandler*,
                             vexortc::StreamIndex)>& call) {
  Delivery delivery(this, kObserverExternalEncoderEvents);
  if (!encoder_events_)
    return;
  ReportRtcSdkCallback(engine_, RoomKey(), name, 0, params);
  EngineLogMessage(kEngineLogInfo,
                   SourceLocation(frame_data_observer::kSourceFile, __LINE__),
                   name, "Media")
      << name << " " << params;
  call(encoder_events_, stream_index == 1 ? vexortc::kStreamIndexScreen
                                          : vexortc::kStreamIndexMain);
}

void FrameDataObserver::OnExternalVideoEncoderStart(int stream_index) {
  ExternalEncoderEvent(
      "OnExternalVideoEncoderStart", stream_index,
      "pipeline_id:" + std::to_string(stream_index),
      [](vexortc::IExternalVideoEncoderEventHandler* handler,
         vexortc::StreamIndex index) { handler->onStart(index); });
}

void FrameDataObserver::OnExternalVideoEncoderStop(int stream_index) {
  ExternalEncoderEvent(
      "OnExternalVideoEncoderStop", stream_index,
      "pipeline_id:" + std::to_string(stream_index),
      [](vexortc::IExternalVideoEncoderEventHandler* handler,
         vexortc::StreamIndex index) { handler->onStop(index); });
}

void FrameDataObserver::OnExternalVideoEncoderRateUpdate(
    int stream_index,
    int video_index,
    vexortc::VideoRateInfo info) {
  ExternalEncoderEvent(
      "OnExternalVideoEncoderRateUpdate", stream_index,
      "pipeline_id:" + std::to_string(stream_index) + " video_index:" +
          std::to_string(video_index) + " fps:" + std::to_string(info.fps) +
          " bitrate_kbps:" + std::to_string(info.bitrate_kbps),
      [video_index, info](vexortc::IExternalVideoEncoderEventHandler* handler,
                          vexortc::StreamIndex index) {
        handler->onRateUpdate(index, video_index, info);
      });
}

void FrameDataObserver::OnExternalVideoEncoderRequestKeyFrame(int stream_index,
                                                              int video_index) {
  ExternalEncoderEvent(
      "OnExternalVideoEncoderRequestKeyFrame", stream_index,
      "pipeline_id:" + std::to_string(stream_index) +
          " video_index:" + std::to_string(video_index),
      [video_index](vexortc::IExternalVideoEncoderEventHandler* handler,
                    vexortc::StreamIndex index) {
        handler->onRequestKeyFrame(index, video_index);
      });
}

}  // namespace vexo
