// Telemetry messages serialized and parsed, in microseconds per message:
// the lite classes that the log SDK links and, for comparison in the same
// run, full-runtime classes generated from copies of the same files
// (namespace full). The messages hold a value in every field.
#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <string>

#include "full/rtc/util/logsdk/proto/streams_info_message.pb.h"
#include "full/rtc/util/logsdk/proto/telemetry_common.pb.h"
#include "full/rtc/util/logsdk/proto/telemetry_info_records.pb.h"
#include "rtc/util/logsdk/proto/streams_info_message.pb.h"
#include "rtc/util/logsdk/proto/telemetry_common.pb.h"
#include "rtc/util/logsdk/proto/telemetry_info_records.pb.h"

namespace {

// A header as the writer stamps it, every field set.
void FillCommon(Common* m) {
  m->set_event_key(static_cast<EventKey>(1));
  m->set_device_id("value-10");
  m->set_rtc_app_id("value-11");
  m->set_product_line(static_cast<CommonProductLine>(1));
  m->set_report_version(static_cast<CommonReportVersion>(1));
  m->set_os(static_cast<CommonOs>(1));
  m->set_rtc_sdk_version("value-15");
  m->set_timestamp(1700000000000 + 16);
  m->set_rtc_sdk_git_commit("value-17");
  m->set_sequence_number(1700000000000 + 19);
  m->set_signaling_started(true);
  m->set_server_ip("value-21");
  m->set_connection_id("value-22");
  m->set_connect_session_id("value-23");
  m->set_protocol(static_cast<CommonProtocol>(1));
  m->set_rtc_sid("value-25");
  m->set_engine_session_id("value-26");
  m->set_rtc_business_id("value-27");
  m->set_app_state(static_cast<CommonAppState>(1));
  m->set_project_key("value-29");
  m->set_network_type(static_cast<CommonNetworkType>(1));
  m->set_peer_connection_id_v1("value-31");
  m->set_server_ip_v1("value-32");
  m->set_connection_id_v1("value-33");
  m->set_connect_session_id_v1("value-34");
  m->set_data_channel_type(static_cast<CommonDataChannelType>(1));
  m->set_srtp_type(static_cast<CommonSrtpType>(1));
  m->set_os_version("value-879");
  m->set_app_version("value-880");
  m->set_aid("value-881");
  m->set_device_model("value-882");
  m->set_device_brand("value-883");
  m->set_log_sdk_git_commit("value-888");
  m->set_common_extra_info("value-889");
  for (int i = 0; i < 3; ++i) {
    RoomInfoListsMessage* room = m->add_room_info_lists();
    room->set_room_id("room-" + std::to_string(i));
    room->set_user_id("user-" + std::to_string(i));
    room->set_rtc_session_id("0123456789abcdef0123456789abcdef");
  }
  m->set_field_912(912u);
  m->set_p2p_session_id("value-974");
  m->set_p2p_active(true);
  m->set_server_timestamp(1700000000000 + 1181);
  m->set_rtc_env_type(static_cast<CommonRtcEnvType>(1));
  m->set_wifi_frequency(static_cast<CommonWifiFrequency>(1));
  m->set_device_status(static_cast<CommonDeviceStatus>(1));
  for (int i = 0; i < 5; ++i)
    m->add_multi_link_status(static_cast<CommonMultiLink>(i % 3));
  m->set_rom_version("value-1522");
  m->set_device_policy_id("value-1543");
}

void FillPerformance(PerformanceInfoMessage* m) {
  m->set_cpu_app_usage(0.125f);
  m->set_cpu_total_usage(0.5f);
  m->set_app_memory_usage(412.5f);
  m->set_cpu_cores(8);
  m->set_thread_count(61);
  m->set_charge_status(1);
  m->set_battery_save_status(-1);
  m->set_battery_level(87);
  m->set_battery_temperature(31);
  m->set_full_memory(16384);
  m->set_total_memory_usage(11200);
  m->set_free_memory(5184);
  m->set_app_memory_ratio(2.5f);
  m->set_total_memory_ratio(68.4f);
  m->set_thermal_state(PERFORMANCEINFO_THERMALSTATE_FAIR);
  m->set_device_time_cpu_app_usage(-1);
  m->set_device_time_cpu_total_usage(-1);
  m->set_device_status(PERFORMANCEINFO_DEVICESTATUS_AWAKE);
  m->set_gpu_app_usage(0.05f);
  m->set_gpu_total_usage(0.3f);
  m->set_screen_brightness(70);
  m->set_cpu_cur_frequency(-1);
  m->set_bad_alloc_count(0);
}

// The same content in both class families: the lite message's octets
// parsed into the full one.
template <typename Lite, typename Full>
std::string Encoded(void (*fill)(Lite*), Full* full) {
  Lite lite;
  fill(&lite);
  std::string bytes;
  lite.SerializeToString(&bytes);
  if (full != nullptr)
    full->ParseFromString(bytes);
  return bytes;
}

template <typename M>
void RunSerialize(benchmark::State& state, const M& message) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    message.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["octets"] = static_cast<double>(out.size());
}

template <typename M>
void RunParse(benchmark::State& state, const std::string& bytes) {
  M message;
  for (auto _ : state) {
    message.ParseFromString(bytes);
    benchmark::DoNotOptimize(&message);
  }
  state.counters["octets"] = static_cast<double>(bytes.size());
}

