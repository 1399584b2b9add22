#include "features/transcoding_data_manager.h"

#include <json/json.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/base64.h"
#include "features/transcoding/rgba_jpeg_encoder.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace transcoding_data_manager {

using nbr::NBRVideoFrame;

constexpr char kSourceFile[] = "transcoding_data_manager.cc";
constexpr char kTag[] = "Transcode";
// Transcoder event messages (bus type) and their "image error" kind.
constexpr int32_t kTranscoderEventType = 0x10015;
constexpr int32_t kImageError = 4;
constexpr int32_t kFailureCode = 10009;
constexpr size_t kMaxBodyLength = 64000;
constexpr int kJpegBufferSize = 524288;

int32_t Even(int64_t n) {
  return static_cast<int32_t>(2 * (n / 2));
}

std::string RoomKey(const EngineContextRef& engine) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine);
  return properties ? properties->GetRoomKey() : std::string();
}

// One RGBA picture: width x height pixels, rows of `stride` octets.
struct Picture {
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// An RGBA canvas with one background pixel.
class Canvas {
 public:
  Canvas(int32_t width, int32_t height, uint32_t rgb)
      : width_(width), height_(height) {
    pixels_.resize(static_cast<size_t>(width) * 4 * height);
    background_[0] = static_cast<uint8_t>(rgb >> 16);
    background_[1] = static_cast<uint8_t>(rgb >> 8);
    background_[2] = static_cast<uint8_t>(rgb);
    background_[3] = 255;
    Fill(0, 0, width, height);
  }

  const uint8_t* data() const { return pixels_.data(); }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Background over the rectangle, cut at the canvas edges.
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!Clip(&x, &y, &w, &h, nullptr, nullptr))
      return;
    for (int32_t row = 0; row < h; ++row) {
      uint8_t* out = Row(y + row) + static_cast<size_t>(x) * 4;
      for (int32_t col = 0; col < w; ++col)
        std::copy(background_, background_ + 4, out + 4 * col);
    }
  }

  // The picture in front of the canvas at (x, y), premultiplied "over" row
  // by row, cut at the canvas edges; the canvas stays opaque.
  void Blend(const Picture& picture, int32_t x, int32_t y) {
    int32_t w = picture.width;
    int32_t h = picture.height;
    int32_t skip_x = 0;
    int32_t skip_y = 0;
    if (!Clip(&x, &y, &w, &h, &skip_x, &skip_y))
      return;
    const uint8_t* source = picture.pixels +
                            static_cast<size_t>(skip_y) * picture.stride +
                            static_cast<size_t>(skip_x) * 4;
    uint8_t* target = Row(y) + static_cast<size_t>(x) * 4;
    libyuv::ARGBBlend(source, picture.stride, target, width_ * 4, target,
                      width_ * 4, w, h);
  }

 private:
  uint8_t* Row(int32_t y) {
    return pixels_.data() + static_cast<size_t>(y) * width_ * 4;
  }

  // Cuts the rectangle to the canvas; false when nothing is left. The skip
  // values receive how much was cut at the left and top.
  bool Clip(int32_t* x,
            int32_t* y,
            int32_t* w,
            int32_t* h,
            int32_t* skip_x,
            int32_t* skip_y) const {
    const int32_t left = std::max(*x, 0);
    const int32_t top = std::max(*y, 0);
    const int64_t right = std::min<int64_t>(int64_t{*x} + *w, width_);
    const int64_t bottom = std::min<int64_t>(int64_t{*y} + *h, height_);
    if (right <= left || bottom <= top)
      return false;
    if (skip_x)
      *skip_x = left - *x;
    if (skip_y)
      *skip_y = top - *y;
    *x = left;
    *y = top;
    *w = static_cast<int32_t>(right - left);
    *h = static_cast<int32_t>(bottom - top);
    return true;
  }

  int32_t width_;
  int32_t height_;
  uint8_t background_[4];
  std::vector<uint8_t> pixels_;
};

// The picture scaled to `w` x `h` with bilinear filtering.
std::vector<uint8_t> Scale(const NBRVideoFrame& frame, int32_t w, int32_t h) {
  std::vector<uint8_t> scaled(static_cast<size_t>(w) * 4 * h);
  libyuv::ARGBScale(frame.plane_data(0), frame.stride(0), frame.width(),
                    frame.height(), scaled.data(), w * 4, w, h,
                    libyuv::kFilterBilinear);
  return scaled;
}

