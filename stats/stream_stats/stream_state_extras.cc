// The copies of the values the stream layer keeps in a stream's state into
// the stream's records: the audio values with the auxiliary audio streams,
// and the values of a receiving or a sending video stream. The receive copy
// also advances the stall window of the received video.
#include <cstdint>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"

namespace vexo {
namespace {

constexpr uint32_t kDefaultVideoStallStepMs = 2000;
constexpr uint32_t kNoValue = 0xffffffffu;

// "flag as 0 or 1".
int32_t Flag(int32_t value) {
  return value != 0 ? 1 : 0;
}

// "kept within range": a value outside [low, high] becomes 0.
int32_t WithinRange(int32_t value, int32_t low, int32_t high) {
  return value < low || value > high ? 0 : value;
}

// One list per member of the auxiliary-stream entries.
template <typename T, typename Member>
std::vector<T> ListOf(const std::vector<AuxStreamEntry>& entries,
                      Member member) {
  std::vector<T> list;
  list.reserve(entries.size());
  for (const AuxStreamEntry& entry : entries)
    list.push_back(static_cast<T>(entry.*member));
  return list;
}

// The auxiliary stream's type code as the telemetry counts it.
int32_t AuxStreamType(int32_t code) {
  return code >= 0 && code <= 2 ? code + 1 : 0;
}

}  // namespace

void UpdateVideoStallWindow(StreamStatsState* state) {
  if (!state->stall_rate_enabled) {
    state->stall_percent = 0;
    return;
  }
  const int64_t stall_ms = state->video_receive_values.video_stall_time_ms;
  // interval + window > stall, arranged so that no interval overflows it.
  if (state->stall_window_ms != 0 &&
      state->stats_interval_ms >
          stall_ms - static_cast<int64_t>(state->stall_window_ms))
    state->stall_total_ms += static_cast<uint32_t>(stall_ms);
  state->stall_window_ms +=
      state->stats_interval_ms > 0
          ? static_cast<uint32_t>(state->stats_interval_ms)
          : kDefaultVideoStallStepMs;
  // A window that wrapped to 0 gives a percentage of 0 rather than a
  // division by 0.
  state->stall_percent =
      state->stall_window_ms == 0
          ? 0
          : state->stall_total_ms * 100u / state->stall_window_ms;
}

void FillAudioStreamExtras(StreamStatsRecord* record, StreamStatsState* state) {
  namespace f = stream_field;
  const AudioStreamValues& values = state->audio_values;
  record->Set<f::stream_state_1241>(values.stream_state_1241);
  record->Set<f::stream_state_1242>(values.stream_state_1242);
  record->Set<f::stream_state_924>(values.stream_state_924);
  record->Set<f::remote_user_mute_state>(Flag(values.remote_user_mute_state));
  record->Set<f::mute_state>(Flag(values.mute_state));
  const std::vector<AuxStreamEntry>& aux = values.aux_streams;
  if (aux.empty())
    return;
  using E = AuxStreamEntry;
  record->Set<f::aux_stream_name>(ListOf<std::string>(aux, &E::name));
  record->Set<f::aux_stream_addr>(ListOf<std::string>(aux, &E::address));
  record->Set<f::aux_stream_item_1492>(ListOf<int32_t>(aux, &E::item_1492));
  std::vector<int32_t> types;
  for (const AuxStreamEntry& entry : aux)
    types.push_back(AuxStreamType(entry.type_code));
  record->Set<f::aux_stream_type>(std::move(types));
  record->Set<f::aux_stream_option_20007>(ListOf<bool>(aux, &E::option_20007));
  record->Set<f::aux_stream_item_1510>(ListOf<uint32_t>(aux, &E::item_1510));
  record->Set<f::aux_stream_option_20001>(ListOf<bool>(aux, &E::option_20001));
  record->Set<f::aux_stream_option_20003>(
      ListOf<uint32_t>(aux, &E::option_20003));
  record->Set<f::aux_stream_option_20002>(ListOf<bool>(aux, &E::option_20002));
  record->Set<f::aux_stream_option_20004>(
      ListOf<uint32_t>(aux, &E::option_20004));
  record->Set<f::aux_stream_meter1_peak>(ListOf<double>(aux, &E::meter1_peak));
  record->Set<f::aux_stream_meter1_energy>(
      ListOf<double>(aux, &E::meter1_energy));
  record->Set<f::aux_stream_meter1_duration>(
      ListOf<double>(aux, &E::meter1_duration));
  record->Set<f::aux_stream_meter2_peak>(ListOf<double>(aux, &E::meter2_peak));
  record->Set<f::aux_stream_meter2_energy>(
      ListOf<double>(aux, &E::meter2_energy));
  record->Set<f::aux_stream_meter2_duration>(
      ListOf<double>(aux, &E::meter2_duration));
  record->Set<f::aux_stream_item_1511>(ListOf<uint32_t>(aux, &E::item_1511));
  record->Set<f::aux_stream_option_20008>(
      ListOf<uint32_t>(aux, &E::option_20008));
  record->Set<f::aux_stream_option_20009>(
      ListOf<int32_t>(aux, &E::option_20009));
  record->Set<f::aux_stream_rtf>(ListOf<double>(aux, &E::rtf));
  record->Set<f::aux_stream_rate>(ListOf<double>(aux, &E::rate));
  record->Set<f::aux_stream_item_1497>(ListOf<uint32_t>(aux, &E::item_1497));
  record->Set<f::aux_stream_item_1496>(ListOf<uint32_t>(aux, &E::item_1496));
}

void FillVideoReceiveExtras(StreamStatsRecord* record,
                            StreamStatsState* state) {
  namespace f = stream_field;
  const VideoReceiveValues& v = state->video_receive_values;
  record->Set<f::stall_time>(v.video_stall_time_ms);
  record->Set<f::stall_count>(v.stall_count);
  record->Set<f::video_recv_state_440>(v.video_recv_state_440);
  record->Set<f::video_recv_state_376>(v.video_recv_state_376);
  record->Set<f::video_recv_state_1002>(v.video_recv_state_1002);
  record->Set<f::video_recv_state_1003>(v.video_recv_state_1003);
  if (v.video_recv_state_1556 != kNoValue)
    record->Set<f::video_recv_state_1556>(v.video_recv_state_1556);
  if (v.video_recv_state_1555 != kNoValue)
    record->Set<f::video_recv_state_1555>(v.video_recv_state_1555);
  if (v.video_recv_state_1554 != kNoValue)
    record->Set<f::video_recv_state_1554>(v.video_recv_state_1554);
  if (v.video_recv_state_1553 != kNoValue)
    record->Set<f::video_recv_state_1553>(v.video_recv_state_1553);
  record->Set<f::receive_stream_sync_info_count>(
      v.receive_stream_sync_info_count);
  record->Set<f::video_recv_state_452>(
      static_cast<int64_t>(v.video_recv_state_452));
  record->Set<f::stream_index>(Flag(v.stream_index));
  record->Set<f::remote_user_mute_state>(Flag(v.remote_user_mute_state));
  record->Set<f::remote_user_capture_state>(Flag(v.remote_user_capture_state));
  record->Set<f::mute_state>(Flag(v.mute_state));
  record->Set<f::video_state_922>(v.video_state_922);
  record->Set<f::video_state_923>(v.video_state_923);
  record->Set<f::stream_state_924>(v.stream_state_924);
  record->Set<f::video_recv_state_929>(
      static_cast<int64_t>(v.video_recv_state_929));
  record->Set<f::video_recv_state_930>(v.video_recv_state_930);
  record->Set<f::video_recv_state_931>(v.video_recv_state_931);
  record->Set<f::video_recv_state_932>(v.video_recv_state_932);
  record->Set<f::video_state_1012>(v.video_state_1012);
  record->Set<f::video_state_1011>(v.video_state_1011);
  record->Set<f::video_state_1013>(v.video_state_1013);
  record->Set<f::video_recv_state_1015>(v.video_recv_state_1015);
  record->Set<f::video_recv_state_1033>(v.video_recv_state_1033);
  UpdateVideoStallWindow(state);
  record->Set<f::video_recv_state_1171>(v.video_recv_state_1171);
  record->Set<f::video_recv_state_1265>(v.video_recv_state_1265);
  record->Set<f::video_recv_state_1266>(v.video_recv_state_1266);
}

void FillVideoSendExtras(StreamStatsRecord* record, StreamStatsState* state) {
  namespace f = stream_field;
  const VideoSendValues& s = state->video_send_values;
  record->Set<f::stream_sync_info_count>(s.stream_sync_info_count);
  record->Set<f::stream_index>(Flag(s.stream_index));
  record->Set<f::video_source_type>(WithinRange(s.video_source_type, 1, 3));
  record->Set<f::mute_state>(Flag(s.mute_state));
  record->Set<f::capture_state>(Flag(s.capture_state));
  record->Set<f::video_send_state_918>(s.video_send_state_918);
  record->Set<f::video_send_state_919>(s.video_send_state_919);
  record->Set<f::video_send_state_920>(s.video_send_state_920);
  record->Set<f::video_send_state_921>(s.video_send_state_921);
  record->Set<f::pixel_format>(WithinRange(s.pixel_format, 1, 14));
  record->Set<f::memory_type>(WithinRange(s.memory_type, 1, 12));
  record->Set<f::video_state_922>(s.video_state_922);
  record->Set<f::video_state_923>(s.video_state_923);
  record->Set<f::stream_state_924>(s.stream_state_924);
  record->Set<f::video_send_state_925>(s.video_send_state_925);
  record->Set<f::video_send_state_926>(s.video_send_state_926);
  record->Set<f::video_send_state_1008>(s.video_send_state_1008);
  record->Set<f::crop_and_scale_method>(s.crop_and_scale_method);
  record->Set<f::video_send_state_1010>(s.video_send_state_1010);
  record->Set<f::video_send_state_1448>(s.video_send_state_1448);
  SetInt32ListField<f::video_send_state_1449>(*record, s.video_send_state_1449);
  SetInt32ListField<f::video_send_state_1551>(*record, s.video_send_state_1551);
  record->Set<f::video_send_state_1552>(s.video_send_state_1552);
  record->Set<f::video_state_1011>(s.video_state_1011);
  record->Set<f::video_state_1012>(s.video_state_1012);
  record->Set<f::video_state_1013>(s.video_state_1013);
  record->Set<f::video_send_state_1170>(s.video_send_state_1170);
  record->Set<f::stream_state_1241>(s.stream_state_1241);
  record->Set<f::stream_state_1242>(s.stream_state_1242);
  SetInt32ListField<f::video_send_state_1263>(*record, s.video_send_state_1263);
  SetInt32ListField<f::video_send_state_1264>(*record, s.video_send_state_1264);
  record->Set<f::frame_mirror_type>(
      static_cast<int32_t>(static_cast<uint32_t>(s.frame_mirror_type) + 1u));
  record->Set<f::video_send_state_1394>(s.video_send_state_1394);
  record->Set<f::video_send_state_1395>(s.video_send_state_1395);
  record->Set<f::video_send_state_938>(
      static_cast<double>(s.video_send_state_938));
  record->Set<f::video_send_state_939>(
      static_cast<double>(s.video_send_state_939));
  record->Set<f::video_send_state_936>(s.video_send_state_936);
  record->Set<f::video_send_state_937>(s.video_send_state_937);
  record->Set<f::high_dynamic_range_model_info>(
      std::string(s.high_dynamic_range_model_info));
}

}  // namespace vexo
