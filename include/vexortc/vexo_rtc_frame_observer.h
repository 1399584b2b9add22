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
  // Fills `metadata.data` (1024 octets lent by the engine) for the next
  // outgoing frame and sets `metadata.size` to the length written; true to
  // send it, false for none. A size below 0 or above 1024 sends nothing.
  // Asked for each captured frame before it is encoded, on the capture
  // source's delivery thread, with the frame's timestamp.
  virtual bool onProvideMetadata(MetadataRecord& metadata) = 0;
  // The metadata of a remote user's frame, valid during the call only.
  // Called on the video decoding thread; this engine does not deliver
  // received metadata yet.
  virtual void onReceiveMetadata(const char* room_id,
                                 const char* user_id,
                                 const MetadataRecord& metadata) = 0;

 protected:
  virtual ~IMetadataObserver() {}
};

// The same with the stream kind (screen or main) first.
class IStreamMetadataObserver {
 public:
  // As IMetadataObserver::onProvideMetadata, for the screen stream when
  // `is_screen`; used only while no IMetadataObserver is registered.
  virtual bool onProvideMetadata(bool is_screen, MetadataRecord& metadata) = 0;
  // As IMetadataObserver::onReceiveMetadata, with the stream kind.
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
  // A captured frame of the local screen / main stream before encoding, on
  // the capture source's delivery thread after the local processing; the
  // return value is not used.
  virtual bool onLocalScreenFrame(IVideoFrame* frame) = 0;
  virtual bool onLocalVideoFrame(IVideoFrame* frame) = 0;
  // A decoded frame of `user_id`'s screen / main stream in `room_id`, on
  // the thread that renders that stream (the video decoding thread); the
  // return value is not used.
  virtual bool onRemoteScreenFrame(const char* room_id,
                                   const char* user_id,
                                   IVideoFrame* frame) = 0;
  virtual bool onRemoteVideoFrame(const char* room_id,
                                  const char* user_id,
                                  IVideoFrame* frame) = 0;
  // A frame merged from two users' streams; not delivered by this engine
  // yet.
  virtual bool onMergeFrame(const char* room_id,
                            const char* user_id,
                            IVideoFrame* frame) = 0;

 protected:
  virtual ~IVideoFrameObserver() {}
};

// Encoded video of the local streams, as sent.
class ILocalEncodedVideoFrameObserver {
 public:
  // An encoded frame of the local `type` stream, valid during the call
  // only; the main stream's frames start at a key frame. Not delivered by
  // this engine yet: the send path does not hand encoded frames out.
  virtual void onLocalEncodedVideoFrame(StreamIndex type,
                                        const IEncodedVideoFrame& frame) = 0;

 protected:
  virtual ~ILocalEncodedVideoFrameObserver() {}
};

// Encoded video of each remote stream, as received.
class IRemoteEncodedVideoFrameObserver {
 public:
  // An encoded frame of the remote stream `stream_info`, valid during the
  // call only. Not delivered by this engine yet.
  virtual void onRemoteEncodedVideoFrame(const RemoteStreamKey& stream_info,
                                         const IEncodedVideoFrame& frame) = 0;

 protected:
  virtual ~IRemoteEncodedVideoFrameObserver() {}
};

// Encoded audio of the local main stream. The engine keeps the
// registration; frames reach it where the send path hands them out.
class ILocalEncodedAudioFrameObserver {
 public:
  // An encoded audio frame of the local `type` stream, valid during the
  // call only. Not delivered by this engine yet.
  virtual void onLocalEncodedAudioFrame(StreamIndex type,
                                        const IEncodedAudioFrame& frame) = 0;

 protected:
  virtual ~ILocalEncodedAudioFrameObserver() {}
};

// Encoded audio of each remote stream, as received.
class IRemoteEncodedAudioFrameObserver {
 public:
  // An encoded audio frame of the remote stream `stream_info`, valid during
  // the call only. Not delivered by this engine yet.
  virtual void onRemoteEncodedAudioFrame(const RemoteStreamKey& stream_info,
                                         const IEncodedAudioFrame& frame) = 0;

 protected:
  virtual ~IRemoteEncodedAudioFrameObserver() {}
};

// Decoded audio of each remote stream.
class IRemoteAudioFrameObserver {
 public:
  // One decoded 10 ms frame of the remote stream `stream_info`, valid
  // during the call only, on the thread that decodes it; frames
  // keep coming whatever enableAudioFrameCallback says.
  virtual void onRemoteAudioFrame(const IAudioFrame& audio_frame,
                                  const RemoteStreamKey& stream_info) = 0;

 protected:
  virtual ~IRemoteAudioFrameObserver() {}
};

// Raw audio at the points enabled with enableAudioFrameCallback.
class IAudioFrameObserver {
 public:
  // The captured microphone audio (after the engine's processing), in the
  // format given to enableAudioFrameCallback, on a thread of the audio
  // engine.
  virtual void onRecordAudioFrame(const IAudioFrame& audio_frame) = 0;
  // The mixed audio about to be played, on a thread of the audio engine.
  virtual void onPlaybackAudioFrame(const IAudioFrame& audio_frame) = 0;
  // One remote user's decoded audio before mixing, on the thread that
  // decodes it.
  virtual void onRemoteUserAudioFrame(const RemoteStreamKey& stream_info,
                                      const IAudioFrame& audio_frame) = 0;
  // The local recording mixed with the playback, on a thread of the audio
  // engine.
  virtual void onMixedAudioFrame(const IAudioFrame& audio_frame) = 0;
  // The captured screen audio, on a thread of the audio engine.
  virtual void onRecordScreenAudioFrame(const IAudioFrame& audio_frame) = 0;

 protected:
  virtual ~IAudioFrameObserver() {}
};

// Custom payload encryption. Each call transforms `size` octets of `data`
// into `out` (at most `out_capacity` octets) and returns the written length;
// 0, a negative value or more than the capacity drops the payload.
class IEncryptHandler {
 public:
  // Seals one outgoing audio or video payload; `out_capacity` is 1.2 times
  // `size` plus one (at least 10, at most 1000 for audio). Called on the
  // media sending threads.
  virtual int onEncryptRawData(const uint8_t* data,
                               int size,
                               uint8_t* out,
                               int out_capacity) = 0;
  // Opens one received payload that the far end's handler sealed, with the
  // same capacity rule; called on the media receiving threads.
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
  // The engine starts taking pushed encoded frames of the `index` stream:
  // start encoding. Called on a thread of the engine's video pipeline.
  virtual void onStart(StreamIndex index) = 0;
  // The engine stops taking them: stop encoding.
  virtual void onStop(StreamIndex index) = 0;
  // The target frame rate and bitrate of simulcast layer `video_index`
  // (0 the largest) changed.
  virtual void onRateUpdate(StreamIndex index,
                            int32_t video_index,
                            VideoRateInfo info) = 0;
  // A receiver needs a key frame of layer `video_index`: encode the next
  // frame as one.
  virtual void onRequestKeyFrame(StreamIndex index, int32_t video_index) = 0;

 protected:
  virtual ~IExternalVideoEncoderEventHandler() {}
};

}  // namespace vexortc

#endif  // VEXORTC_VEXO_RTC_FRAME_OBSERVER_H_