// Draws one image region of the layout (fractions of the canvas) as its
// render mode says: 1 crops to cover, 2 fits inside with background bars,
// any other stretches.
void DrawRegion(Canvas* canvas,
                const vexortc::TranscoderLayoutRegion& region,
                const NBRVideoFrame& frame) {
  const int32_t W = canvas->width();
  const int32_t H = canvas->height();
  const int32_t x0 = Even(static_cast<int64_t>(region.x * W));
  const int32_t y0 = Even(static_cast<int64_t>(region.y * H));
  const int32_t rw = Even(static_cast<int64_t>(region.width * W));
  const int32_t rh = Even(static_cast<int64_t>(region.height * H));
  const int32_t iw = frame.width();
  const int32_t ih = frame.height();
  if (rw <= 0 || rh <= 0 || iw <= 0 || ih <= 0 || !frame.plane_data(0))
    return;
  const double picture_ratio = static_cast<double>(iw) / ih;
  const bool narrower = picture_ratio < static_cast<double>(rw) / rh;
  if (region.renderMode == 1) {
    // Cover: scale to fill the rectangle and keep the middle of the surplus.
    // Rounding may leave the scaled side a step short of the rectangle.
    const int32_t sw = std::max(
        rw, narrower ? rw : Even(static_cast<int64_t>(picture_ratio * rh)));
    const int32_t sh = std::max(
        rh, narrower ? Even(static_cast<int64_t>(rw / picture_ratio)) : rh);
    std::vector<uint8_t> scaled = Scale(frame, sw, sh);
    const size_t offset = static_cast<size_t>((sh - rh) / 2) * sw * 4 +
                          static_cast<size_t>((sw - rw) / 2) * 4;
    canvas->Blend({scaled.data() + offset, sw * 4, rw, rh}, x0, y0);
  } else if (region.renderMode == 2) {
    // Fit: the whole picture, centred, with background bars around it.
    const int32_t sw =
        narrower ? Even(static_cast<int64_t>(picture_ratio * rh)) : rw;
    const int32_t sh =
        narrower ? rh : Even(static_cast<int64_t>(rw / picture_ratio));
    canvas->Fill(x0, y0, rw, rh);
    if (sw <= 0 || sh <= 0)
      return;
    std::vector<uint8_t> scaled = Scale(frame, sw, sh);
    canvas->Blend({scaled.data(), sw * 4, sw, sh}, x0 + (rw - sw) / 2,
                  y0 + (rh - sh) / 2);
  } else {
    std::vector<uint8_t> scaled = Scale(frame, rw, rh);
    canvas->Blend({scaled.data(), rw * 4, rw, rh}, x0, y0);
  }
}

bool InUnitSquare(const vexortc::TranscoderLayoutRegion& region) {
  return region.x >= 0 && region.x < 1 && region.y >= 0 && region.y < 1 &&
         region.width > 0 && region.width <= 1 && region.height > 0 &&
         region.height <= 1;
}

std::string TextOf(const char* text) {
  return text ? std::string(text) : std::string();
}

}  // namespace transcoding_data_manager

using nbr::NBRVideoFrame;
using transcoding_data_manager::kTag;

#define TRANSCODING_DATA_LOG(severity, function)                       \
  EngineLogMessage(                                                    \
      severity,                                                        \
      SourceLocation(transcoding_data_manager::kSourceFile, __LINE__), \
      function, kTag)

TranscodingDataManager::TranscodingDataManager(const EngineContextRef& engine)
    : engine_(engine) {
  task_images_.max_load_factor(1.0f);
  layout_uids_.max_load_factor(1.0f);
  image_sent_.max_load_factor(1.0f);
}

TranscodingDataManager::~TranscodingDataManager() = default;

void TranscodingDataManager::BeginLayoutUpdate(const char* task_id) {
  if (!task_id)
    return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (updating_)
    return;
  updating_ = true;
  layout_uids_[task_id].clear();
}

