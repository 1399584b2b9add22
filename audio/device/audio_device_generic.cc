#include "audio/device/audio_device_generic.h"

#include "base/rtc/logging.h"

namespace vexo {
namespace {

void LogGenericUnsupported(const char* operation) {
  RTC_LOG(LS_VERBOSE) << operation << ": Not supported on this platform";
}

}  // namespace

int32_t AudioDeviceGenericBase::set_device(int32_t, const std::string&) {
  LogGenericUnsupported("set_device");
  return -1;
}

std::string AudioDeviceGenericBase::current_device_id() const {
  LogGenericUnsupported("current_device_id");
  return std::string();
}

int32_t AudioDeviceGenericBase::check_device(int32_t, const std::string&) {
  LogGenericUnsupported("check_device");
  return -1;
}

int32_t AudioRecordGeneric::set_value(int32_t, const VaeDeviceOptionValue&) {
  LogGenericUnsupported("set_value");
  return 0;
}
bool AudioRecordGeneric::capture_processing_query_1() const {
  LogGenericUnsupported("capture_processing_query_1");
  return false;
}
bool AudioRecordGeneric::capture_processing_query_2() const {
  LogGenericUnsupported("capture_processing_query_2");
  return false;
}
bool AudioRecordGeneric::capture_processing_query_3() const {
  LogGenericUnsupported("capture_processing_query_3");
  return false;
}
int32_t AudioRecordGeneric::capture_processing_switch_1(bool) {
  LogGenericUnsupported("capture_processing_switch_1");
  return -1;
}
int32_t AudioRecordGeneric::capture_processing_switch_2(bool) {
  LogGenericUnsupported("capture_processing_switch_2");
  return -1;
}
int32_t AudioRecordGeneric::capture_processing_switch_3(bool) {
  LogGenericUnsupported("capture_processing_switch_3");
  return -1;
}
void AudioRecordGeneric::on_notification() {
  LogGenericUnsupported("on_notification");
}
int32_t AudioRecordGeneric::push_external_audio_buffer(VaeAudioBuffer*,
                                                       int64_t*) {
  LogGenericUnsupported("push_external_audio_buffer");
  return -1;
}

int32_t AudioRenderGeneric::set_value(int32_t, const VaeDeviceOptionValue&) {
  LogGenericUnsupported("set_value");
  return 0;
}
void AudioRenderGeneric::on_notification() {
  LogGenericUnsupported("on_notification");
}
int32_t AudioRenderGeneric::push_external_audio_buffer(VaeAudioBuffer*,
                                                       int64_t*) {
  LogGenericUnsupported("push_external_audio_buffer");
  return -1;
}

int32_t AudioUnsplitGeneric::set_value(int32_t, const VaeDeviceOptionValue&) {
  LogGenericUnsupported("set_value");
  return 0;
}
bool AudioUnsplitGeneric::capture_processing_query_1() const {
  LogGenericUnsupported("capture_processing_query_1");
  return false;
}
bool AudioUnsplitGeneric::capture_processing_query_2() const {
  LogGenericUnsupported("capture_processing_query_2");
  return false;
}
bool AudioUnsplitGeneric::capture_processing_query_3() const {
  LogGenericUnsupported("capture_processing_query_3");
  return false;
}
int32_t AudioUnsplitGeneric::capture_processing_switch_1(bool) {
  LogGenericUnsupported("capture_processing_switch_1");
  return -1;
}
int32_t AudioUnsplitGeneric::capture_processing_switch_2(bool) {
  LogGenericUnsupported("capture_processing_switch_2");
  return -1;
}
int32_t AudioUnsplitGeneric::capture_processing_switch_3(bool) {
  LogGenericUnsupported("capture_processing_switch_3");
  return -1;
}
int32_t AudioUnsplitGeneric::push_external_record_buffer(VaeAudioBuffer*,
                                                         int64_t*) {
  LogGenericUnsupported("push_external_record_buffer");
  return -1;
}
int32_t AudioUnsplitGeneric::push_external_playout_buffer(VaeAudioBuffer*,
                                                          int64_t*) {
  LogGenericUnsupported("push_external_playout_buffer");
  return -1;
}

}  // namespace vexo