void BM_CommonSerializeLite(benchmark::State& state) {
  Common m;
  FillCommon(&m);
  RunSerialize(state, m);
}
void BM_CommonSerializeFull(benchmark::State& state) {
  full::Common m;
  Encoded<Common, full::Common>(FillCommon, &m);
  RunSerialize(state, m);
}
void BM_CommonParseLite(benchmark::State& state) {
  RunParse<Common>(state, Encoded<Common, full::Common>(FillCommon, nullptr));
}
void BM_CommonParseFull(benchmark::State& state) {
  RunParse<full::Common>(state,
                         Encoded<Common, full::Common>(FillCommon, nullptr));
}
void BM_PerformanceInfoSerializeLite(benchmark::State& state) {
  PerformanceInfoMessage m;
  FillPerformance(&m);
  RunSerialize(state, m);
}
void BM_PerformanceInfoSerializeFull(benchmark::State& state) {
  full::PerformanceInfoMessage m;
  Encoded<PerformanceInfoMessage, full::PerformanceInfoMessage>(FillPerformance,
                                                                &m);
  RunSerialize(state, m);
}
void BM_PerformanceInfoParseLite(benchmark::State& state) {
  RunParse<PerformanceInfoMessage>(
      state, Encoded<PerformanceInfoMessage, full::PerformanceInfoMessage>(
                 FillPerformance, nullptr));
}
void BM_PerformanceInfoParseFull(benchmark::State& state) {
  RunParse<full::PerformanceInfoMessage>(
      state, Encoded<PerformanceInfoMessage, full::PerformanceInfoMessage>(
                 FillPerformance, nullptr));
}

// Sets every field of the full message `m` through reflection (two
// elements for lists) to a value that depends on the field number; the
// stream statistics message has 801 fields, too many to list by hand.
void FillEveryFieldByReflection(google::protobuf::Message* m) {
  namespace gp = google::protobuf;
  const gp::Descriptor* d = m->GetDescriptor();
  const gp::Reflection* r = m->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    const int n = f->number();
    const bool list = f->is_repeated();
    for (int e = 0; e < (list ? 2 : 1); ++e) {
      switch (f->cpp_type()) {
        case gp::FieldDescriptor::CPPTYPE_INT32:
          list ? r->AddInt32(m, f, -n - e) : r->SetInt32(m, f, -n);
          break;
        case gp::FieldDescriptor::CPPTYPE_UINT32:
          list ? r->AddUInt32(m, f, 100000u * n + e)
               : r->SetUInt32(m, f, 100000u * n);
          break;
        case gp::FieldDescriptor::CPPTYPE_INT64:
          list ? r->AddInt64(m, f, 1000000007LL * n + e)
               : r->SetInt64(m, f, 1000000007LL * n);
          break;
        case gp::FieldDescriptor::CPPTYPE_UINT64:
          list ? r->AddUInt64(m, f, 1000000007ULL * n + e)
               : r->SetUInt64(m, f, 1000000007ULL * n);
          break;
        case gp::FieldDescriptor::CPPTYPE_DOUBLE:
          list ? r->AddDouble(m, f, n * 0.37 + e)
               : r->SetDouble(m, f, n * 0.37);
          break;
        case gp::FieldDescriptor::CPPTYPE_FLOAT:
          list ? r->AddFloat(m, f, n * 0.5f + e) : r->SetFloat(m, f, n * 0.5f);
          break;
        case gp::FieldDescriptor::CPPTYPE_BOOL:
          list ? r->AddBool(m, f, (n + e) % 2 == 1)
               : r->SetBool(m, f, n % 2 == 1);
          break;
        case gp::FieldDescriptor::CPPTYPE_ENUM:
          list ? r->AddEnumValue(m, f, (n + e) % 3)
               : r->SetEnumValue(m, f, n % 3);
          break;
        case gp::FieldDescriptor::CPPTYPE_STRING:
          list ? r->AddString(m, f, "text of field " + std::to_string(n))
               : r->SetString(m, f, "text of field " + std::to_string(n));
          break;
        case gp::FieldDescriptor::CPPTYPE_MESSAGE:
          break;  // the stream statistics message embeds none
      }
    }
  }
}

// A stream statistics message with every field set, as octets.
const std::string& StreamsInfoOctets() {
  static const std::string octets = [] {
    full::StreamsInfoMessage m;
    FillEveryFieldByReflection(&m);
    return m.SerializeAsString();
  }();
  return octets;
}

void BM_StreamsInfoSerializeLite(benchmark::State& state) {
  StreamsInfoMessage m;
  if (!m.ParseFromString(StreamsInfoOctets()))
    state.SkipWithError("parse failed");
  RunSerialize(state, m);
}
void BM_StreamsInfoSerializeFull(benchmark::State& state) {
  full::StreamsInfoMessage m;
  if (!m.ParseFromString(StreamsInfoOctets()))
    state.SkipWithError("parse failed");
  RunSerialize(state, m);
}
void BM_StreamsInfoParseLite(benchmark::State& state) {
  RunParse<StreamsInfoMessage>(state, StreamsInfoOctets());
}
void BM_StreamsInfoParseFull(benchmark::State& state) {
  RunParse<full::StreamsInfoMessage>(state, StreamsInfoOctets());
}

BENCHMARK(BM_StreamsInfoSerializeLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamsInfoSerializeFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamsInfoParseLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StreamsInfoParseFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommonSerializeLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommonSerializeFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommonParseLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommonParseFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformanceInfoSerializeLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformanceInfoSerializeFull)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformanceInfoParseLite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformanceInfoParseFull)->Unit(benchmark::kMicrosecond);

}  // namespace