void TranscodingDataManager::AddLayoutRegion(
    int32_t type,
    const char* task_id,
    const char* uid,
    const uint8_t* data,
    const vexortc::TranscoderLayoutRegionDataParam& size) {
  if (!task_id || !uid)
    return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = layout_uids_.find(task_id);
  if (it != layout_uids_.end())
    it->second.insert(uid);
  if (type == 1 && data)
    AddClientMixImage(task_id, uid, data, size.imageWidth, size.imageHeight);
}

void TranscodingDataManager::EndLayoutUpdate(const char* task_id) {
  if (!task_id)
    return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  updating_ = false;
  auto uids = layout_uids_.find(task_id);
  auto images = task_images_.find(task_id);
  if (uids == layout_uids_.end() || images == task_images_.end())
    return;
  TaskImages& pictures = images->second;
  for (auto it = pictures.begin(); it != pictures.end();) {
    if (uids->second.count(it->first)) {
      ++it;
      continue;
    }
    stored_image_size_ -=
        int64_t{it->second->width()} * 4 * it->second->height();
    it = pictures.erase(it);
  }
}

int TranscodingDataManager::AddClientMixImage(const char* task_id,
                                              const char* uid,
                                              const uint8_t* data,
                                              int32_t width,
                                              int32_t height) {
  if (!task_id || !uid || !data || width <= 0 || height <= 0) {
    TRANSCODING_DATA_LOG(kEngineLogWarning, "AddClientMixImage")
        << "TranscodingDataManager refuses an image without pixels or size";
    return -1;
  }
  std::lock_guard<std::recursive_mutex> lock(lock_);
  const int64_t size = int64_t{width} * 4 * height;
  // Sizes that cannot be addressed as one plane count as over the budget.
  const bool addressable = size <= INT32_MAX;
  TaskImages& pictures = task_images_[task_id];
  auto stored = pictures.find(uid);
  if (stored != pictures.end()) {
    const int64_t old =
        int64_t{stored->second->width()} * 4 * stored->second->height();
    if (!addressable || stored_image_size_ + size - old > kMaxStoredImageSize) {
      ReportRtcError(engine_, transcoding_data_manager::RoomKey(engine_),
                     "ClientMixImage_Error",
                     transcoding_data_manager::kFailureCode);
      PostImageError(task_id, kImageErrorCode);
      return -1;
    }
  }
  int64_t others = stored_image_size_;
  if (stored != pictures.end())
    others -= int64_t{stored->second->width()} * 4 * stored->second->height();
  if (!addressable || others + size > kMaxStoredImageSize) {
    PostImageError(task_id, kImageErrorCode);
    return -1;
  }
  auto memory =
      std::make_shared<nbr::NBRCpuMemory>(static_cast<uint64_t>(size));
  if (!memory->mutable_data()) {
    TRANSCODING_DATA_LOG(kEngineLogWarning, "AddClientMixImage")
        << "TranscodingDataManager cannot allocate " << size << " octets";
    return -1;
  }
  std::copy(data, data + size, memory->mutable_data());
  memory->set_size(static_cast<uint64_t>(size));
  auto frame = std::make_shared<NBRVideoFrame>(nbr::kPixelFormatRGBA);
  frame->set_width(width);
  frame->set_height(height);
  frame->set_rotation(0);
  frame->set_memory(memory);
  frame->set_plane_data(0, memory->mutable_data());
  frame->set_stride(0, width * 4);
  stored_image_size_ = others + size;
  pictures[uid] = std::move(frame);
  return 0;
}

std::unique_ptr<NBRVideoFrame> TranscodingDataManager::GetClientMixImage(
    const char* task_id,
    const char* uid) {
  if (!task_id || !uid)
    return nullptr;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto task = task_images_.find(task_id);
  if (task == task_images_.end())
    return nullptr;
  auto stored = task->second.find(uid);
  if (stored == task->second.end())
    return nullptr;
  const NBRVideoFrame& source = *stored->second;
  auto frame = std::make_unique<NBRVideoFrame>(source.pixel_format());
  frame->set_width(source.width());
  frame->set_height(source.height());
  frame->set_rotation(source.rotation());
  frame->set_memory(source.first_memory());
  frame->set_plane_data(0, source.plane_data(0));
  frame->set_stride(0, source.stride(0));
  return frame;
}

