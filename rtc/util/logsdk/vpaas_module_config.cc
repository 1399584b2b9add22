#include "rtc/util/logsdk/vpaas_module_config.h"

#include <json/json.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace vexo {
namespace vpaas_module_config {

// The member at `first` (and `second` inside it, when given); null when
// missing.
const Json::Value* Find(const Json::Value& root,
                        const char* first,
                        const char* second = nullptr) {
  if (!root.isObject())
    return nullptr;
  const Json::Value* value = root.find(first, first + std::strlen(first));
  if (!value || !second)
    return value;
  if (!value->isObject())
    return nullptr;
  return value->find(second, second + std::strlen(second));
}

std::optional<double> WholeNumber(const Json::Value* value) {
  if (!value || !value->isNumeric() || value->isBool())
    return std::nullopt;
  const double number = value->asDouble();
  if (!std::isfinite(number) || std::floor(number) != number)
    return std::nullopt;
  return number;
}

std::optional<int32_t> Int(const Json::Value* value) {
  if (value && value->isInt())
    return value->asInt();
  std::optional<double> number = WholeNumber(value);
  if (!number || *number < std::numeric_limits<int32_t>::min() ||
      *number > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*number);
}

std::optional<uint32_t> Uint(const Json::Value* value) {
  if (value && value->isUInt())
    return value->asUInt();
  std::optional<double> number = WholeNumber(value);
  if (!number || *number < 0 || *number > std::numeric_limits<uint32_t>::max())
    return std::nullopt;
  return static_cast<uint32_t>(*number);
}

std::optional<bool> Bool(const Json::Value* value) {
  if (!value || !value->isBool())
    return std::nullopt;
  return value->asBool();
}

std::optional<std::string> Text(const Json::Value* value) {
  if (!value || !value->isString())
    return std::nullopt;
  return value->asString();
}

std::optional<float> Float(const Json::Value* value) {
  if (!value || !value->isNumeric() || value->isBool())
    return std::nullopt;
  return static_cast<float>(value->asDouble());
}

}  // namespace vpaas_module_config

VpaasModule1Config ParseVpaasModule1(const char* text, size_t size) {
  namespace m = vpaas_module_config;
  VpaasModule1Config config;
  if (!text)
    return config;
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text, text + size, &root, &errors) || !root.isObject())
      return config;
  } catch (const std::exception&) {
    return config;
  }
  config.stats_freq = m::Uint(m::Find(root, "vexoLogLevel", "stats_freq"));
  config.enable_websocket =
      m::Bool(m::Find(root, "vexoLogLevel", "enable_websocket"));
  config.enable_meribe = m::Bool(m::Find(root, "enableMeribe"));
  config.meribe_stats_freq =
      m::Uint(m::Find(root, "meribeStatsFreq", "reportDuration"));
  config.work_thread_priority =
      m::Int(m::Find(root, "workThreadPriority", "workThreadPriority"));
  config.vexo_log_level =
      m::Text(m::Find(root, "vexoLogLevel", "vexo_log_level"));
  config.engine_feedback =
      m::Text(m::Find(root, "rateFeedbackConfig", "engine_feedback"));
  config.support_client_mix = m::Int(m::Find(root, "support_client_mix"));
  config.hardware_ear_monitor =
      m::Bool(m::Find(root, "hardware_ear_monitor_in_openlist"));
  config.join_room_sdp_profile =
      m::Int(m::Find(root, "join_room_request_sdp_profile"));
  config.effect_format = m::Text(m::Find(root, "effectApplyFormat", "format"));
  config.effect_proc_mode =
      m::Text(m::Find(root, "effectProcMode", "procMode"));
  config.show_filename =
      m::Bool(m::Find(root, "vexoLogLevel", "show_filename"));
  config.dead_lock_assert =
      m::Bool(m::Find(root, "deadLockedAssert", "enableDeadLockAssert"));
  config.dead_lock_times =
      m::Int(m::Find(root, "deadLockedAssert", "deadLockTimes"));
  config.enable_kestil =
      m::Bool(m::Find(root, "vexoLogLevel", "enable_kestil"));
  config.log_websocket_url =
      m::Text(m::Find(root, "vexoLogLevel", "log_websocket_url"));
  config.resource_manager_url =
      m::Text(m::Find(root, "engine_ResourceManager", "resource_manager_url"));
  config.device_score = m::Float(m::Find(root, "deviceScore"));
  config.mute_status_to_nimbra = m::Bool(
      m::Find(root, "engine_common_in_sdk", "enable_mute_status_to_nimbra"));
  config.rtc_crash_for_test = m::Int(m::Find(root, "rtc_crash_for_test"));
  return config;
}

}  // namespace vexo
