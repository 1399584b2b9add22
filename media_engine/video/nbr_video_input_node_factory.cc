#include "media_engine/video/nbr_video_input_node_factory.h"

#include <utility>

#include "base/rtc/logging.h"

namespace nbr {

int NBRVideoIdleSource::register_source_callback(
    vexo::NBRVideoSourceCallback* /*sink*/) {
  return 0;
}

int NBRVideoIdleSource::deregister_source_callback(
    vexo::NBRVideoSourceCallback* /*sink*/) {
  return 0;
}

int NBRVideoIdleSource::start(
    const vexo::NBRVideoCaptureCapability* /*capability*/) {
  return 0;
}

int NBRVideoIdleSource::stop() {
  return 0;
}

int NBRVideoIdleSource::uninit() {
  return 0;
}

int NBRVideoIdleSource::set_event_observer(
    vexo::NBRVideoCaptureEventObserver* /*observer*/) {
  return 0;
}

NBRVideoInputNodeFactory::~NBRVideoInputNodeFactory() {
  // Nodes that outlive the factory must not call back into it.
  for (NBRVideoInputNode* node : live_nodes_)
    node->ForgetFactory();
}

std::unique_ptr<vexo::VideoCaptureSource>
NBRVideoInputNodeFactory::MakeCameraSource() {
  return std::make_unique<NBRVideoIdleSource>();
}

std::unique_ptr<vexo::VideoCaptureSource>
NBRVideoInputNodeFactory::MakeScreenSource() {
  return nullptr;
}

std::unique_ptr<vexo::VideoCaptureSource>
NBRVideoInputNodeFactory::MakeFileSource() {
  return nullptr;
}

std::vector<NBRVideoCameraDevice> NBRVideoInputNodeFactory::EnumerateCameras() {
  return {NBRVideoCameraDevice{}};
}

const std::vector<NBRVideoCameraDevice>&
NBRVideoInputNodeFactory::camera_devices() {
  if (!cameras_enumerated_) {
    camera_list_ = EnumerateCameras();
    cameras_enumerated_ = true;
  }
  return camera_list_;
}

std::unique_ptr<NBRNode> NBRVideoInputNodeFactory::create(void* argument) {
  const VideoInputNodeParams* given =
      NBRSettingsAs<VideoInputNodeParams>(argument);
  VideoInputNodeParams defaults;
  const VideoInputNodeParams& params = given ? *given : defaults;
  RTC_LOG(LS_INFO) << "Creating video input node, source type: "
                   << params.source_kind;
  vexo::VideoCaptureSource* source = nullptr;
  switch (params.source_kind) {
    case kVideoInputCamera:
      source = get_camera_source(params.camera_unique_id);
      break;
    case kVideoInputScreen:
      RTC_LOG(LS_INFO) << "create screen source!";
      if (!screen_source_) {
        RTC_LOG(LS_INFO) << "create new screen source!";
        screen_source_ = MakeScreenSource();
      }
      source = screen_source_.get();
      break;
    case kVideoInputFile:
      source = get_file_source(params.file_path);
      break;
    case kVideoInputExternal:
      source = params.external_source;
      external_source_ = source;
      break;
    default:
      RTC_LOG(LS_ERROR) << "video source type was invalid!";
      break;
  }
  if (!source) {
    RTC_LOG(LS_ERROR) << "create video source failed!";
    return nullptr;
  }
  auto node = std::make_unique<NBRVideoInputNode>(this, params, source);
  live_nodes_.insert(node.get());
  if (params.source_kind == kVideoInputCamera)
    nodes_by_camera_[camera_id_of(source)] = node.get();
  return node;
}

vexo::VideoCaptureSource* NBRVideoInputNodeFactory::get_camera_source(
    const std::string& unique_id) {
  std::string id = unique_id;
  if (id.empty()) {
    const std::vector<NBRVideoCameraDevice>& devices = camera_devices();
    if (devices.empty()) {
      RTC_LOG(LS_ERROR) << "no available camera!";
      return nullptr;
    }
    id = devices.front().unique_id;
  }
  RTC_LOG(LS_INFO) << "camera_id: " << id;
  std::unique_ptr<vexo::VideoCaptureSource>& entry = camera_sources_[id];
  if (!entry)
    entry = MakeCameraSource();
  vexo::VideoCaptureSource* source = entry.get();
  if (!source)
    camera_sources_.erase(id);
  return source;
}

vexo::VideoCaptureSource* NBRVideoInputNodeFactory::get_file_source(
    const std::string& path) {
  RTC_LOG(LS_INFO) << "create file source!";
  std::unique_ptr<vexo::VideoCaptureSource>& entry = file_sources_[path];
  if (!entry)
    entry = MakeFileSource();
  vexo::VideoCaptureSource* source = entry.get();
  if (!source)
    file_sources_.erase(path);
  return source;
}

std::string NBRVideoInputNodeFactory::camera_id_of(
    const vexo::VideoCaptureSource* source) const {
  for (const auto& entry : camera_sources_) {
    if (entry.second.get() == source)
      return entry.first;
  }
  return std::string();
}

NBRVideoInputNode* NBRVideoInputNodeFactory::node_of_camera(
    const std::string& unique_id) const {
  auto it = nodes_by_camera_.find(unique_id);
  return it == nodes_by_camera_.end() ? nullptr : it->second;
}

void NBRVideoInputNodeFactory::OnNodeDestroyed(NBRVideoInputNode* node) {
  live_nodes_.erase(node);
  for (auto it = nodes_by_camera_.begin(); it != nodes_by_camera_.end();) {
    if (it->second == node)
      it = nodes_by_camera_.erase(it);
    else
      ++it;
  }
}

bool NBRVideoInputNodeFactory::SwitchCamera(const std::string& old_id,
                                            const std::string& new_id) {
  if (old_id == new_id || new_id.empty()) {
    RTC_LOG(LS_ERROR) << "camera id error! old unique id: " << old_id
                      << ", new unique id: " << new_id;
    return false;
  }
  auto it = nodes_by_camera_.find(old_id);
  if (it == nodes_by_camera_.end() || !it->second) {
    RTC_LOG(LS_ERROR) << "node is not exist! old unique id: " << old_id;
    return false;
  }
  NBRVideoInputNode* node = it->second;
  vexo::VideoCaptureSource* source = get_camera_source(new_id);
  if (!node->SwitchSource(source)) {
    RTC_LOG(LS_ERROR) << "switch camera failed! new_camera: " << source;
    return false;
  }
  nodes_by_camera_.erase(it);
  nodes_by_camera_[new_id] = node;
  // Another node over the old camera may still be registered with its
  // source: keep the source alive until the factory goes.
  auto old_source = camera_sources_.find(old_id);
  if (old_source != camera_sources_.end()) {
    retired_sources_.push_back(std::move(old_source->second));
    camera_sources_.erase(old_source);
  }
  return true;
}

}  // namespace nbr