void TranscodingDataManager::RemoveTaskImages(const char* task_id) {
  if (!task_id)
    return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto task = task_images_.find(task_id);
  if (task == task_images_.end())
    return;
  for (const auto& picture : task->second)
    stored_image_size_ -=
        int64_t{picture.second->width()} * 4 * picture.second->height();
  task_images_.erase(task);
}

void TranscodingDataManager::RemoveClientMixImage(const char* task_id,
                                                  const char* uid) {
  if (!task_id || !uid)
    return;
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto task = task_images_.find(task_id);
  if (task == task_images_.end())
    return;
  auto stored = task->second.find(uid);
  if (stored == task->second.end())
    return;
  stored_image_size_ -=
      int64_t{stored->second->width()} * 4 * stored->second->height();
  task->second.erase(stored);
}

std::string TranscodingDataManager::ComposeServerMixImage(
    const char* task_id,
    vexortc::ITranscoderParam* param,
    int32_t target) {
  using transcoding_data_manager::Canvas;
  if (!task_id || !param)
    return std::string();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto task = task_images_.find(task_id);
  if (task == task_images_.end() || task->second.empty())
    return std::string();
  const vexortc::TranscodingVideoConfig video = param->getVideoConfig();
  const int32_t W = video.width;
  const int32_t H = video.height;
  if (W <= 0 || H <= 0 || int64_t{W} * 4 * H > INT32_MAX)
    return std::string();

  std::vector<vexortc::TranscoderLayoutRegion> candidates;
  const int32_t count = param->getRegionCount();
  for (int32_t i = 0; i < count; ++i) {
    vexortc::TranscoderLayoutRegion region = param->getRegion(i);
    if (region.type == 1 && transcoding_data_manager::InUnitSquare(region))
      candidates.push_back(region);
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const vexortc::TranscoderLayoutRegion& a,
                      const vexortc::TranscoderLayoutRegion& b) {
                     return a.zOrder < b.zOrder;
                   });

  uint32_t background = 0;
  const char* colour = param->getBackgroundColor();
  if (colour && colour[0] && colour[1])
    background = static_cast<uint32_t>(std::strtoul(colour + 1, nullptr, 16));
  background &= 0xFFFFFF;

  std::vector<uint8_t> jpeg;
  int size = 0;
  try {
    Canvas canvas(W, H, background);
    for (const auto& region : candidates) {
      auto stored =
          task->second.find(transcoding_data_manager::TextOf(region.uid));
      if (stored == task->second.end())
        continue;
      transcoding_data_manager::DrawRegion(&canvas, region, *stored->second);
    }
    jpeg.resize(transcoding_data_manager::kJpegBufferSize);
    // Compression factor in hundredths: 0.10 first, lowered by 0.01 while
    // the picture is above the target, down to 0.02.
    for (int factor = 10;; --factor) {
      size = transcoding_data_manager::kJpegBufferSize;
      EncodeRgbaToJpeg(canvas.data(), W, H, jpeg.data(), &size,
                       static_cast<float>(factor) / 100.0f);
      if (size <= target || factor <= 2)
        break;
    }
  } catch (const std::bad_alloc&) {
    TRANSCODING_DATA_LOG(kEngineLogWarning, "ComposeServerMixImage")
        << "TranscodingDataManager cannot allocate the canvas " << W << "x"
        << H;
    return std::string();
  }
  if (size <= 0)
    return std::string();
  return rtc::Base64::Encode(

      std::string(reinterpret_cast<const char*>(jpeg.data()),
                  static_cast<size_t>(size)));
}

