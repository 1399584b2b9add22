// Microseconds to serialize and to parse the stream statistics message with
// every field set, and the common header with every field set, with the
// framework's lite classes and with full-runtime classes of the same schema.
// Both kinds carry the same octets: the full message is filled through
// reflection and the lite one parses its bytes.
#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/reflection.h>

#include <string>

#include "fullrt/streams_info_message.pb.h"
#include "fullrt/telemetry_common.pb.h"
#include "rtc/util/logsdk/proto/streams_info_message.pb.h"
#include "rtc/util/logsdk/proto/telemetry_common.pb.h"

namespace {

namespace gp = google::protobuf;

// Sets every field of `m` (two elements for lists, one level of embedded
// messages) to a value that depends on the field number.
void FillEveryFieldByReflection(gp::Message* m, int depth) {
  const gp::Descriptor* d = m->GetDescriptor();
  const gp::Reflection* r = m->GetReflection();
  for (int i = 0; i < d->field_count(); ++i) {
    const gp::FieldDescriptor* f = d->field(i);
    const int n = f->number();
    const int count = f->is_repeated() ? 2 : 1;
    for (int e = 0; e < count; ++e) {
      const bool list = f->is_repeated();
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
          if (depth > 0)
            FillEveryFieldByReflection(
                list ? r->AddMessage(m, f) : r->MutableMessage(m, f),
                depth - 1);
          break;
      }
    }
  }
}

template <typename Full>
const std::string& EveryFieldOctets() {
  static const std::string octets = [] {
    Full full;
    FillEveryFieldByReflection(&full, 1);
    return full.SerializeAsString();
  }();
  return octets;
}

template <typename M, typename Full>
void BM_Serialize(benchmark::State& state) {
  M m;
  if (!m.ParseFromString(EveryFieldOctets<Full>())) {
    state.SkipWithError("parse failed");
    return;
  }
  std::string out;
  for (auto _ : state) {
    out.clear();
    m.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["octets"] = static_cast<double>(out.size());
}

template <typename M, typename Full>
void BM_Parse(benchmark::State& state) {
  const std::string& octets = EveryFieldOctets<Full>();
  M m;
  for (auto _ : state) {
    if (!m.ParseFromString(octets))
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(&m);
  }
  state.counters["octets"] = static_cast<double>(octets.size());
}

BENCHMARK_TEMPLATE(BM_Serialize, StreamsInfoMessage, fullrt::StreamsInfoMessage)
    ->Name("StreamsInfoMessage/serialize/lite")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Serialize,
                   fullrt::StreamsInfoMessage,
                   fullrt::StreamsInfoMessage)
    ->Name("StreamsInfoMessage/serialize/full")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Parse, StreamsInfoMessage, fullrt::StreamsInfoMessage)
    ->Name("StreamsInfoMessage/parse/lite")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Parse,
                   fullrt::StreamsInfoMessage,
                   fullrt::StreamsInfoMessage)
    ->Name("StreamsInfoMessage/parse/full")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Serialize, Common, fullrt::Common)
    ->Name("Common/serialize/lite")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Serialize, fullrt::Common, fullrt::Common)
    ->Name("Common/serialize/full")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Parse, Common, fullrt::Common)
    ->Name("Common/parse/lite")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Parse, fullrt::Common, fullrt::Common)
    ->Name("Common/parse/full")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
