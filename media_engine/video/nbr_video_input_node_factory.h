/*
 * NBRVideoInputNodeFactory: makes the video input nodes of the media
 * engine's video input pipelines (node kind "video_input") and owns the
 * capture sources it makes for them: one per camera unique id, one per file
 * path and one screen source. An external source is the caller's.
 *
 * The camera source this build makes (NBRVideoIdleSource) captures nothing;
 * there are no screen or file sources. Real frames reach an input node
 * through an external source, normally a relay source.
 *
 * A camera switch replaces a node's source; the replaced camera source is
 * kept (retired) until the factory goes, because another node over the same
 * camera may still be registered with it. Not thread-safe: the media
 * engine's thread uses it.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_INPUT_NODE_FACTORY_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_INPUT_NODE_FACTORY_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/video/nbr_video_input_node.h"
#include "media_engine/video/video_capture_source.h"

namespace nbr {

// A capture source whose operations do nothing and answer 0.
class NBRVideoIdleSource : public vexo::VideoCaptureSource {
 public:
  int register_source_callback(vexo::NBRVideoSourceCallback* sink) override;
  int deregister_source_callback(vexo::NBRVideoSourceCallback* sink) override;
  int start(const vexo::NBRVideoCaptureCapability* capability) override;
  int stop() override;
  int uninit() override;
  int set_event_observer(vexo::NBRVideoCaptureEventObserver* observer) override;
};

struct NBRVideoCameraDevice {
  std::string unique_id;
  std::string name;
};

class NBRVideoInputNodeFactory : public NBRNodeFactory {
 public:
  NBRVideoInputNodeFactory() = default;
  ~NBRVideoInputNodeFactory() override;

  NBRVideoInputNodeFactory(const NBRVideoInputNodeFactory&) = delete;
  NBRVideoInputNodeFactory& operator=(const NBRVideoInputNodeFactory&) = delete;

  // `argument` is a VideoInputNodeParams record (defaults when absent).
  // Null when no source could be had for the parameters' kind.
  std::unique_ptr<NBRNode> create(void* argument) override;

  // The source of a camera (the first camera for an empty id), made on
  // first use; null when there is no camera.
  vexo::VideoCaptureSource* get_camera_source(const std::string& unique_id);
  // The source of a file; this build makes none (null).
  vexo::VideoCaptureSource* get_file_source(const std::string& path);
  // The cameras, enumerated once.
  const std::vector<NBRVideoCameraDevice>& camera_devices();
  // The unique id whose camera source is `source`; empty when none.
  std::string camera_id_of(const vexo::VideoCaptureSource* source) const;
  // Moves the node made for `old_id` over to the camera `new_id`.
  bool SwitchCamera(const std::string& old_id, const std::string& new_id);

  // Called by a node this factory made when it goes.
  void OnNodeDestroyed(NBRVideoInputNode* node);

  // For inspection.
  NBRVideoInputNode* node_of_camera(const std::string& unique_id) const;
  size_t camera_source_count() const { return camera_sources_.size(); }
  size_t retired_source_count() const { return retired_sources_.size(); }
  vexo::VideoCaptureSource* external_source() const { return external_source_; }

 protected:
  // Source makers; the screen and file makers of this build make none.
  virtual std::unique_ptr<vexo::VideoCaptureSource> MakeCameraSource();
  virtual std::unique_ptr<vexo::VideoCaptureSource> MakeScreenSource();
  virtual std::unique_ptr<vexo::VideoCaptureSource> MakeFileSource();
  // The camera enumeration: one device with empty texts.
  virtual std::vector<NBRVideoCameraDevice> EnumerateCameras();

 private:
  std::map<std::string, std::unique_ptr<vexo::VideoCaptureSource>>
      camera_sources_;
  std::map<std::string, std::unique_ptr<vexo::VideoCaptureSource>>
      file_sources_;
  std::unique_ptr<vexo::VideoCaptureSource> screen_source_;
  vexo::VideoCaptureSource* external_source_ = nullptr;
  std::vector<NBRVideoCameraDevice> camera_list_;
  bool cameras_enumerated_ = false;
  std::map<std::string, NBRVideoInputNode*> nodes_by_camera_;
  // Every node made here and still alive.
  std::set<NBRVideoInputNode*> live_nodes_;
  // Camera sources replaced by a switch; freed with the factory.
  std::vector<std::unique_ptr<vexo::VideoCaptureSource>> retired_sources_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_INPUT_NODE_FACTORY_H_
