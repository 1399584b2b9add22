// Recording stand-ins for the engine's local and remote video tracks, which
// the room tests cannot link: they keep what the room hands them, so the
// tests can read it back. A test environment installs them as the room's
// track lookup and maker for the whole room test program, so every stream
// publisher and subscriber made in a test has one.
#ifndef TESTS_ROOM_STREAMS_ROOM_VIDEO_TRACK_DOUBLES_H_
#define TESTS_ROOM_STREAMS_ROOM_VIDEO_TRACK_DOUBLES_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "room/streams/local_publish_stream.h"
#include "room/streams/remote_media_tracks.h"

namespace vexo {
namespace room_test_doubles {

class RecordingLocalVideoTrack : public LocalVideoTrack {
 public:
  void SetStreamFlag(bool on) override { stream_flag_ = on; }
  bool stream_flag() const override { return stream_flag_; }
  void FrameTraceHook1(int32_t value) override { trace_value_ = value; }
  void FrameTraceHook2(int32_t value) override {
    (void)value;
    trace_value_ = 0;
  }
  int32_t trace_value() const { return trace_value_; }
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override {
    fail_report_manager_ = std::move(manager);
  }
  void SetObserverHolder(SharedObserverRef holder) override {
    observer_holder_ = std::move(holder);
  }
  void RegisterEvents(PublishTrackEvents* events) override { events_ = events; }
  PublishTrackEvents* events() const { return events_; }
  void NotifyFirstFrameSent(int32_t kind) {
    if (events_)
      events_->OnFirstFrameSent(kind);
  }
  void FillInLocalVideoProperty(SignalingStreamMedia* attributes) override {
    attributes->localvideo = stream_flag_;
    attributes->firstFrameSessionId = trace_value_;
  }
  void FillStats(StreamStatsEntry* entry) override { (void)entry; }

 private:
  bool stream_flag_ = true;
  int32_t trace_value_ = 0;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  SharedObserverRef observer_holder_;
  PublishTrackEvents* events_ = nullptr;
};

class RecordingRemoteVideoTrack : public RemoteVideoTrack {
 public:
  void SetSubscribeConfig(const SubscribeConfig& config) override {
    config_ = config;
  }
  const SubscribeConfig& subscribe_config() const { return config_; }
  void FillSubscribeConfig(SubscribeConfigInfo* info, bool recompute) override {
    (void)recompute;
    info->video = config_.sub_video;
    info->spatialLayer = config_.video_index;
    info->spatialSubLayer = config_.sub_video_index;
    info->priority = config_.priority;
    info->temporalLayer = config_.svc_layer;
    info->framerate = config_.framerate;
  }
  void SetRemoteStream(const RemoteStreamInfo& stream) override {
    stream_ = stream;
  }
  const RemoteStreamInfo& remote_stream() const { return stream_; }
  void SetClientRole(int32_t role) override { client_role_ = role; }
  int32_t client_role() const { return client_role_; }
  void SetSubscribeStartTime(int64_t monotonic_ms) override {
    subscribe_start_ms_ = monotonic_ms;
  }
  int64_t subscribe_start_ms() const { return subscribe_start_ms_; }
  void ApplySubscribeResolution() override { ++resolution_applications_; }
  void UpdateSubscribeVideoParams() override { ++post_updates_; }
  int32_t resolution_applications() const { return resolution_applications_; }
  int32_t post_updates() const { return post_updates_; }
  void RegisterEvents(SubscribeTrackEvents* events) override {
    events_ = events;
  }
  SubscribeTrackEvents* events() const { return events_; }
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override {
    fail_report_manager_ = std::move(manager);
  }
  void SetFrameTraceValue(uint16_t value) override {
    frame_trace_value_ = value;
    frame_trace_set_ = true;
  }
  void ClearFrameTraceValue() override { frame_trace_set_ = false; }
  bool frame_trace_set() const { return frame_trace_set_; }
  uint16_t frame_trace_value() const { return frame_trace_value_; }
  void OnFrameTraceHook3() override { ++trace_hook3_calls_; }
  void OnFrameTraceHook4() override { ++trace_hook4_calls_; }
  int32_t trace_hook3_calls() const { return trace_hook3_calls_; }
  int32_t trace_hook4_calls() const { return trace_hook4_calls_; }
  // The binding reaches the receive track as the engine's track hands it
  // on; state 3 goes to the sink for a binding set on a receive track.
  void SetAVSyncStateSink(std::function<void(int32_t)> sink) override {
    av_sync_state_sink_ = std::move(sink);
  }
  void SetAVSyncStreamId(const std::string& user_id,
                         const std::string& stream_id) override;
  const std::string& av_sync_user_id() const { return av_sync_user_id_; }
  const std::string& av_sync_stream_id() const override {
    return av_sync_stream_id_;
  }
  void PrepareReceiveTrack(nbr::VideoReceiveTrackParams* params) override {
    (void)params;
  }
  void SetReceiveTrack(nbr::NBRVideoReceiveTrackInterface* track) override;
  nbr::NBRVideoReceiveTrackInterface* receive_track() const override {
    return receive_track_;
  }

 private:
  void ForwardAVSyncStreamId();

  nbr::NBRVideoReceiveTrackInterface* receive_track_ = nullptr;
  std::function<void(int32_t)> av_sync_state_sink_;
  std::string av_sync_user_id_;
  std::string av_sync_stream_id_;
  SubscribeConfig config_;
  RemoteStreamInfo stream_;
  SubscribeTrackEvents* events_ = nullptr;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  int32_t client_role_ = 0;
  int64_t subscribe_start_ms_ = 0;
  int32_t resolution_applications_ = 0;
  int32_t post_updates_ = 0;
  uint16_t frame_trace_value_ = 0;
  bool frame_trace_set_ = false;
  int32_t trace_hook3_calls_ = 0;
  int32_t trace_hook4_calls_ = 0;
};

// The subscriber's or publisher's track as its recording double.
inline RecordingRemoteVideoTrack* Recording(RemoteVideoTrack* track) {
  return static_cast<RecordingRemoteVideoTrack*>(track);
}
inline RecordingLocalVideoTrack* Recording(LocalVideoTrack* track) {
  return static_cast<RecordingLocalVideoTrack*>(track);
}

}  // namespace room_test_doubles
}  // namespace vexo

#endif  // TESTS_ROOM_STREAMS_ROOM_VIDEO_TRACK_DOUBLES_H_
