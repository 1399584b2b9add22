// Engine component of live transcoding: the transcoding data manager
// (slot 39), which keeps the pictures of the layouts' image regions. The
// client-side mixing's local control messager (slot 31) is in
// features/transcoding/local_control_message.h.
#ifndef FEATURES_TRANSCODING_DATA_MANAGER_H_
#define FEATURES_TRANSCODING_DATA_MANAGER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace nbr {
class NBRVideoFrame;
}  // namespace nbr

namespace vexo {

// Pictures of image regions by transcoding task and region uid. A client-side
// mixer draws them itself (GetClientMixImage); for a server-side mix the
// manager draws a task's pictures onto one canvas and sends it as a JPEG in
// the layout body (GetServerMixImageJson). Every operation holds one
// recursive lock for its whole body.
class TranscodingDataManager {
 public:
  // All stored pictures together: three 3840 x 2160 RGBA pictures.
  static constexpr int64_t kMaxStoredImageSize = 99532800;
  // The error code of a task whose picture could not be kept or sent.
  static constexpr int32_t kImageErrorCode = 1100;

  explicit TranscodingDataManager(const EngineContextRef& engine);
  ~TranscodingDataManager();
  TranscodingDataManager(const TranscodingDataManager&) = delete;
  TranscodingDataManager& operator=(const TranscodingDataManager&) = delete;

  // Starts registering a task's layout; a second begin before the end is
  // ignored.
  void BeginLayoutUpdate(const char* task_id);
  // Notes the region's uid for the layout being registered and stores the
  // picture of an image region (type 1).
  void AddLayoutRegion(int32_t type,
                       const char* task_id,
                       const char* uid,
                       const uint8_t* data,
                       const vexortc::TranscoderLayoutRegionDataParam& size);
  // Ends the registration: pictures whose uid the layout no longer names are
  // dropped.
  void EndLayoutUpdate(const char* task_id);

  // Copies `width` x `height` RGBA pixels under (task, uid), replacing the
  // picture stored there. 0, or -1 when refused (bad arguments, or the
  // pictures would pass kMaxStoredImageSize: the task then gets image error
  // 1100 and the previous picture stays).
  int AddClientMixImage(const char* task_id,
                        const char* uid,
                        const uint8_t* data,
                        int32_t width,
                        int32_t height);
  // A new frame sharing the stored picture's pixels, or null.
  std::unique_ptr<nbr::NBRVideoFrame> GetClientMixImage(const char* task_id,
                                                        const char* uid);
  void RemoveTaskImages(const char* task_id);
  void RemoveClientMixImage(const char* task_id, const char* uid);

  // The task's image regions drawn on one canvas of the parameter's video
  // size, as Base64 of a JPEG of at most `target` octets where the encoder
  // can get there; empty when there is nothing to draw or encoding failed.
  std::string ComposeServerMixImage(const char* task_id,
                                    vexortc::ITranscoderParam* param,
                                    int32_t target);
  // The "layoutChanged" body whose first image region carries the composed
  // picture over the whole canvas; empty when there is nothing to send (no
  // picture now and none sent last time) or the body is too long.
  std::string GetServerMixImageJson(const char* task_id,
                                    vexortc::ITranscoderParam* param,
                                    int32_t target);
  // Posts a transcoder event of kind "image error" for the task.
  void PostImageError(const char* task_id, int32_t error_code);

  // The uids of the task's layout, in uid order.
  std::set<std::string> LayoutUids(const std::string& task_id);
  int64_t StoredImageSize();

 private:
  using TaskImages = std::map<std::string, std::shared_ptr<nbr::NBRVideoFrame>>;

  std::recursive_mutex lock_;
  EngineContextRef engine_;
  std::unordered_map<std::string, TaskImages> task_images_;
  std::unordered_map<std::string, std::set<std::string>> layout_uids_;
  std::unordered_map<std::string, int32_t> image_sent_;
  int64_t stored_image_size_ = 0;
  bool updating_ = false;
};

// Makes slot 39's manager when the slot is empty (create pass).
void CreateTranscodingDataManager(const EngineContextRef& engine);
// Clears slot 39 (destroy pass); the manager dies with its last reference.
void DestroyTranscodingDataManager(const EngineContextRef& engine);
std::weak_ptr<TranscodingDataManager> GetTranscodingDataManager(
    const EngineContextRef& engine);
// Registers the regions of a task's layout with the engine's manager; does
// nothing without a manager or parameter.
void RegisterLayoutImages(const EngineContextRef& engine,
                          const char* task_id,
                          vexortc::ITranscoderParam* param);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_DATA_MANAGER_H_
