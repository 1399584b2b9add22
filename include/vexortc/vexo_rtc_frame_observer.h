// Observers of frames and media data that an application registers with an
// engine. The engine calls them synchronously on its media threads and never
// owns them: an observer stays alive until the registration that replaces it
// has returned. An observer must not register an observer of its own kind
// from inside one of its calls.
#ifndef VEXORTC_VEXO_RTC_FRAME_OBSERVER_H_
#define VEXORTC_VEXO_RTC_FRAME_OBSERVER_H_

#include <stdint.h>

#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexortc {

// Metadata sent with or received with a video frame. For outgoing metadata
// `size` is the capacity of `data` on entry and the written length on return.
struct MetadataRecord {
  uint8_t* data = nullptr;
  int size = 0;
  int64_t timestamp_us = 0;
};

// Metadata carried with the main stream's video frames: the application
// provides it for outgoing frames (false: none for this frame) and receives
// it from remote ones.
class IMetadataObserver {
 public:
  virtual bool onProvideMetadata(MetadataRecord& metadata) = 0;
  virtual void onReceiveMetadata(const char* room_id,
                                 const char* user_id,
                                 const MetadataRecord& metadata) = 0;

 protected:
  virtual ~IMetadataObserver() {}
};

// The same with the stream kind (screen or main) first.
class IStreamMetadataObserver {
 public:
  virtual bool onProvideMetadata(bool is_screen, MetadataRecord& metadata) = 0;
  virtual void onReceiveMetadata(bool is_screen,
                                 const char* room_id,
                                 const char* user_id,
                                 const MetadataRecord& metadata) = 0;

 protected:
  virtual ~IStreamMetadataObserver() {}
};

// Raw video frames; the frames are valid only during the call.
class IVideoFrameObserver {
 public:
  virtual bool onLocalScreenFrame(IVideoFrame* frame) = 0;
  virtual bool onLocalVideoFrame(IVideoFrame* frame) = 0;
  virtual bool onRemoteScreenFrame(const char* room_id,
                                   const char* user_id,
                                   IVideoFrame* frame) = 0;
  virtual bool onRemoteVideoFrame(const char* room_id,
                                  const char* user_id,
                                  IVideoFrame* frame) = 0;
  virtual bool onMergeFrame(const char* room_id,
                            const char* user_id,
                            IVideoFrame* frame) = 0;

 protected:
  virtual ~IVideoFrameObserver() {}
};

// Encoded video of the local streams, as sent.
class ILocalEncodedVideoFrameObserver {
 public:
  virtual void onLocalEncodedVideoFrame(StreamIndex type,
                                        const IEncodedVideoFrame& frame) = 0;

 protected:
  virtual ~ILocalEncodedVideoFrameObserver() {}
};

// Encoded video of each remote stream, as received.
class IRemoteEncodedVideoFrameObserver {
 public:
  virtual void onRemoteEncodedVideoFrame(const RemoteStreamKey& stream_info,
                                         const IEncodedVideoFrame& frame) = 0;

 protected:
  virtual ~IRemoteEncodedVideoFrameObserver() {}
};

// Encoded audio of the local main stream. The engine keeps the
// registration; frames reach it where the send path hands them out.
class ILocalEncodedAudioFrameObserver {
 public:
  virtual void onLocalEncodedAudioFrame(StreamIndex type,
                                        const IEncodedAudioFrame& frame) = 0;

 protected:
  virtual ~ILocalEncodedAudioFrameObserver() {}
};

// Encoded audio of each remote stream, as received.
class IRemoteEncodedAudioFrameObserver {
 public:
  virtual void onRemoteEncodedAudioFrame(const RemoteStreamKey& stream_info,
                                         const IEncodedAudioFrame& frame) = 0;

 protected:
  virtual ~IRemoteEncodedAudioFrameObserver() {}
};

// Decoded audio of each remote stream.
class IRemoteAudioFrameObserver {
 public:
  virtual void onRemoteAudioFrame(const IAudioFrame& audio_frame,
                                  const RemoteStreamKey& stream_info) = 0;

 protected:
  virtual ~IRemoteAudioFrameObserver() {}
};

// Raw audio at the points enabled with enableAudioFrameCallback.
class IAudioFrameObserver {
 public:
  virtual void onRecordAudioFrame(const IAudioFrame& audio_frame) = 0;
  virtual void onPlaybackAudioFrame(const IAudioFrame& audio_frame) = 0;
  virtual void onRemoteUserAudioFrame(const RemoteStreamKey& stream_info,
                                      const IAudioFrame& audio_frame) = 0;
  virtual void onMixedAudioFrame(const IAudioFrame& audio_frame) = 0;
  virtual void onRecordScreenAudioFrame(const IAudioFrame& audio_frame) = 0;

 protected:
  virtual ~IAudioFrameObserver() {}
};

// Custom payload encryption. Each call transforms `size` octets of `data`
// into `out` (at most `out_capacity` octets) and returns the written length;
// 0, a negative value or more than the capacity drops the payload.
class IEncryptHandler {
 public:
  virtual int onEncryptRawData(const uint8_t* data,
                               int size,
                               uint8_t* out,
                               int out_capacity) = 0;
  virtual int onDecryptRawData(const uint8_t* data,
                               int size,
                               uint8_t* out,
                               int out_capacity) = 0;

 protected:
  virtual ~IEncryptHandler() {}
};

struct VideoRateInfo {
  int fps = 0;
  int bitrate_kbps = 0;
};

// Events of the external (application) video encoder path.
class IExternalVideoEncoderEventHandler {
 public:
  virtual void onStart(StreamIndex index) = 0;
  virtual void onStop(StreamIndex index) = 0;
  virtual void onRateUpdate(StreamIndex index,
                            int32_t video_index,
                            VideoRateInfo info) = 0;
  virtual void onRequestKeyFrame(StreamIndex index, int32_t video_index) = 0;

 protected:
  virtual ~IExternalVideoEncoderEventHandler() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_FRAME_OBSERVER_H_
