// Module 1 of the server-pushed engine configuration: the engine table's
// typed values (observer id 1) as one record, for the server configuration
// manager, which applies them or keeps them for the next start. A value is
// present only when the text carried it under its member path with a value
// of its kind (bool: boolean; int: an int32 integer or a real without
// fraction; uint: the same below 2^32 and not negative; string; float: any
// number); the engine key table decides.
#ifndef RTC_UTIL_LOGSDK_VPAAS_MODULE_CONFIG_H_
#define RTC_UTIL_LOGSDK_VPAAS_MODULE_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "media_engine/framework/nbr_message.h"

namespace vexo {

struct VpaasModule1Config {
  std::optional<uint32_t> stats_freq;               // 0 vexoLogLevel/stats_freq
  std::optional<bool> enable_websocket;             // 1
  std::optional<bool> enable_meribe;                // 2 enableMeribe
  std::optional<uint32_t> meribe_stats_freq;        // 3
  std::optional<int32_t> work_thread_priority;      // 4
  std::optional<std::string> vexo_log_level;        // 5
  std::optional<std::string> engine_feedback;       // 6
  std::optional<int32_t> support_client_mix;        // 7
  std::optional<bool> hardware_ear_monitor;         // 8
  std::optional<int32_t> join_room_sdp_profile;     // 9
  std::optional<std::string> effect_format;         // 10
  std::optional<std::string> effect_proc_mode;      // 11
  std::optional<bool> show_filename;                // 12
  std::optional<bool> dead_lock_assert;             // 13
  std::optional<int32_t> dead_lock_times;           // 14
  std::optional<bool> enable_kestil;                // 15
  std::optional<std::string> log_websocket_url;     // 16
  std::optional<std::string> resource_manager_url;  // 17
  std::optional<float> device_score;                // 18
  std::optional<bool> mute_status_to_nimbra;        // 19
  std::optional<int32_t> rtc_crash_for_test;        // 20
};

// The record of an engine-table map (keys of another type read as absent).
VpaasModule1Config VpaasModule1FromMap(const nbr::NBRMessageFieldMap& map);

// Reads module 1 from `size` octets of JSON text through the engine key
// table; a text that does not parse (or null) gives a record with every
// value absent. Never reads past `size`.
VpaasModule1Config ParseVpaasModule1(const char* text, size_t size);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_VPAAS_MODULE_CONFIG_H_