std::string TranscodingDataManager::GetServerMixImageJson(
    const char* task_id,
    vexortc::ITranscoderParam* param,
    int32_t target) {
  if (!task_id || !param)
    return std::string();
  std::lock_guard<std::recursive_mutex> lock(lock_);
  int32_t& sent = image_sent_.emplace(task_id, 0).first->second;
  const std::string image = ComposeServerMixImage(task_id, param, target);
  if (image.size() > 2) {
    sent = 1;
  } else if (sent == 0) {
    return std::string();
  } else {
    // One body without a picture withdraws the one sent before.
    sent = 0;
  }
  TRANSCODING_DATA_LOG(kEngineLogInfo, "GetServerMixImageJson")
      << "TranscodingDataManager TranscoderParam, construct json content";

  // The parameter's own body gives the audio, video, layout and task
  // blocks; the root and the regions are then made the server-mix form.
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string body = transcoding_data_manager::TextOf(
      param->flatten("transcode", "layoutChanged"));
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(body.data(), body.data() + body.size(), &root, &errors) ||
      !root.isObject())
    return std::string();
  root["mixingType"] = 0;
  root["taskId"] = task_id;
  Json::Value& meta = root["transcodeMeta"];
  meta.removeMember("control");
  Json::Value& layout = meta["layout"];
  const vexortc::TranscodingVideoConfig video = param->getVideoConfig();
  if (layout["regions"].isArray()) {
    Json::Value regions(Json::arrayValue);
    bool first_image = true;
    for (const Json::Value& region : layout["regions"]) {
      if (region["type"].asInt() != 1) {
        regions.append(region);
        continue;
      }
      if (!first_image)
        continue;
      first_image = false;
      Json::Value picture = region;
      picture["x"] = 0.0;
      picture["y"] = 0.0;
      picture["w"] = 1.0;
      picture["h"] = 1.0;
      picture["alpha"] = 1.0;
      picture["zorder"] = 0;
      picture["data"] = image;
      Json::Value& data_param = picture["dataParam"];
      data_param["dataType"] = "jpeg";
      data_param["imageWidth"] = video.width;
      data_param["imageHeight"] = video.height;
      regions.append(picture);
    }
    layout["regions"] = regions;
  }
  std::string text = JsonToText(root);
  if (text.size() > transcoding_data_manager::kMaxBodyLength) {
    ReportRtcError(engine_, transcoding_data_manager::RoomKey(engine_),
                   "ServerMixImage_Error",
                   transcoding_data_manager::kFailureCode);
    PostImageError(task_id, kImageErrorCode);
    return std::string();
  }
  return text;
}

void TranscodingDataManager::PostImageError(const char* task_id,
                                            int32_t error_code) {
  if (!task_id)
    return;
  auto int_value = [](int32_t value, const std::string& text) {
    return std::make_shared<BusParam>(std::make_shared<int32_t>(value),
                                      std::make_shared<std::string>(text));
  };
  auto task_text = std::make_shared<std::string>(task_id);
  BusMessage message(
      transcoding_data_manager::kTranscoderEventType,
      SourceLocation(transcoding_data_manager::kSourceFile, __LINE__));
  message.AddParam(
      "transcoder_event",
      int_value(transcoding_data_manager::kImageError, "unknow_conversion"));
  message.AddParam("task_id", std::make_shared<BusParam>(task_text, task_text));
  message.AddParam("error_code",
                   int_value(error_code, std::to_string(error_code)));
  message.Post(engine_);
}

std::set<std::string> TranscodingDataManager::LayoutUids(
    const std::string& task_id) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  auto it = layout_uids_.find(task_id);
  return it == layout_uids_.end() ? std::set<std::string>() : it->second;
}

int64_t TranscodingDataManager::StoredImageSize() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  return stored_image_size_;
}

#undef TRANSCODING_DATA_LOG

std::weak_ptr<TranscodingDataManager> GetTranscodingDataManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<TranscodingDataManager>(
      kSlotTranscodingDataManager);
}

void RegisterLayoutImages(const EngineContextRef& engine,
                          const char* task_id,
                          vexortc::ITranscoderParam* param) {
  std::shared_ptr<TranscodingDataManager> manager =
      GetTranscodingDataManager(engine).lock();
  if (!manager || !param)
    return;
  manager->BeginLayoutUpdate(task_id);
  int32_t count = param->getRegionCount();
  for (int32_t i = 0; i < count; ++i) {
    vexortc::TranscoderLayoutRegion region = param->getRegion(i);
    manager->AddLayoutRegion(region.type, task_id, region.uid, region.data,
                             region.dataParam);
  }
  manager->EndLayoutUpdate(task_id);
}

void CreateTranscodingDataManager(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotTranscodingDataManager))
    engine.SetComponent(kSlotTranscodingDataManager,
                        std::make_shared<TranscodingDataManager>(engine));
}

void DestroyTranscodingDataManager(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotTranscodingDataManager))
    engine.RemoveComponent(kSlotTranscodingDataManager);
}

}  // namespace vexo
