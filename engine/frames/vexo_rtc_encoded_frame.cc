#include "engine/frames/vexo_rtc_encoded_frame.h"

#include <utility>

#include "media_engine/framework/nbr_memory.h"

namespace vexo {
namespace {

// Calls the application's release callback, carried as the block's user data.
void ReleaseApplicationData(void* data, size_t size, void* user) {
  (void)size;
  auto callback = reinterpret_cast<vexortc::FrameDataReleaseCallback>(user);
  if (callback)
    callback(data);
}

// A block around the caller's data, not copied; the caller's callback runs
// when the block goes. Without a callback the data stays the caller's.
std::shared_ptr<nbr::NBRCpuMemory> WrapApplicationData(
    uint8_t* data,
    uint64_t size,
    vexortc::FrameDataReleaseCallback callback) {
  const bool release = callback != nullptr && data != nullptr;
  auto memory = std::make_shared<nbr::NBRCpuMemory>(
      data, size, release, reinterpret_cast<void*>(callback));
  if (release)
    memory->set_release_callback(&ReleaseApplicationData);
  return memory;
}

}  // namespace

EncodedAudioFrameImpl::EncodedAudioFrameImpl()
    : unit_(std::make_unique<nbr::NBREncodedAudioUnit>()) {}

EncodedAudioFrameImpl::EncodedAudioFrameImpl(
    std::unique_ptr<nbr::NBREncodedAudioUnit> unit)
    : unit_(std::move(unit)) {}

EncodedAudioFrameImpl::~EncodedAudioFrameImpl() = default;

int EncodedAudioFrameImpl::codecType() const {
  if (!has_unit())
    return 0;
  switch (unit_->codec_id()) {
    case kOpusCodecId:
      return 1;
    case kAacCodecId:
      return 2;
    default:
      return 0;
  }
}

void EncodedAudioFrameImpl::setCodecType(int codec_type) {
  if (!has_unit())
    return;
  if (codec_type == 1)
    unit_->set_codec_id(kOpusCodecId);
  else if (codec_type == 2)
    unit_->set_codec_id(kAacCodecId);
}

int EncodedAudioFrameImpl::sampleRate() const {
  return has_unit() ? unit_->sample_rate() : 0;
}

void EncodedAudioFrameImpl::setSampleRate(int sample_rate) {
  if (has_unit())
    unit_->set_sample_rate(sample_rate);
}

int EncodedAudioFrameImpl::channel() const {
  return has_unit() ? unit_->channels() : 0;
}

void EncodedAudioFrameImpl::setChannel(int channel) {
  if (has_unit())
    unit_->set_channels(channel);
}

int64_t EncodedAudioFrameImpl::timestampUs() const {
  return has_unit() ? unit_->timestamp_us() : 0;
}

void EncodedAudioFrameImpl::setTimestampUs(int64_t timestamp_us) {
  if (has_unit())
    unit_->set_timestamp_us(timestamp_us);
}

int64_t EncodedAudioFrameImpl::ptsUs() const {
  return timestampUs();
}

void EncodedAudioFrameImpl::setPtsUs(uint32_t pts_us) {
  if (has_unit())
    unit_->set_timestamp_us(static_cast<int64_t>(pts_us));
}

void EncodedAudioFrameImpl::setData(const vexortc::EncodedFrameData& data) {
  if (!has_unit())
    return;
  unit_->set_data(
      WrapApplicationData(data.data, data.size, data.release_callback));
}

uint8_t* EncodedAudioFrameImpl::data() const {
  return has_unit() ? unit_->mutable_data() : nullptr;
}

size_t EncodedAudioFrameImpl::dataSize() const {
  return has_unit() ? static_cast<size_t>(unit_->size()) : 0;
}

EncodedVideoFrameImpl::EncodedVideoFrameImpl()
    : unit_(std::make_unique<nbr::NBREncodedVideoUnit>()) {}

EncodedVideoFrameImpl::EncodedVideoFrameImpl(
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit)
    : unit_(std::move(unit)) {}

EncodedVideoFrameImpl::~EncodedVideoFrameImpl() = default;

bool EncodedVideoFrameImpl::FillFromBuildInfo(
    const vexortc::EncodedVideoFrameBuildInfo& info) {
  if (!has_unit())
    return false;
  if (info.codecType != 1 && info.codecType != 2)
    return false;
  if (static_cast<uint32_t>(info.pictureType) > 3)
    return false;
  if (info.size < 0 || (info.size > 0 && !info.data))
    return false;
  unit_->set_width(info.width);
  unit_->set_height(info.height);
  unit_->set_timestamp_us(info.timestampUs);
  if (info.timestampDtsUs > 0)
    unit_->set_decode_time_offset_us(info.timestampUs - info.timestampDtsUs);
  unit_->set_rotation(info.rotation);
  unit_->set_codec_type(info.codecType == 1 ? 0 : 1);
  unit_->set_picture_type(info.pictureType);
  unit_->set_data(WrapApplicationData(
      info.data, static_cast<uint64_t>(info.size), info.release_callback));
  return true;
}

int EncodedVideoFrameImpl::codecType() const {
  if (!has_unit())
    return 0;
  switch (unit_->codec_type()) {
    case 0:
      return 1;
    case 1:
      return 2;
    default:
      return 0;
  }
}

int64_t EncodedVideoFrameImpl::timestampUs() const {
  return has_unit() ? unit_->timestamp_us() : 0;
}

int64_t EncodedVideoFrameImpl::timestampDtsUs() const {
  return has_unit() ? unit_->decode_time_offset_us() : 0;
}

int EncodedVideoFrameImpl::width() const {
  return has_unit() ? unit_->width() : 0;
}

int EncodedVideoFrameImpl::height() const {
  return has_unit() ? unit_->height() : 0;
}

int EncodedVideoFrameImpl::pictureType() const {
  if (!has_unit())
    return 0;
  int type = unit_->picture_type();
  return (type >= 1 && type <= 3) ? type : 0;
}

int EncodedVideoFrameImpl::rotation() const {
  if (!has_unit())
    return 0;
  int rotation = unit_->rotation();
  return (rotation == 90 || rotation == 180 || rotation == 270) ? rotation : 0;
}

uint8_t* EncodedVideoFrameImpl::data() const {
  return has_unit() ? unit_->mutable_data() : nullptr;
}

int EncodedVideoFrameImpl::dataSize() const {
  return has_unit() ? static_cast<int>(unit_->size()) : 0;
}

vexortc::IEncodedVideoFrame* EncodedVideoFrameImpl::shallowCopy() const {
  if (!has_unit())
    return new EncodedVideoFrameImpl();
  return new EncodedVideoFrameImpl(nbr::NBREncodedVideoUnit::Clone(*unit_));
}

}  // namespace vexo

vexortc::IEncodedAudioFrame* createEncodedAudioFrame() {
  return new vexo::EncodedAudioFrameImpl();
}

vexortc::IEncodedVideoFrame* buildEncodedVideoFrame(
    const vexortc::EncodedVideoFrameBuildInfo& info) {
  auto* frame = new vexo::EncodedVideoFrameImpl();
  if (!frame->FillFromBuildInfo(info)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

void* createHwDeviceContext() {
  // The platform hook offers no device context here.
  std::shared_ptr<nbr::NBRHwDeviceContext> context =
      nbr::CreateNBRHwDeviceContext();
  return nullptr;
}
