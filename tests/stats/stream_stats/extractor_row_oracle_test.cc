// Every row of every extractor's table, one member at a time: the member
// defined with values of its kind at the edges that matter (negative, -1,
// 2^32 + 5, NaN, the limits), undefined, and absent. Each case runs the
// extractor on an object holding only that member and checks the row's
// record field by its number (or position) and the row's state field
// against the value the row's conversion rules give, computed here from
// the rules alone. Rows whose value depends on other rows (octet counters,
// sums, the enumerations, the stall windows) have tests of their own in the
// extractor's test file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stats/stream_stats/stream_stats_parser.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "tests/stats/stream_stats/loose_stats.h"

namespace vexo {
namespace {

enum class OracleRule {
  kZero,     // zero when absent
  kPresent,  // only when present
  kText,     // the member's text, empty when absent
};

// The rules of a row, applied in this order whatever order they are named.
enum OracleConv : unsigned {
  kSame = 0,
  kMsFromSeconds = 1 << 0,
  kTruncated = 1 << 1,
  kRounded = 1 << 2,
  kNonNegative = 1 << 3,
  kNarrowFloat = 1 << 4,
  kToFloat = 1 << 5,
  kFlag = 1 << 6,
  kUnsetWhenMinus1 = 1 << 7,
};

// A value as the oracle sees it: nothing, an integer (its 64 bits and
// whether they are signed), a double, a boolean, a text or a list of
// integers, doubles or texts.
struct OracleValue {
  enum Kind { kNone, kInt, kDouble, kBool, kText, kList } kind = kNone;
  uint64_t bits = 0;
  bool is_signed = false;
  double d = 0;
  bool b = false;
  std::string text;
  std::vector<std::string> list;  // elements as decimal texts

  static OracleValue Int(int64_t v) {
    OracleValue o;
    o.kind = kInt;
    o.bits = static_cast<uint64_t>(v);
    o.is_signed = true;
    return o;
  }
  static OracleValue UInt(uint64_t v) {
    OracleValue o;
    o.kind = kInt;
    o.bits = v;
    return o;
  }
  static OracleValue Double(double v) {
    OracleValue o;
    o.kind = kDouble;
    o.d = v;
    return o;
  }
  static OracleValue Bool(bool v) {
    OracleValue o;
    o.kind = kBool;
    o.b = v;
    return o;
  }
  static OracleValue Text(std::string v) {
    OracleValue o;
    o.kind = kText;
    o.text = std::move(v);
    return o;
  }
  template <typename T>
  static OracleValue List(const std::vector<T>& v) {
    OracleValue o;
    o.kind = kList;
    for (const T& e : v) {
      if constexpr (std::is_same_v<T, std::string>)
        o.list.push_back(e);
      else
        o.list.push_back(std::to_string(e));
    }
    return o;
  }
  bool operator==(const OracleValue& o) const {
    if (kind != o.kind)
      return false;
    switch (kind) {
      case kNone:
        return true;
      case kInt:
        return bits == o.bits;
      case kDouble:
        return (std::isnan(d) && std::isnan(o.d)) || d == o.d;
      case kBool:
        return b == o.b;
      case kText:
        return text == o.text;
      case kList:
        return list == o.list;
    }
    return false;
  }
  std::string Describe() const {
    switch (kind) {
      case kNone:
        return "(absent)";
      case kInt:
        return is_signed ? std::to_string(static_cast<int64_t>(bits))
                         : std::to_string(bits);
      case kDouble:
        return std::to_string(d);
      case kBool:
        return b ? "true" : "false";
      case kText:
        return "\"" + text + "\"";
      case kList: {
        std::string s = "[";
        for (const std::string& e : list)
          s += e + ",";
        return s + "]";
      }
    }
    return "";
  }
};

// Where a value is stored: a slot's or a state field's type.
enum class OracleDest {
  kI32,
  kU32,
  kI64,
  kU64,
  kF32,
  kF64,
  kBool,
  kText,
  kList
};

[[maybe_unused]] OracleValue OracleOf(int32_t v) {
  return OracleValue::Int(v);
}
[[maybe_unused]] OracleValue OracleOf(uint32_t v) {
  return OracleValue::UInt(v);
}
[[maybe_unused]] OracleValue OracleOf(int64_t v) {
  return OracleValue::Int(v);
}
[[maybe_unused]] OracleValue OracleOf(uint64_t v) {
  return OracleValue::UInt(v);
}
[[maybe_unused]] OracleValue OracleOf(float v) {
  return OracleValue::Double(v);
}
[[maybe_unused]] OracleValue OracleOf(double v) {
  return OracleValue::Double(v);
}
[[maybe_unused]] OracleValue OracleOf(bool v) {
  return OracleValue::Bool(v);
}
[[maybe_unused]] OracleDest DestOf(int32_t) {
  return OracleDest::kI32;
}
[[maybe_unused]] OracleDest DestOf(uint32_t) {
  return OracleDest::kU32;
}
[[maybe_unused]] OracleDest DestOf(int64_t) {
  return OracleDest::kI64;
}
[[maybe_unused]] OracleDest DestOf(uint64_t) {
  return OracleDest::kU64;
}
[[maybe_unused]] OracleDest DestOf(float) {
  return OracleDest::kF32;
}
[[maybe_unused]] OracleDest DestOf(double) {
  return OracleDest::kF64;
}
[[maybe_unused]] OracleDest DestOf(bool) {
  return OracleDest::kBool;
}
template <typename T>
void OracleSentinel(T* field) {
  *field = static_cast<T>(77);
}
[[maybe_unused]] void OracleSentinel(bool* field) {
  *field = true;
}

struct OracleState {
  OracleValue (*get)(const StreamStatsState&);
  OracleDest (*dest)();
  void (*preset)(StreamStatsState*);
};
#define VEXO_ORACLE_STATE(name)                                  \
  OracleState {                                                  \
    +[](const StreamStatsState& s) { return OracleOf(s.name); }, \
        +[] { return DestOf(StreamStatsState().name); },         \
        +[](StreamStatsState* s) { OracleSentinel(&s->name); }   \
  }
#define VEXO_ORACLE_NO_STATE  \
  OracleState {               \
    nullptr, nullptr, nullptr \
  }

struct OracleRow {
  int row;
  const char* member;
  StatsMemberKind kind;
  OracleRule rule;
  // A field number, or minus a record position; 0 when the row writes no
  // record field.
  int field;
  unsigned conv;
  OracleState state;
  unsigned state_conv;
};

// "truncated to integer" as the record keeps it: toward zero, NaN as 0 and
// beyond the 64-bit range its ends.
int64_t OracleTruncate(double v) {
  if (std::isnan(v))
    return 0;
  if (v >= 9223372036854775807.0)
    return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

OracleValue ApplyRules(OracleValue v, unsigned conv) {
  if ((conv & kMsFromSeconds) && v.kind == OracleValue::kDouble)
    v.d *= 1000.0;
  if ((conv & kTruncated) && v.kind == OracleValue::kDouble)
    v = OracleValue::Int(OracleTruncate(v.d));
  if ((conv & kRounded) && v.kind == OracleValue::kDouble)
    v = OracleValue::Int(OracleTruncate(v.d + 0.5));
  if (conv & kNonNegative) {
    if (v.kind == OracleValue::kInt && v.is_signed &&
        static_cast<int64_t>(v.bits) < 0)
      v.bits = 0;
    if (v.kind == OracleValue::kDouble && v.d < 0)
      v.d = 0;
  }
  if ((conv & kNarrowFloat) && v.kind == OracleValue::kDouble)
    v.d = static_cast<float>(v.d);
  if ((conv & kToFloat) && v.kind == OracleValue::kInt)
    v = OracleValue::Double(
        v.is_signed ? static_cast<float>(static_cast<int64_t>(v.bits))
                    : static_cast<float>(v.bits));
  if ((conv & kFlag) && v.kind == OracleValue::kInt)
    v.bits = v.bits != 0 ? 1 : 0;
  if ((conv & kUnsetWhenMinus1) && v.kind == OracleValue::kInt &&
      static_cast<uint32_t>(v.bits) == 0xFFFFFFFFu)
    return OracleValue();
  return v;
}

// The value stored into a destination of type `dest`.
OracleValue Store(OracleValue v, OracleDest dest) {
  if (v.kind == OracleValue::kNone || v.kind == OracleValue::kText ||
      v.kind == OracleValue::kList)
    return v;
  if (v.kind == OracleValue::kBool && dest != OracleDest::kBool)
    v = OracleValue::UInt(v.b ? 1 : 0);
  switch (dest) {
    case OracleDest::kI32:
    case OracleDest::kU32:
    case OracleDest::kI64:
    case OracleDest::kU64: {
      if (v.kind == OracleValue::kDouble)
        v = OracleValue::Int(OracleTruncate(v.d));
      if (dest == OracleDest::kI32)
        return OracleValue::Int(static_cast<int32_t>(v.bits));
      if (dest == OracleDest::kU32)
        return OracleValue::UInt(static_cast<uint32_t>(v.bits));
      if (dest == OracleDest::kI64)
        return OracleValue::Int(static_cast<int64_t>(v.bits));
      return OracleValue::UInt(v.bits);
    }
    case OracleDest::kF32:
    case OracleDest::kF64: {
      double d =
          v.kind == OracleValue::kDouble
              ? v.d
              : (v.is_signed ? static_cast<double>(static_cast<int64_t>(v.bits))
                             : static_cast<double>(v.bits));
      if (dest == OracleDest::kF32)
        d = static_cast<float>(d);
      return OracleValue::Double(d);
    }
    case OracleDest::kBool:
      return v.kind == OracleValue::kBool ? v : OracleValue::Bool(v.bits != 0);
    default:
      return v;
  }
}

// The slot of a field number (or minus a position) as the oracle sees it.
const StreamFieldInfo* OracleField(int field) {
  return field < 0 ? StreamFieldAt(-field) : FindStreamFieldByNumber(field);
}

OracleDest DestOfField(const StreamFieldInfo& info) {
  if (info.list)
    return OracleDest::kList;
  if (info.schema_type == StreamFieldSchemaType::kFloat)
    return OracleDest::kF32;
  switch (info.kind) {
    case StreamFieldKind::kInt32:
    case StreamFieldKind::kSccMode:
      return OracleDest::kI32;
    case StreamFieldKind::kUInt32:
      return OracleDest::kU32;
    case StreamFieldKind::kInt64:
      return OracleDest::kI64;
    case StreamFieldKind::kUInt64:
      return OracleDest::kU64;
    case StreamFieldKind::kDouble:
      return OracleDest::kF64;
    case StreamFieldKind::kBool:
      return OracleDest::kBool;
    case StreamFieldKind::kText:
      return OracleDest::kText;
  }
  return OracleDest::kText;
}

template <typename T>
OracleValue SlotList(const StreamStatsRecord& record, int position) {
  const std::vector<T>* list = record.GetAt<std::vector<T>>(position);
  return list ? OracleValue::List(*list) : OracleValue();
}

OracleValue ReadSlot(const StreamStatsRecord& record,
                     const StreamFieldInfo& info) {
  const int p = info.position;
  if (!record.Has(p))
    return OracleValue();
  if (info.list) {
    switch (info.kind) {
      case StreamFieldKind::kInt32:
        return SlotList<int32_t>(record, p);
      case StreamFieldKind::kUInt32:
        return SlotList<uint32_t>(record, p);
      case StreamFieldKind::kInt64:
        return SlotList<int64_t>(record, p);
      case StreamFieldKind::kUInt64:
        return SlotList<uint64_t>(record, p);
      case StreamFieldKind::kDouble:
        return SlotList<double>(record, p);
      case StreamFieldKind::kText:
        return SlotList<std::string>(record, p);
      default:
        return OracleValue::Text("(list of an unexpected kind)");
    }
  }
  switch (info.kind) {
    case StreamFieldKind::kInt32:
      return OracleOf(*record.GetAt<int32_t>(p));
    case StreamFieldKind::kSccMode:
      return OracleOf(static_cast<int32_t>(*record.GetAt<SccMode>(p)));
    case StreamFieldKind::kUInt32:
      return OracleOf(*record.GetAt<uint32_t>(p));
    case StreamFieldKind::kInt64:
      return OracleOf(*record.GetAt<int64_t>(p));
    case StreamFieldKind::kUInt64:
      return OracleOf(*record.GetAt<uint64_t>(p));
    case StreamFieldKind::kDouble:
      return OracleOf(*record.GetAt<double>(p));
    case StreamFieldKind::kBool:
      return OracleOf(*record.GetAt<bool>(p));
    case StreamFieldKind::kText:
      return OracleValue::Text(*record.GetAt<std::string>(p));
  }
  return OracleValue();
}

// A list as the slot of element kind `kind` keeps it: each element cast.
OracleValue CastList(const OracleValue& list, const StreamFieldInfo& info) {
  OracleValue out;
  out.kind = OracleValue::kList;
  for (const std::string& e : list.list) {
    if (info.kind == StreamFieldKind::kText) {
      out.list.push_back(e);
      continue;
    }
    if (info.kind == StreamFieldKind::kDouble) {
      out.list.push_back(std::to_string(std::stod(e)));
      continue;
    }
    const bool negative = !e.empty() && e[0] == '-';
    const uint64_t bits =
        negative ? static_cast<uint64_t>(std::stoll(e)) : std::stoull(e);
    switch (info.kind) {
      case StreamFieldKind::kInt32:
        out.list.push_back(std::to_string(static_cast<int32_t>(bits)));
        break;
      case StreamFieldKind::kUInt32:
        out.list.push_back(std::to_string(static_cast<uint32_t>(bits)));
        break;
      case StreamFieldKind::kInt64:
        out.list.push_back(std::to_string(static_cast<int64_t>(bits)));
        break;
      default:
        out.list.push_back(std::to_string(bits));
        break;
    }
  }
  return out;
}

// One case of a row: the member defined with a value, undefined, or absent.
struct OracleCase {
  enum { kDefined, kUndefined, kAbsent } how;
  OracleValue value;  // the defined value
  std::string label;
};

template <typename T>
void AddMember(loose_stats::LooseStats* stats,
               const char* name,
               const OracleCase& c,
               const T& value) {
  if (c.how == OracleCase::kDefined)
    stats->Add<T>(name, value);
  else if (c.how == OracleCase::kUndefined)
    stats->AddUndefined<T>(name);
}

// The cases of a member kind, and the member added to `stats` for one.
std::vector<OracleCase> CasesOf(StatsMemberKind kind) {
  std::vector<OracleCase> cases;
  auto add = [&](OracleValue v, std::string label) {
    cases.push_back({OracleCase::kDefined, std::move(v), std::move(label)});
  };
  switch (kind) {
    case StatsMemberKind::kBool:
      add(OracleValue::Bool(true), "true");
      add(OracleValue::Bool(false), "false");
      break;
    case StatsMemberKind::kInt32:
      for (int32_t v : {5, -7, -1, std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()})
        add(OracleValue::Int(v), std::to_string(v));
      break;
    case StatsMemberKind::kUint32:
      for (uint32_t v : {5u, 0xFFFFFFFFu, 0x80000000u})
        add(OracleValue::UInt(v), std::to_string(v));
      break;
    case StatsMemberKind::kInt64:
      for (int64_t v :
           {int64_t{5}, int64_t{-7}, int64_t{-1}, (int64_t{1} << 32) + 5,
            std::numeric_limits<int64_t>::min()})
        add(OracleValue::Int(v), std::to_string(v));
      break;
    case StatsMemberKind::kUint64:
      for (uint64_t v :
           {uint64_t{5}, (uint64_t{1} << 32) + 5,
            std::numeric_limits<uint64_t>::max(), uint64_t{1} << 63})
        add(OracleValue::UInt(v), std::to_string(v));
      break;
    case StatsMemberKind::kDouble:
      for (double v : {2.5, -2.5, -1.0, 4294967301.0, 0.0125, 1e300, -1e300,
                       std::numeric_limits<double>::quiet_NaN()})
        add(OracleValue::Double(v), std::to_string(v));
      break;
    case StatsMemberKind::kString:
      add(OracleValue::Text("abc"), "abc");
      add(OracleValue::Text(""), "empty");
      break;
    case StatsMemberKind::kSequenceInt32:
      add(OracleValue::List(std::vector<int32_t>{}), "[]");
      add(OracleValue::List(std::vector<int32_t>{5, -1, -7}), "[5,-1,-7]");
      break;
    case StatsMemberKind::kSequenceUint32:
      add(OracleValue::List(std::vector<uint32_t>{}), "[]");
      add(OracleValue::List(std::vector<uint32_t>{5, 0xFFFFFFFFu}), "[5,-1]");
      break;
    case StatsMemberKind::kSequenceInt64:
      add(OracleValue::List(std::vector<int64_t>{}), "[]");
      add(OracleValue::List(std::vector<int64_t>{-1, (int64_t{1} << 32) + 5}),
          "[-1,2^32+5]");
      break;
    case StatsMemberKind::kSequenceDouble:
      add(OracleValue::List(std::vector<double>{}), "[]");
      add(OracleValue::List(std::vector<double>{2.5, -1.0}), "[2.5,-1]");
      break;
    case StatsMemberKind::kSequenceString:
      add(OracleValue::List(std::vector<std::string>{}), "[]");
      add(OracleValue::List(std::vector<std::string>{"a", ""}), "[a,]");
      break;
  }
  cases.push_back({OracleCase::kUndefined, OracleValue(), "undefined"});
  cases.push_back({OracleCase::kAbsent, OracleValue(), "absent"});
  return cases;
}

// Adds the row's member to `stats` as the case says; answers the member's
// text (what a text row stores) when it is defined.
std::string AddCaseMember(loose_stats::LooseStats* stats,
                          const OracleRow& row,
                          const OracleCase& c) {
  const OracleValue& v = c.value;
  const char* name = row.member;
  auto parse_list = [&](auto sample) {
    using T = decltype(sample);
    std::vector<T> list;
    for (const std::string& e : v.list) {
      if constexpr (std::is_same_v<T, std::string>)
        list.push_back(e);
      else if constexpr (std::is_same_v<T, double>)
        list.push_back(std::stod(e));
      else if constexpr (std::is_signed_v<T>)
        list.push_back(static_cast<T>(std::stoll(e)));
      else
        list.push_back(static_cast<T>(std::stoull(e)));
    }
    AddMember(stats, name, c, list);
  };
  switch (row.kind) {
    case StatsMemberKind::kBool:
      AddMember(stats, name, c, v.b);
      break;
    case StatsMemberKind::kInt32:
      AddMember(stats, name, c, static_cast<int32_t>(v.bits));
      break;
    case StatsMemberKind::kUint32:
      AddMember(stats, name, c, static_cast<uint32_t>(v.bits));
      break;
    case StatsMemberKind::kInt64:
      AddMember(stats, name, c, static_cast<int64_t>(v.bits));
      break;
    case StatsMemberKind::kUint64:
      AddMember(stats, name, c, v.bits);
      break;
    case StatsMemberKind::kDouble:
      AddMember(stats, name, c, v.d);
      break;
    case StatsMemberKind::kString:
      AddMember(stats, name, c, v.text);
      break;
    case StatsMemberKind::kSequenceInt32:
      parse_list(int32_t{});
      break;
    case StatsMemberKind::kSequenceUint32:
      parse_list(uint32_t{});
      break;
    case StatsMemberKind::kSequenceInt64:
      parse_list(int64_t{});
      break;
    case StatsMemberKind::kSequenceDouble:
      parse_list(double{});
      break;
    case StatsMemberKind::kSequenceString:
      parse_list(std::string{});
      break;
  }
  if (c.how != OracleCase::kDefined)
    return std::string();
  const std::vector<const RTCStatsMemberBase*> members = stats->Members();
  return members.back()->ValueToString();
}

// The zero of a member kind ("zero when absent").
OracleValue ZeroOf(StatsMemberKind kind) {
  switch (kind) {
    case StatsMemberKind::kBool:
      return OracleValue::Bool(false);
    case StatsMemberKind::kInt32:
    case StatsMemberKind::kInt64:
      return OracleValue::Int(0);
    case StatsMemberKind::kUint32:
    case StatsMemberKind::kUint64:
      return OracleValue::UInt(0);
    case StatsMemberKind::kDouble:
      return OracleValue::Double(0);
    case StatsMemberKind::kString:
      return OracleValue::Text("");
    default:
      return OracleValue::List(std::vector<int32_t>{});
  }
}

using OracleExtractor = void (*)(const RTCStats&,
                                 StreamStatsState*,
                                 StreamStatsRecord*);

void SendVideoTrackOracle(const RTCStats& stats,
                          StreamStatsState* state,
                          StreamStatsRecord* record) {
  StreamStatsParser::ExtractVideoSenderTrack(stats, *state, *record);
}

template <size_t N>
void RunOracle(const char* type,
               OracleExtractor extract,
               const OracleRow (&rows)[N]) {
  for (const OracleRow& row : rows) {
    const StreamFieldInfo* info =
        row.field != 0 ? OracleField(row.field) : nullptr;
    if (row.field != 0) {
      ASSERT_NE(info, nullptr) << "row " << row.row << " names field "
                               << row.field << ", which the record lacks";
    }
    for (const OracleCase& c : CasesOf(row.kind)) {
      SCOPED_TRACE(std::string("row ") + std::to_string(row.row) + " \"" +
                   row.member + "\" " + c.label);
      loose_stats::LooseStats stats("object", type);
      const std::string text = AddCaseMember(&stats, row, c);
      StreamStatsState state;
      if (row.state.preset)
        row.state.preset(&state);
      StreamStatsRecord record;
      extract(stats, &state, &record);

      const bool defined = c.how == OracleCase::kDefined;
      OracleValue input;
      if (row.rule == OracleRule::kText)
        input = OracleValue::Text(text);
      else if (defined)
        input = c.value;
      else if (row.rule == OracleRule::kZero)
        input = ZeroOf(row.kind);

      if (info) {
        OracleValue expected;
        if (input.kind == OracleValue::kList)
          expected = CastList(input, *info);
        else
          expected = Store(ApplyRules(input, row.conv), DestOfField(*info));
        const OracleValue actual = ReadSlot(record, *info);
        EXPECT_TRUE(actual == expected)
            << "field " << info->number << " (" << info->name
            << "): " << actual.Describe() << ", expected "
            << expected.Describe();
      }
      if (row.state.get) {
        const OracleDest dest = row.state.dest();
        OracleValue expected;
        if (input.kind == OracleValue::kNone) {
          StreamStatsState preset;
          row.state.preset(&preset);
          expected = row.state.get(preset);
        } else {
          expected = Store(ApplyRules(input, row.state_conv), dest);
        }
        const OracleValue actual = row.state.get(state);
        EXPECT_TRUE(actual == expected) << "state: " << actual.Describe()
                                        << ", expected " << expected.Describe();
      }
    }
  }
}

// The rows of the receiving audio stream's "inbound-rtp" object.
const OracleRow kInboundAudioRows[] = {
    {1, "remote_rx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 417,
     kSame, VEXO_ORACLE_STATE(audio_remote_rx_quality), kNonNegative},
    {2, "remote_tx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 458,
     kSame, VEXO_ORACLE_STATE(audio_remote_tx_quality), kNonNegative},
    {3, "remote_tx_qoe_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kNonNegative, VEXO_ORACLE_STATE(audio_remote_tx_qoe_quality),
     kNonNegative},
    {4, "local_rx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 454,
     kSame, VEXO_ORACLE_STATE(audio_local_rx_quality), kSame},
    {5, "network_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_network_quality), kSame},
    {6, "local_rx_bwe_status", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_rx_bwe_status), kSame},
    {7, "local_rx_bwe_kbps", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_rx_bwe_kbps), kSame},
    {9, "bandwidth", StatsMemberKind::kDouble, OracleRule::kZero, 276, kSame,
     VEXO_ORACLE_STATE(audio_bandwidth), kNarrowFloat},
    {10, "rttms", StatsMemberKind::kUint32, OracleRule::kZero, 266, kSame,
     VEXO_ORACLE_STATE(audio_rtt_ms), kSame},
    {11, "totalRttMS", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_total_rtt_ms), kSame},
    {12, "fractionLost", StatsMemberKind::kDouble, OracleRule::kZero, 0,
     kNarrowFloat, VEXO_ORACLE_STATE(audio_fraction_lost), kNarrowFloat},
    {13, "downlink_lostrate", StatsMemberKind::kDouble, OracleRule::kZero, 0,
     kNarrowFloat, VEXO_ORACLE_STATE(audio_downlink_lost_rate), kNarrowFloat},
    {14, "e2eDelayMS", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_e2e_delay_ms), kSame},
    {15, "audioStallTime", StatsMemberKind::kUint32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(audio_stall_time_ms), kSame},
    {16, "audioStallCount", StatsMemberKind::kUint32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(audio_stall_count), kSame},
    {17, "cap_to_enc_elapse", StatsMemberKind::kUint32, OracleRule::kZero, 1006,
     kSame, VEXO_ORACLE_STATE(audio_cap_to_enc_elapse), kSame},
    {18, "qos_qdelay_jitter", StatsMemberKind::kInt32, OracleRule::kZero, 1393,
     kSame, VEXO_ORACLE_STATE(qos_qdelay_jitter), kSame},
    {19, "recv_bitrate", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_recv_bitrate), kSame},
    {20, "ssrc", StatsMemberKind::kUint32, OracleRule::kPresent, 299, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {21, "jitterBufferMS", StatsMemberKind::kUint32, OracleRule::kPresent, 156,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "audioStallTime", StatsMemberKind::kUint32, OracleRule::kPresent, 318,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {23, "audioStallCount", StatsMemberKind::kUint32, OracleRule::kPresent, 306,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "fractionLost", StatsMemberKind::kDouble, OracleRule::kZero, 267,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "downlinkSendSideBwe", StatsMemberKind::kUint32, OracleRule::kPresent,
     0, kSame, VEXO_ORACLE_STATE(downlink_send_side_bwe), kSame},
    {29, "fraction_net_loss_ratio", StatsMemberKind::kDouble,
     OracleRule::kPresent, 0, kSame,
     VEXO_ORACLE_STATE(recv_fraction_net_loss_ratio), kSame},
    {30, "downlink_lostrate", StatsMemberKind::kDouble, OracleRule::kPresent,
     1022, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {31, "packetsLost", StatsMemberKind::kInt32, OracleRule::kPresent, 300,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {32, "packetsReceived", StatsMemberKind::kUint32, OracleRule::kPresent, 151,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {33, "longTimeLostRate", StatsMemberKind::kInt32, OracleRule::kPresent, 330,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {34, "disorderRate", StatsMemberKind::kDouble, OracleRule::kPresent, 325,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "disorderSeqnoMax", StatsMemberKind::kUint32, OracleRule::kPresent,
     332, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "consecutiveLostMax", StatsMemberKind::kUint32, OracleRule::kPresent,
     284, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "consecutiveLostTimes", StatsMemberKind::kUint32, OracleRule::kPresent,
     285, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "recvMediaBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     124, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {39, "recvFecBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     125, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "recvRetransmitBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 126, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {41, "nackCount", StatsMemberKind::kUint32, OracleRule::kPresent, 133,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "totalRttMS", StatsMemberKind::kUint32, OracleRule::kPresent, 295,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "e2eDelayMS", StatsMemberKind::kUint32, OracleRule::kPresent, 185,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "totalBandwidth", StatsMemberKind::kUint32, OracleRule::kPresent, 275,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "retrans_cost_delay_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 311, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {46, "retrans_recovered_packets_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 320, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {47, "retrans_request_times_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 333, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {48, "retrans_fec_lossrate_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 305, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {49, "fec_group_packets_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 324, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {50, "fec_cost_delay_infor", StatsMemberKind::kUint32, OracleRule::kPresent,
     339, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {51, "fec_fail_group_packets_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 328, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {52, "fec_fail_group_nums", StatsMemberKind::kUint32, OracleRule::kPresent,
     307, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {53, "fec_recovered_reasons_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 302, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {54, "mlos", StatsMemberKind::kUint32, OracleRule::kPresent, 303, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {55, "retrans_fec_mix_recovered_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, 316, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "damaged_frames_recovered_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 315, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "fec_group_recovered_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 298, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "packet_trigger", StatsMemberKind::kBool, OracleRule::kPresent, 321,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "stuck_times", StatsMemberKind::kUint64, OracleRule::kPresent, 1141,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {60, "active_length", StatsMemberKind::kUint64, OracleRule::kPresent, 1143,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {61, "stuck_length", StatsMemberKind::kUint64, OracleRule::kPresent, 1142,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {62, "nack_recovered", StatsMemberKind::kUint32, OracleRule::kPresent, 1162,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {63, "playback_count", StatsMemberKind::kUint32, OracleRule::kPresent, 1163,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {64, "dtx_ms", StatsMemberKind::kUint64, OracleRule::kPresent, 1164, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {65, "residual_loss_pr", StatsMemberKind::kUint32, OracleRule::kPresent,
     1165, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {66, "srtp_unprotect_errors", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1166, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {67, "srtcp_unprotect_errors", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1167, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {68, "rtcp_recv_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1168, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {69, "gcc_recv_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1169, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {70, "downlinkMediaBr", StatsMemberKind::kUint32, OracleRule::kPresent,
     1177, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {71, "recvside_total_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1272, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {72, "receive_stream_sync_info_count", StatsMemberKind::kUint32,
     OracleRule::kPresent, 389, kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of the sending audio stream's "outbound-rtp" object.
const OracleRow kOutboundAudioRows[] = {
    {1, "local_tx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 396,
     kSame, VEXO_ORACLE_STATE(audio_local_tx_quality), kSame},
    {2, "network_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_network_quality), kSame},
    {3, "local_tx_bwe_status", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_tx_bwe_status), kSame},
    {4, "local_tx_bwe_kbps", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_tx_bwe_kbps), kSame},
    {8, "fractionLost", StatsMemberKind::kDouble, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_fraction_lost), kNarrowFloat},
    {9, "uplink_lostrate", StatsMemberKind::kDouble, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(audio_uplink_lost_rate), kNarrowFloat},
    {12, "sent_bitrate", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_sent_bitrate), kSame},
    {13, "fraction_net_loss_ratio", StatsMemberKind::kDouble,
     OracleRule::kPresent, 0, kSame,
     VEXO_ORACLE_STATE(send_fraction_net_loss_ratio), kSame},
    {14, "fractionLost", StatsMemberKind::kDouble, OracleRule::kPresent, 267,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {15, "packetsSent", StatsMemberKind::kUint32, OracleRule::kPresent, 277,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {16, "sendBwe", StatsMemberKind::kInt32, OracleRule::kPresent, 117, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {17, "retransmitBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     126, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {18, "fecBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent, 125,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {20, "nackCount", StatsMemberKind::kUint32, OracleRule::kPresent, 133,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {21, "totalBandwidth", StatsMemberKind::kUint32, OracleRule::kPresent, 275,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "uplink_lostrate", StatsMemberKind::kDouble, OracleRule::kPresent,
     1021, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {23, "sendside_total_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1271, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {24, "pacer_queue_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1274, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {25, "max_rtx_duration", StatsMemberKind::kUint32, OracleRule::kPresent,
     1275, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {26, "max_rtx_times", StatsMemberKind::kUint32, OracleRule::kPresent, 1276,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "sei_bitrate_bps", StatsMemberKind::kInt32, OracleRule::kPresent, 148,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "stream_sync_info_count", StatsMemberKind::kUint32,
     OracleRule::kPresent, 447, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {29, "residual_loss_ratio", StatsMemberKind::kDouble, OracleRule::kPresent,
     1145, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {30, "smoothed_delay", StatsMemberKind::kDouble, OracleRule::kPresent, 1146,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {31, "allocated_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1147, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {32, "gcc_request_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1148, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {33, "gcc_available_bandwidth", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1149, kSame,
     VEXO_ORACLE_STATE(gcc_available_bandwidth), kSame},
    {34, "gcc_send_bitrate", StatsMemberKind::kDouble, OracleRule::kPresent,
     1150, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "gcc_ack_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1151, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "probe_count", StatsMemberKind::kUint32, OracleRule::kPresent, 1152,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "probe_success_count", StatsMemberKind::kUint32, OracleRule::kPresent,
     1153, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "padding_bitrate_cfg_bps", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1154, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {39, "padding_bitrate_out_bps", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1155, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "pacer_drop_rate_bps", StatsMemberKind::kUint32, OracleRule::kPresent,
     1156, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {41, "rtcp_send_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1157, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "gcc_min_req_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1158, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "gcc_overuse_report", StatsMemberKind::kUint64, OracleRule::kPresent,
     1159, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "gcc_passratio_report", StatsMemberKind::kUint64, OracleRule::kPresent,
     1160, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "downlink_media_br", StatsMemberKind::kUint32, OracleRule::kPresent,
     1177, kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of the receiving audio stream's "track" object.
const OracleRow kReceiveAudioTrackRows[] = {
    {1, "playoutSampleRate", StatsMemberKind::kUint32, OracleRule::kZero, 232,
     kSame, VEXO_ORACLE_STATE(audio_sample_rate), kSame},
    {4, "jitterBufferDelay", StatsMemberKind::kDouble, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(jitter_buffer_delay_ms), kTruncated},
    {5, "playoutChannels", StatsMemberKind::kUint32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(audio_channels), kSame},
    {7, "jitterBufferDelay", StatsMemberKind::kDouble, OracleRule::kPresent,
     175, kTruncated, VEXO_ORACLE_NO_STATE, kSame},
    {8, "codecName", StatsMemberKind::kString, OracleRule::kText, 116, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {9, "audioLevel", StatsMemberKind::kDouble, OracleRule::kZero, 193, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {10, "audioLevelRight", StatsMemberKind::kDouble, OracleRule::kZero, 1412,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {11, "volume", StatsMemberKind::kDouble, OracleRule::kZero, 341, kTruncated,
     VEXO_ORACLE_NO_STATE, kSame},
    {12, "play_started", StatsMemberKind::kBool, OracleRule::kPresent, 1414,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {13, "playoutChannels", StatsMemberKind::kUint32, OracleRule::kPresent, 233,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {14, "play_out_gain", StatsMemberKind::kInt32, OracleRule::kPresent, 897,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {15, "post_filter_input_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1484, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {16, "post_filter_rtf", StatsMemberKind::kDouble, OracleRule::kPresent,
     1477, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {17, "post_enable_eq", StatsMemberKind::kBool, OracleRule::kPresent, 1473,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {18, "post_enable_drc", StatsMemberKind::kBool, OracleRule::kPresent, 1474,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {19, "post_sample_rate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1475, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {20, "post_channel_num", StatsMemberKind::kUint32, OracleRule::kPresent,
     1476, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {21, "post_filter_output_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1485, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "premix_filter_rtf", StatsMemberKind::kDouble, OracleRule::kPresent,
     1539, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {23, "premix_filter_input_level", StatsMemberKind::kDouble,
     OracleRule::kPresent, 1537, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {24, "premix_filter_output_level", StatsMemberKind::kDouble,
     OracleRule::kPresent, 1538, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {25, "headset_monitor_gain", StatsMemberKind::kInt32, OracleRule::kPresent,
     1486, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {26, "decodingMutedOutput", StatsMemberKind::kUint32, OracleRule::kPresent,
     234, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "totalAudioEnergy", StatsMemberKind::kDouble, OracleRule::kZero, 195,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "concealedSamples", StatsMemberKind::kUint64, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(concealed_samples), kSame},
    {29, "concealmentEvents", StatsMemberKind::kUint64, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(concealment_events), kSame},
    {30, "decSampleRate", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(dec_sample_rate), kSame},
    {31, "decDuration", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(dec_duration), kSame},
    {33, "down_stream_num", StatsMemberKind::kUint32, OracleRule::kPresent, 149,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "decSampleRate", StatsMemberKind::kUint32, OracleRule::kPresent, 238,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "decChannels", StatsMemberKind::kUint32, OracleRule::kPresent, 239,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "decFrameLength", StatsMemberKind::kUint32, OracleRule::kPresent, 240,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "decDuration", StatsMemberKind::kUint32, OracleRule::kPresent, 241,
     kToFloat, VEXO_ORACLE_NO_STATE, kSame},
    {39, "decOutputSample", StatsMemberKind::kUint32, OracleRule::kPresent, 242,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "decDtxCnt", StatsMemberKind::kUint32, OracleRule::kPresent, 329,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {41, "jitterBufferEmittedCount", StatsMemberKind::kUint64,
     OracleRule::kPresent, 244, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "jitterBufferFlushes", StatsMemberKind::kUint64, OracleRule::kPresent,
     245, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "secondDecRate", StatsMemberKind::kDouble, OracleRule::kPresent, 327,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "secondDiscardRate", StatsMemberKind::kDouble, OracleRule::kPresent,
     319, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "accelerateRate", StatsMemberKind::kDouble, OracleRule::kPresent, 249,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {47, "decodingNormalCount", StatsMemberKind::kUint32, OracleRule::kPresent,
     252, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {48, "decodingPlcCount", StatsMemberKind::kUint32, OracleRule::kPresent,
     253, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {49, "expandRate", StatsMemberKind::kDouble, OracleRule::kPresent, 254,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {50, "delayedPacketOutageSamples", StatsMemberKind::kUint64,
     OracleRule::kPresent, 251, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {51, "decodingSilenceGenerator", StatsMemberKind::kUint32,
     OracleRule::kPresent, 312, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {52, "decodingNeteqCount", StatsMemberKind::kUint32, OracleRule::kPresent,
     322, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {53, "speechExpandRate", StatsMemberKind::kDouble, OracleRule::kPresent,
     255, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {54, "decodingCng", StatsMemberKind::kUint32, OracleRule::kPresent, 256,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {55, "decodingPlcCng", StatsMemberKind::kUint32, OracleRule::kPresent, 257,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "concealedSamples", StatsMemberKind::kUint64, OracleRule::kPresent,
     258, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "concealmentEvents", StatsMemberKind::kUint64, OracleRule::kPresent,
     259, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "totalSamplesReceived", StatsMemberKind::kUint64, OracleRule::kPresent,
     260, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "delayEstimateMs", StatsMemberKind::kUint32, OracleRule::kPresent, 243,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {60, "recvAudioLevel", StatsMemberKind::kDouble, OracleRule::kPresent, 235,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {61, "avgJitterBufferDelayMs", StatsMemberKind::kDouble,
     OracleRule::kPresent, 246, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {62, "fecDecodedRate", StatsMemberKind::kDouble, OracleRule::kPresent, 247,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {63, "decodingInbandfecCount", StatsMemberKind::kUint32,
     OracleRule::kPresent, 309, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {64, "fecDiscardedRate", StatsMemberKind::kDouble, OracleRule::kPresent,
     248, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {65, "recvAudioEnergy", StatsMemberKind::kDouble, OracleRule::kPresent, 236,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {66, "recvAudioDuration", StatsMemberKind::kDouble, OracleRule::kPresent,
     237, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {67, "rtxDecodedRate", StatsMemberKind::kDouble, OracleRule::kPresent, 261,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {68, "rtxDiscardedRate", StatsMemberKind::kDouble, OracleRule::kPresent,
     262, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {69, "jbTargetLevel", StatsMemberKind::kInt32, OracleRule::kPresent, 263,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {70, "audioJbMinDelay", StatsMemberKind::kUint32, OracleRule::kPresent, 186,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {71, "playback_volume", StatsMemberKind::kInt32, OracleRule::kPresent, 340,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {72, "aux_level", StatsMemberKind::kInt32, OracleRule::kPresent, 1268,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {73, "aux_duration", StatsMemberKind::kDouble, OracleRule::kPresent, 1269,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {74, "playout_frame_rate", StatsMemberKind::kDouble, OracleRule::kPresent,
     264, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {75, "decoder_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 265,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {76, "tarsiDec1StreamCnt", StatsMemberKind::kUint32, OracleRule::kPresent,
     342, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {77, "tarsiDec2StreamCnt", StatsMemberKind::kUint32, OracleRule::kPresent,
     433, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {78, "speaker_sys_volume", StatsMemberKind::kInt32, OracleRule::kPresent,
     1088, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {79, "speaker_app_volume", StatsMemberKind::kInt32, OracleRule::kPresent,
     1089, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {80, "speaker_mute", StatsMemberKind::kInt32, OracleRule::kPresent, 1090,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {81, "is_share", StatsMemberKind::kBool, OracleRule::kPresent, 1091, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {82, "jb_base_delay", StatsMemberKind::kUint32, OracleRule::kPresent, 1128,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {83, "jb_max_peak_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1129, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {84, "jb_disorder_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1130, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {85, "jb_pkt_lost_ratio", StatsMemberKind::kDouble, OracleRule::kPresent,
     1131, kNarrowFloat, VEXO_ORACLE_NO_STATE, kSame},
    {86, "jb_pkt_late_ratio", StatsMemberKind::kDouble, OracleRule::kPresent,
     1132, kNarrowFloat, VEXO_ORACLE_NO_STATE, kSame},
    {87, "jb_overflows", StatsMemberKind::kUint64, OracleRule::kPresent, 1133,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {88, "jb_starvation_cnt", StatsMemberKind::kUint32, OracleRule::kPresent,
     1283, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {89, "conceal_ms", StatsMemberKind::kUint64, OracleRule::kPresent, 1134,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {90, "accelerate_ms", StatsMemberKind::kUint64, OracleRule::kPresent, 1135,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {91, "preemptive_ms", StatsMemberKind::kUint64, OracleRule::kPresent, 1136,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {92, "ducking_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 1307,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {93, "ducking_aux_input_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1303, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {94, "ducking_aux_output_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1304, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {95, "ducking_speech_input_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1305, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {96, "ducking_speech_output_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1306, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {97, "playback_post_enable", StatsMemberKind::kBool, OracleRule::kPresent,
     1428, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {98, "playback_downmix_enable", StatsMemberKind::kBool,
     OracleRule::kPresent, 1429, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {99, "playback_post_input_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1426, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {100, "playback_post_output_level", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1427, kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of the sending audio stream's "track" object.
const OracleRow kSendAudioTrackRows[] = {
    {1, "encoderSampleRate", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(encoder_sample_rate), kSame},
    {2, "recordChannels", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(audio_channels), kSame},
    {3, "codecName", StatsMemberKind::kString, OracleRule::kText, 116, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {5, "recordChannels", StatsMemberKind::kUint32, OracleRule::kPresent, 192,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {6, "audioLevel", StatsMemberKind::kDouble, OracleRule::kZero, 193, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {7, "audioLevelRight", StatsMemberKind::kDouble, OracleRule::kZero, 1412,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {8, "select_mic", StatsMemberKind::kInt32, OracleRule::kZero, 1208, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {10, "select_mic_input_level", StatsMemberKind::kInt32, OracleRule::kZero,
     1209, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {11, "select_mic_output_level", StatsMemberKind::kInt32, OracleRule::kZero,
     1210, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {12, "audio_router", StatsMemberKind::kString, OracleRule::kText, 1211,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {13, "prep_front_aec_enable", StatsMemberKind::kBool, OracleRule::kPresent,
     1197, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {16, "prep_front_aec_delay_ms", StatsMemberKind::kInt32, OracleRule::kZero,
     1200, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {18, "prep_front_filter_input_level", StatsMemberKind::kInt32,
     OracleRule::kZero, 1202, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {19, "prep_front_filter_rtf", StatsMemberKind::kDouble,
     OracleRule::kPresent, 1203, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {20, "prep_front_filter_output_level", StatsMemberKind::kInt32,
     OracleRule::kZero, 1204, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {21, "prep_back_filter_input_level", StatsMemberKind::kInt32,
     OracleRule::kZero, 1205, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "prep_back_filter_rtf", StatsMemberKind::kDouble, OracleRule::kPresent,
     1206, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {23, "prep_back_filter_output_level", StatsMemberKind::kInt32,
     OracleRule::kZero, 1207, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {24, "volume", StatsMemberKind::kDouble, OracleRule::kZero, 341, kTruncated,
     VEXO_ORACLE_NO_STATE, kSame},
    {25, "audioLayer", StatsMemberKind::kString, OracleRule::kText, 190, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {26, "record_started", StatsMemberKind::kBool, OracleRule::kPresent, 1413,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "aecEnabled", StatsMemberKind::kBool, OracleRule::kPresent, 196, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {28, "aecmEnabled", StatsMemberKind::kBool, OracleRule::kPresent, 397,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {29, "aec3Enabled", StatsMemberKind::kBool, OracleRule::kPresent, 451,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {30, "agcEnabled", StatsMemberKind::kBool, OracleRule::kPresent, 198, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {31, "nsEnabled", StatsMemberKind::kBool, OracleRule::kPresent, 200, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {32, "loudnormEnabled", StatsMemberKind::kBool, OracleRule::kPresent, 884,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {33, "aecmComfortNoiseEnabled", StatsMemberKind::kBool,
     OracleRule::kPresent, 441, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "totalAudioEnergy", StatsMemberKind::kDouble, OracleRule::kZero, 195,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "down_stream_num", StatsMemberKind::kUint32, OracleRule::kPresent, 149,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "echoReturnLoss", StatsMemberKind::kDouble, OracleRule::kPresent, 204,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "echoReturnLossEnhancement", StatsMemberKind::kDouble,
     OracleRule::kPresent, 205, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {39, "echoDelayMedianMs", StatsMemberKind::kInt32, OracleRule::kPresent,
     206, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "delayStandardDeviationMs", StatsMemberKind::kInt32,
     OracleRule::kPresent, 354, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {41, "residualEchoLikelihood", StatsMemberKind::kDouble,
     OracleRule::kPresent, 207, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "residualEchoLikelihoodRecentMax", StatsMemberKind::kDouble,
     OracleRule::kPresent, 208, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "encInputSampleRate", StatsMemberKind::kInt32, OracleRule::kPresent,
     215, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "encInputChannels", StatsMemberKind::kUint32, OracleRule::kPresent,
     216, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "encoderSampleRate", StatsMemberKind::kInt32, OracleRule::kPresent,
     217, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {46, "encoderChannels", StatsMemberKind::kUint32, OracleRule::kPresent, 218,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {47, "encFrameLength", StatsMemberKind::kInt32, OracleRule::kPresent, 219,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {48, "encTotalSamples", StatsMemberKind::kInt32, OracleRule::kPresent, 380,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {49, "encTargetBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     102, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {50, "encRawBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent, 104,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {51, "encDtxCnt", StatsMemberKind::kUint32, OracleRule::kPresent, 329,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {52, "encFecOffset", StatsMemberKind::kUint32, OracleRule::kPresent, 1550,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {53, "bitrateActionCounter", StatsMemberKind::kUint32, OracleRule::kPresent,
     421, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {54, "channelActionCounter", StatsMemberKind::kUint32, OracleRule::kPresent,
     405, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {55, "dtxActionCounter", StatsMemberKind::kUint32, OracleRule::kPresent,
     428, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "fecActionCounter", StatsMemberKind::kUint32, OracleRule::kPresent,
     382, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "frameLengthIncreaseCounter", StatsMemberKind::kUint32,
     OracleRule::kPresent, 381, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "frameLengthDecreaseCounter", StatsMemberKind::kUint32,
     OracleRule::kPresent, 455, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "aecMode", StatsMemberKind::kUint32, OracleRule::kPresent, 197, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {61, "ansMode", StatsMemberKind::kUint32, OracleRule::kPresent, 201, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {62, "denoiseDb", StatsMemberKind::kDouble, OracleRule::kPresent, 209,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {63, "agcDb", StatsMemberKind::kDouble, OracleRule::kPresent, 210, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {64, "encInputMute", StatsMemberKind::kBool, OracleRule::kPresent, 211,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {65, "input_stream_name", StatsMemberKind::kString, OracleRule::kPresent,
     1487, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {67, "impact_device", StatsMemberKind::kBool, OracleRule::kPresent, 1481,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {68, "input_sink_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 1482,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {69, "input_sink_frame_rate", StatsMemberKind::kDouble,
     OracleRule::kPresent, 1483, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {70, "mix_source", StatsMemberKind::kUint32, OracleRule::kPresent, 1488,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {71, "mix_out_level", StatsMemberKind::kInt32, OracleRule::kPresent, 1491,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {72, "enc_input_gain", StatsMemberKind::kDouble, OracleRule::kPresent, 1513,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {73, "encInputLevel", StatsMemberKind::kDouble, OracleRule::kPresent, 212,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {74, "encInputDuration", StatsMemberKind::kDouble, OracleRule::kPresent,
     213, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {75, "encInputEnergy", StatsMemberKind::kDouble, OracleRule::kPresent, 214,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {76, "aec_input_level", StatsMemberKind::kDouble, OracleRule::kPresent, 227,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {77, "aec_output_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     228, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {78, "ans_output_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     229, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {79, "agc_output_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     230, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {80, "record_volume", StatsMemberKind::kInt32, OracleRule::kPresent, 391,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {81, "prep_nolinear_process_suppression", StatsMemberKind::kDouble,
     OracleRule::kPresent, 220, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {82, "prep_sample_rate", StatsMemberKind::kInt32, OracleRule::kPresent,
     1065, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {83, "prep_channel_number", StatsMemberKind::kInt32, OracleRule::kPresent,
     1066, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {84, "prep_aec_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 221,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {85, "prep_ans_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 222,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {86, "prep_agc_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 223,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {87, "vocal_loudnorm_rtf", StatsMemberKind::kDouble, OracleRule::kPresent,
     885, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {88, "vocal_loudnorm_input_level", StatsMemberKind::kDouble,
     OracleRule::kPresent, 886, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {89, "vocal_loudnorm_output_level", StatsMemberKind::kDouble,
     OracleRule::kPresent, 887, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {90, "enc_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 224, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {91, "enc_inband_fec_rate", StatsMemberKind::kDouble, OracleRule::kPresent,
     225, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {92, "record_frame_rate", StatsMemberKind::kDouble, OracleRule::kPresent,
     226, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {93, "prep_vad_enable", StatsMemberKind::kBool, OracleRule::kPresent, 804,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {94, "prep_vad_enable_process", StatsMemberKind::kBool,
     OracleRule::kPresent, 805, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {95, "prep_vad_level", StatsMemberKind::kInt32, OracleRule::kPresent, 806,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {96, "prep_vad_process_rate", StatsMemberKind::kDouble,
     OracleRule::kPresent, 899, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {97, "prep_vad_process_power_rate", StatsMemberKind::kDouble,
     OracleRule::kPresent, 900, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {98, "prep_vad_rtf", StatsMemberKind::kDouble, OracleRule::kPresent, 808,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {99, "prep_channel_select", StatsMemberKind::kInt32, OracleRule::kPresent,
     898, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {100, "peltra_ns_model_state", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1034, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {101, "screen_user_volume", StatsMemberKind::kDouble, OracleRule::kPresent,
     390, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {102, "screen_level", StatsMemberKind::kDouble, OracleRule::kPresent, 344,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {103, "screen_total_energy", StatsMemberKind::kDouble, OracleRule::kPresent,
     425, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {104, "screen_total_duration", StatsMemberKind::kDouble,
     OracleRule::kPresent, 383, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {105, "mic_volume", StatsMemberKind::kInt32, OracleRule::kPresent, 1067,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {106, "mic_mute", StatsMemberKind::kInt32, OracleRule::kPresent, 1068,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {107, "adm_share_capture_started", StatsMemberKind::kBool,
     OracleRule::kPresent, 1069, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {108, "adm_share_capture_duration", StatsMemberKind::kDouble,
     OracleRule::kPresent, 1070, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {109, "screen_input_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     1472, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {110, "aagc_volume", StatsMemberKind::kInt32, OracleRule::kPresent, 1071,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {111, "rnnoise_level", StatsMemberKind::kDouble, OracleRule::kPresent, 1072,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {112, "playback_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     1073, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {113, "echo_check_enable", StatsMemberKind::kBool, OracleRule::kPresent,
     1081, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {114, "mic_anr_enable", StatsMemberKind::kBool, OracleRule::kPresent, 1082,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {115, "declipper_count", StatsMemberKind::kInt32, OracleRule::kPresent,
     1084, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {116, "declipper_time", StatsMemberKind::kInt32, OracleRule::kPresent, 1085,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {117, "prep_hs_enable", StatsMemberKind::kBool, OracleRule::kPresent, 1017,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {118, "prep_hs_status_total", StatsMemberKind::kInt32, OracleRule::kPresent,
     1020, kToFloat, VEXO_ORACLE_NO_STATE, kSame},
    {119, "prep_hs_suppress_enable", StatsMemberKind::kBool,
     OracleRule::kPresent, 1365, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {120, "prep_hs_suppress_status_total", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1366, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {122, "aec_type_switched", StatsMemberKind::kBool, OracleRule::kPresent,
     1087, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {123, "quality_score", StatsMemberKind::kDouble, OracleRule::kPresent, 1175,
     kNarrowFloat, VEXO_ORACLE_NO_STATE, kSame},
    {124, "is_share", StatsMemberKind::kBool, OracleRule::kPresent, 1091, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {125, "mic_noise_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     1338, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {126, "mic_speech_level", StatsMemberKind::kDouble, OracleRule::kPresent,
     1339, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {127, "mic_snr", StatsMemberKind::kDouble, OracleRule::kPresent, 1340,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {131, "mic_noise_level_ns", StatsMemberKind::kDouble, OracleRule::kPresent,
     1359, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {132, "divergent_filter_fraction", StatsMemberKind::kDouble,
     OracleRule::kPresent, 1523, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {133, "diagnose_delay", StatsMemberKind::kInt32, OracleRule::kPresent, 1524,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {134, "aec_delay_change", StatsMemberKind::kInt32, OracleRule::kPresent,
     1525, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {135, "aec_delay_estimate", StatsMemberKind::kInt32, OracleRule::kPresent,
     1526, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {136, "diagnose_delay_change", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1527, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {137, "delay_diff", StatsMemberKind::kInt32, OracleRule::kPresent, 1528,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {138, "nlp_db", StatsMemberKind::kDouble, OracleRule::kPresent, 1541,
     kNarrowFloat, VEXO_ORACLE_NO_STATE, kSame},
    {139, "echo_delay_used", StatsMemberKind::kInt32, OracleRule::kPresent,
     1540, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {140, "ref_duration", StatsMemberKind::kInt32, OracleRule::kPresent, 1529,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {141, "ref_miss_num", StatsMemberKind::kInt32, OracleRule::kPresent, 1530,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {142, "audio_device_mode", StatsMemberKind::kString, OracleRule::kText, 460,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of the receiving video stream's "inbound-rtp" object.
const OracleRow kInboundVideoRows[] = {
    {1, "remote_rx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(remote_rx_quality), kNonNegative},
    {2, "remote_tx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(remote_tx_quality), kNonNegative},
    {3, "remote_tx_qoe_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(remote_tx_qoe_quality), kNonNegative},
    {4, "local_rx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_rx_quality), kSame},
    {5, "network_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(network_quality), kSame},
    {6, "local_rx_bwe_status", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_rx_bwe_status), kSame},
    {7, "local_rx_bwe_kbps", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_rx_bwe_kbps), kSame},
    {10, "downlink_lostrate", StatsMemberKind::kDouble, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(downlink_lost_rate), kNarrowFloat},
    {11, "rttms", StatsMemberKind::kUint32, OracleRule::kZero, 266, kSame,
     VEXO_ORACLE_STATE(rtt_ms), kSame},
    {12, "framerateDecoded", StatsMemberKind::kUint32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(framerate_decoded), kSame},
    {13, "e2eDelayMS", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(e2e_delay_ms), kSame},
    {14, "fractionLost", StatsMemberKind::kDouble, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(fraction_lost), kNarrowFloat},
    {16, "cap_to_enc_elapse", StatsMemberKind::kUint32, OracleRule::kZero, 1006,
     kSame, VEXO_ORACLE_STATE(cap_to_enc_elapse), kSame},
    // Row 17 clears the state's jitter on every call, so this row's state
    // value is 0 when the member is missing; RoundedJitterTable covers it.
    {19, "recv_bitrate", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(recv_bitrate), kSame},
    {22, "fraction_net_loss_ratio", StatsMemberKind::kDouble,
     OracleRule::kPresent, 0, kSame,
     VEXO_ORACLE_STATE(recv_fraction_net_loss_ratio), kSame},
    {23, "ssrc", StatsMemberKind::kUint32, OracleRule::kPresent, 299, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {24, "framerateRcvd", StatsMemberKind::kUint32, OracleRule::kPresent, 155,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {25, "framerateDecoderInput", StatsMemberKind::kUint32,
     OracleRule::kPresent, 167, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {26, "framerateOutput", StatsMemberKind::kUint32, OracleRule::kPresent, 439,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "framerateDecoded", StatsMemberKind::kUint32, OracleRule::kPresent,
     170, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "dec_bitrate_bps", StatsMemberKind::kUint32, OracleRule::kPresent, 104,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {29, "pliCount", StatsMemberKind::kUint32, OracleRule::kPresent, 135, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {30, "packetsLost", StatsMemberKind::kInt32, OracleRule::kPresent, 300,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {31, "pliCount", StatsMemberKind::kUint32, OracleRule::kPresent, 134, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {32, "decodeMS", StatsMemberKind::kUint32, OracleRule::kPresent, 137, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {33, "renderDelayMS", StatsMemberKind::kUint32, OracleRule::kPresent, 174,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {34, "net_recv_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     178, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "net_recv_stall", StatsMemberKind::kUint32, OracleRule::kPresent, 1290,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "downlink_lostrate", StatsMemberKind::kDouble, OracleRule::kPresent,
     1022, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "jitterBufferMS", StatsMemberKind::kUint32, OracleRule::kPresent, 156,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "currentDelayMS", StatsMemberKind::kUint32, OracleRule::kPresent, 175,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {39, "fractionLost", StatsMemberKind::kDouble, OracleRule::kPresent, 267,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "jitter", StatsMemberKind::kDouble, OracleRule::kPresent, 268, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {41, "intervalFramesSeen", StatsMemberKind::kUint32, OracleRule::kPresent,
     404, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "intervalFramesRendered", StatsMemberKind::kUint32,
     OracleRule::kPresent, 171, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "intervalPacketsInsert", StatsMemberKind::kUint32,
     OracleRule::kPresent, 157, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "recvMediaBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     124, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "recvFecBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     125, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {46, "recvRetransmitBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 126, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {47, "frameListNums", StatsMemberKind::kInt32, OracleRule::kPresent, 162,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {48, "packetBufferNums", StatsMemberKind::kInt32, OracleRule::kPresent, 163,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {49, "nackListSize", StatsMemberKind::kInt32, OracleRule::kPresent, 164,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {50, "nackListMax", StatsMemberKind::kInt32, OracleRule::kPresent, 346,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {51, "fecUsageRate", StatsMemberKind::kDouble, OracleRule::kPresent, 361,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {52, "nackCount", StatsMemberKind::kUint32, OracleRule::kPresent, 133,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {53, "longTimeLostRate", StatsMemberKind::kInt32, OracleRule::kPresent, 330,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {54, "disorderRate", StatsMemberKind::kDouble, OracleRule::kPresent, 325,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {55, "disorderSeqnoMax", StatsMemberKind::kUint32, OracleRule::kPresent,
     332, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "consecutiveLostMax", StatsMemberKind::kUint32, OracleRule::kPresent,
     284, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "consecutiveLostTimes", StatsMemberKind::kUint32, OracleRule::kPresent,
     285, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "packetsReceived", StatsMemberKind::kUint32, OracleRule::kPresent, 151,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "packetsMediaReceived", StatsMemberKind::kUint32, OracleRule::kPresent,
     152, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {60, "packetsFecReceived", StatsMemberKind::kUint32, OracleRule::kPresent,
     153, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {61, "packetsRetransmitReceived", StatsMemberKind::kUint32,
     OracleRule::kPresent, 154, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {62, "packetsDisorderReceived", StatsMemberKind::kUint32,
     OracleRule::kPresent, 394, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {63, "playout_delay_min", StatsMemberKind::kInt32, OracleRule::kPresent,
     369, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {64, "playout_delay_max", StatsMemberKind::kInt32, OracleRule::kPresent,
     392, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {65, "totalRttMS", StatsMemberKind::kUint32, OracleRule::kPresent, 295,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {66, "e2eDelayMS", StatsMemberKind::kUint32, OracleRule::kPresent, 185,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {67, "downlinkMediaBr", StatsMemberKind::kUint32, OracleRule::kPresent,
     1177, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {68, "downlinkLossRate", StatsMemberKind::kUint32, OracleRule::kPresent,
     288, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {69, "downlinkRtt", StatsMemberKind::kUint32, OracleRule::kPresent, 289,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {70, "downlinkJitter", StatsMemberKind::kUint32, OracleRule::kPresent, 290,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {71, "downlinkCapacity", StatsMemberKind::kUint32, OracleRule::kPresent,
     291, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {72, "downlinkLossBwe", StatsMemberKind::kUint32, OracleRule::kPresent, 292,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {73, "downlinkTccBwe", StatsMemberKind::kUint32, OracleRule::kPresent, 293,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {74, "downlinkSendSideBwe", StatsMemberKind::kUint32, OracleRule::kPresent,
     294, kSame, VEXO_ORACLE_STATE(downlink_send_side_bwe), kSame},
    {75, "rembBandwidthBps", StatsMemberKind::kUint32, OracleRule::kPresent,
     150, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {76, "totalBandwidth", StatsMemberKind::kUint32, OracleRule::kPresent, 275,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {77, "recovered_fec_packets", StatsMemberKind::kUint32,
     OracleRule::kPresent, 296, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {78, "retrans_cost_delay_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 311, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {79, "retrans_recovered_packets_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 320, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {80, "retrans_request_times_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 333, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {81, "retrans_fec_lossrate_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 305, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {82, "fec_group_packets_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 324, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {83, "fec_cost_delay_infor", StatsMemberKind::kUint32, OracleRule::kPresent,
     339, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {84, "fec_fail_group_packets_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 328, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {85, "fec_fail_group_nums", StatsMemberKind::kUint32, OracleRule::kPresent,
     307, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {86, "fec_recovered_reasons_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 302, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {87, "mlos", StatsMemberKind::kUint32, OracleRule::kPresent, 303, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {88, "retrans_fec_mix_recovered_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, 316, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {89, "damaged_frames_recovered_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 315, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {90, "fec_group_recovered_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 298, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {91, "packet_trigger", StatsMemberKind::kBool, OracleRule::kPresent, 321,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {92, "frames_dropped_by_framebuffer", StatsMemberKind::kUint32,
     OracleRule::kPresent, 978, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {93, "nextframe_invoke_interval", StatsMemberKind::kUint32,
     OracleRule::kPresent, 979, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {94, "recv_rtp_interval", StatsMemberKind::kUint32, OracleRule::kPresent,
     980, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {95, "frame_buffer_in_interval", StatsMemberKind::kUint32,
     OracleRule::kPresent, 981, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {96, "frame_buffer_out_interval", StatsMemberKind::kUint32,
     OracleRule::kPresent, 982, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {97, "rev_ltr_info", StatsMemberKind::kSequenceUint32, OracleRule::kPresent,
     1232, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {98, "rev_rtp_info", StatsMemberKind::kSequenceUint32, OracleRule::kPresent,
     1233, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {99, "frame_complete_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1403, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {100, "frame_relative_delay", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1404, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {101, "frame_decode_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1405, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {102, "frame_trend_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1406, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {103, "frame_interval_changes", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1407, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {104, "residual_loss_pr", StatsMemberKind::kUint32, OracleRule::kPresent,
     1165, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {105, "srtp_unprotect_errors", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1166, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {106, "srtcp_unprotect_errors", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1167, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {107, "rtcp_recv_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1168, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {108, "gcc_recv_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1169, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {109, "post_proc_elapse", StatsMemberKind::kUint32, OracleRule::kPresent,
     1273, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {110, "jb_kf_theta0_inv", StatsMemberKind::kUint32, OracleRule::kPresent,
     1277, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {111, "jb_kf_est_noise", StatsMemberKind::kUint32, OracleRule::kPresent,
     1279, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {112, "jb_kf_max_fs", StatsMemberKind::kUint32, OracleRule::kPresent, 1280,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {113, "jb_kf_avg_fs", StatsMemberKind::kUint32, OracleRule::kPresent, 1281,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {114, "video_stall_threshold", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1301, kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of the receiving video stream's "track" object.
const OracleRow kReceiveVideoTrackRows[] = {
    {2, "frameWidth", StatsMemberKind::kUint32, OracleRule::kPresent, 90, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {3, "frameHeight", StatsMemberKind::kUint32, OracleRule::kPresent, 89,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {4, "codecName", StatsMemberKind::kString, OracleRule::kText, 116, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {5, "frameWidth", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(frame_width), kSame},
    {8, "playoutDelayMs", StatsMemberKind::kUint32, OracleRule::kPresent, 173,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {9, "framesDecoded", StatsMemberKind::kUint32, OracleRule::kPresent, 168,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {10, "framesReceived", StatsMemberKind::kUint32, OracleRule::kPresent, 443,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {11, "frameSeen", StatsMemberKind::kUint32, OracleRule::kPresent, 387,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {12, "iframesJitterbufferOut", StatsMemberKind::kUint32,
     OracleRule::kPresent, 160, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {13, "pframesJitterbufferOut", StatsMemberKind::kUint32,
     OracleRule::kPresent, 161, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {14, "pframesJbInput", StatsMemberKind::kUint32, OracleRule::kPresent, 159,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {15, "iframesJbInput", StatsMemberKind::kUint32, OracleRule::kPresent, 158,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {16, "decInputIFrames", StatsMemberKind::kUint32, OracleRule::kPresent, 166,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {17, "decInputPFrames", StatsMemberKind::kUint32, OracleRule::kPresent, 165,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {18, "decFramesFailedCount", StatsMemberKind::kUint32, OracleRule::kPresent,
     169, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {19, "decFramesDetailedFailedCount", StatsMemberKind::kUint64,
     OracleRule::kPresent, 470, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {20, "videoJbMinDelay", StatsMemberKind::kUint32, OracleRule::kPresent, 186,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {21, "codecImplementationName", StatsMemberKind::kString, OracleRule::kText,
     115, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "model_info", StatsMemberKind::kString, OracleRule::kText, 189, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {23, "decDelayMs", StatsMemberKind::kUint32, OracleRule::kPresent, 423,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {24, "rtpPayloadType", StatsMemberKind::kInt32, OracleRule::kPresent, 436,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {25, "mediaPayloadType", StatsMemberKind::kInt32, OracleRule::kPresent, 406,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {26, "temporal_layer_nums", StatsMemberKind::kInt32, OracleRule::kPresent,
     438, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "down_stream_num", StatsMemberKind::kUint32, OracleRule::kPresent, 149,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "pre_dec_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     179, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {29, "pre_dec_stall", StatsMemberKind::kUint32, OracleRule::kPresent, 1291,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {30, "post_dec_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     180, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {31, "post_dec_stall", StatsMemberKind::kUint32, OracleRule::kPresent, 1292,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {32, "render_stall_200", StatsMemberKind::kUint32, OracleRule::kPresent,
     181, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {33, "render_stall_300", StatsMemberKind::kUint32, OracleRule::kPresent,
     182, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {34, "render_stall_400", StatsMemberKind::kUint32, OracleRule::kPresent,
     183, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "render_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     184, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "render_stall", StatsMemberKind::kUint32, OracleRule::kPresent, 1293,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "jitterBufferDiscardPackets", StatsMemberKind::kUint32,
     OracleRule::kPresent, 435, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "netRecvDelay", StatsMemberKind::kUint32, OracleRule::kPresent, 176,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {39, "videoTakeDelay", StatsMemberKind::kUint32, OracleRule::kPresent, 177,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "video_dec_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     355, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {41, "received_sp_count", StatsMemberKind::kUint32, OracleRule::kPresent,
     367, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "video_decoder_cache_frame_count", StatsMemberKind::kUint32,
     OracleRule::kPresent, 352, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "decode_usage", StatsMemberKind::kInt32, OracleRule::kPresent, 1464,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "post_decode_elapse", StatsMemberKind::kInt32, OracleRule::kPresent,
     1514, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "video_dec_pixelformat", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1424, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {46, "video_dec_memorytype", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1425, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {47, "video_super_resolution_node_state", StatsMemberKind::kUint32,
     OracleRule::kPresent, 187, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {48, "video_super_resolution_node_speed", StatsMemberKind::kUint32,
     OracleRule::kPresent, 188, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {49, "video_strategy_status_recv", StatsMemberKind::kUint64,
     OracleRule::kPresent, 817, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {50, "video_mos_metric", StatsMemberKind::kInt32, OracleRule::kPresent,
     1030, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {51, "video_mos_node_state", StatsMemberKind::kUint32, OracleRule::kPresent,
     1031, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {52, "video_mos_speed", StatsMemberKind::kInt32, OracleRule::kPresent, 1032,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {54, "is_share", StatsMemberKind::kBool, OracleRule::kPresent, 1091, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {55, "sync_relative_delay_ms", StatsMemberKind::kInt32,
     OracleRule::kPresent, 1137, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "sync_audio_delay_ms", StatsMemberKind::kInt32, OracleRule::kPresent,
     1138, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "sync_video_delay_ms", StatsMemberKind::kInt32, OracleRule::kPresent,
     1139, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "jb_target_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1140, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "stuck_times", StatsMemberKind::kUint32, OracleRule::kPresent, 1141,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {60, "stuck_length", StatsMemberKind::kUint32, OracleRule::kPresent, 1142,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {61, "active_length", StatsMemberKind::kUint32, OracleRule::kPresent, 1143,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {62, "sync_min_audio_delay_ms", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1284, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {63, "sync_min_video_delay_ms", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1285, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {65, "netRecvDelay", StatsMemberKind::kUint32, OracleRule::kZero, 459,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of a video stream's "outbound-rtp" object.
const OracleRow kOutboundVideoRows[] = {
    {1, "local_tx_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_tx_quality), kSame},
    {2, "network_quality", StatsMemberKind::kInt32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(network_quality), kSame},
    {3, "local_tx_bwe_status", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_tx_bwe_status), kSame},
    {4, "local_tx_bwe_kbps", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(local_tx_bwe_kbps), kSame},
    {8, "encTargetFramerate", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(enc_target_framerate), kSame},
    {9, "framerateSent", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(framerate_sent), kSame},
    {10, "fractionLost", StatsMemberKind::kDouble, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(fraction_lost), kNarrowFloat},
    {11, "uplink_lostrate", StatsMemberKind::kDouble, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(uplink_lost_rate), kNarrowFloat},
    {12, "targetMediaBitratebps", StatsMemberKind::kInt32, OracleRule::kZero, 0,
     kSame, VEXO_ORACLE_STATE(target_media_bitrate_bps), kSame},
    {14, "sent_bitrate", StatsMemberKind::kUint32, OracleRule::kZero, 0, kSame,
     VEXO_ORACLE_STATE(sent_bitrate), kSame},
    {17, "fraction_net_loss_ratio", StatsMemberKind::kDouble,
     OracleRule::kPresent, 0, kSame,
     VEXO_ORACLE_STATE(send_fraction_net_loss_ratio), kSame},
    {18, "ssrc", StatsMemberKind::kUint32, OracleRule::kPresent, 299, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {19, "fractionLost", StatsMemberKind::kDouble, OracleRule::kPresent, 267,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {20, "framerateSent", StatsMemberKind::kUint32, OracleRule::kPresent, 103,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {21, "framerateInput", StatsMemberKind::kUint32, OracleRule::kPresent, 88,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "pliCount", StatsMemberKind::kUint32, OracleRule::kPresent, 135, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {23, "avgEncodeMS", StatsMemberKind::kUint32, OracleRule::kPresent, 137,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {24, "net_send_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     146, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {25, "net_send_stall", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1289, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {26, "framesEncoded", StatsMemberKind::kUint32, OracleRule::kPresent, 402,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "nackCount", StatsMemberKind::kUint32, OracleRule::kPresent, 133,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "intervalPacketsSent", StatsMemberKind::kUint32, OracleRule::kPresent,
     345, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {29, "intervalFecPacketsSent", StatsMemberKind::kUint32,
     OracleRule::kPresent, 388, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {30, "framesDroppedByCapturer", StatsMemberKind::kUint32,
     OracleRule::kPresent, 96, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {31, "frames_dropby_capturer", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1294, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {32, "framesDroppedByEncoderQueue", StatsMemberKind::kUint32,
     OracleRule::kPresent, 97, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {33, "frames_dropby_encoder_queue", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1295, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {34, "framesDroppedByRateLimiter", StatsMemberKind::kUint32,
     OracleRule::kPresent, 98, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {35, "frames_dropby_rate_limiter", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1296, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {36, "framesDroppedByEncoder", StatsMemberKind::kUint32,
     OracleRule::kPresent, 99, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {37, "frames_dropby_encoder", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1299, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {38, "frames_dropped_due_to_pacer", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1029, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {39, "frames_drop_feedback_by_pacer", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1298, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {40, "frames_dropby_enc_disabled", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, 1297, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {41, "targetMediaBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     122, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {42, "mediaBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent, 124,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {43, "adaptReason", StatsMemberKind::kUint32, OracleRule::kPresent, 370,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {44, "encodeUsage", StatsMemberKind::kInt32, OracleRule::kPresent, 100,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {45, "encInputFrameRate", StatsMemberKind::kInt32, OracleRule::kPresent, 91,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {46, "encTargetFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     101, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {47, "sei_bitrate_bps", StatsMemberKind::kInt32, OracleRule::kPresent, 148,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {48, "encQueueSize", StatsMemberKind::kInt32, OracleRule::kPresent, 95,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {49, "sendBwe", StatsMemberKind::kInt32, OracleRule::kPresent, 117, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {50, "targetTransmitBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 121, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {51, "targetProtectionBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 123, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {52, "targetPacketizationBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 427, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {53, "targetEncBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     102, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {54, "encBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent, 104,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {55, "fecBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent, 125,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "retransmitBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     126, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "packetizationBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 127, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "sendQueueSize", StatsMemberKind::kInt32, OracleRule::kPresent, 128,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "sendQueueMax", StatsMemberKind::kInt32, OracleRule::kPresent, 129,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {60, "fecRate", StatsMemberKind::kInt32, OracleRule::kPresent, 269, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {61, "fecArrayMax", StatsMemberKind::kInt32, OracleRule::kPresent, 356,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {62, "fecArrayMin", StatsMemberKind::kInt32, OracleRule::kPresent, 432,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {63, "protectedFrames", StatsMemberKind::kInt32, OracleRule::kPresent, 374,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {64, "pliCount", StatsMemberKind::kUint32, OracleRule::kPresent, 134, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {65, "packetsSent", StatsMemberKind::kUint32, OracleRule::kPresent, 277,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {66, "packetsMediaSent", StatsMemberKind::kUint32, OracleRule::kPresent,
     131, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {67, "packetsFecSent", StatsMemberKind::kUint32, OracleRule::kPresent, 132,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {68, "packetsRetransmitSent", StatsMemberKind::kUint32,
     OracleRule::kPresent, 420, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {69, "gccBweIncomingbps", StatsMemberKind::kInt32, OracleRule::kPresent,
     119, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {70, "gccDelayBaseBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, 118, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {71, "gccNewBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent, 120,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {72, "gccDelayBaseNetState", StatsMemberKind::kInt32, OracleRule::kPresent,
     444, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {73, "receiver_count_based_on_qos_feedback", StatsMemberKind::kUint32,
     OracleRule::kPresent, 468, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {74, "netEstCapacity", StatsMemberKind::kInt32, OracleRule::kPresent, 270,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {75, "netEstRtt", StatsMemberKind::kInt32, OracleRule::kPresent, 271, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {76, "netEstLossRate", StatsMemberKind::kInt32, OracleRule::kPresent, 272,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {77, "netEstJitter", StatsMemberKind::kInt32, OracleRule::kPresent, 273,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {78, "netEstSceneType", StatsMemberKind::kInt32, OracleRule::kPresent, 274,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {79, "netEstSafeSendbps", StatsMemberKind::kInt32, OracleRule::kPresent,
     434, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {80, "uplink_lostrate", StatsMemberKind::kDouble, OracleRule::kPresent,
     1021, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {81, "sendRtpPackets", StatsMemberKind::kUint32, OracleRule::kPresent, 130,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {82, "totalBandwidth", StatsMemberKind::kUint32, OracleRule::kPresent, 275,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {83, "bandwidth_adjust_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 456, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {84, "bandwidth_stable_durations_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 395, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {85, "active_prober_bandwidth", StatsMemberKind::kUint32,
     OracleRule::kPresent, 278, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {86, "active_prober_use_infor", StatsMemberKind::kDouble,
     OracleRule::kPresent, 279, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {87, "uplink_loss_infor", StatsMemberKind::kUint32, OracleRule::kPresent,
     280, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {88, "active_prober_sample_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 281, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {89, "active_prober_rate_infor", StatsMemberKind::kUint32,
     OracleRule::kPresent, 282, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {90, "active_prober_sharp_down", StatsMemberKind::kUint32,
     OracleRule::kPresent, 283, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {91, "apiQualityMode", StatsMemberKind::kUint32, OracleRule::kPresent, 409,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {92, "probing_bps", StatsMemberKind::kUint32, OracleRule::kPresent, 401,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {93, "padding_sent_bps", StatsMemberKind::kUint32, OracleRule::kPresent,
     469, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {94, "pacer_queue_delay", StatsMemberKind::kUint32, OracleRule::kPresent,
     1274, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {95, "max_rtx_duration", StatsMemberKind::kUint32, OracleRule::kPresent,
     1275, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {96, "max_rtx_times", StatsMemberKind::kUint32, OracleRule::kPresent, 1276,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {97, "residual_loss_ratio", StatsMemberKind::kDouble, OracleRule::kPresent,
     1145, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {98, "smoothed_delay", StatsMemberKind::kDouble, OracleRule::kPresent, 1146,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {99, "allocated_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1147, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {100, "gcc_request_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1148, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {101, "gcc_available_bandwidth", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1149, kSame,
     VEXO_ORACLE_STATE(gcc_available_bandwidth), kSame},
    {102, "gcc_send_bitrate", StatsMemberKind::kDouble, OracleRule::kPresent,
     1150, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {103, "gcc_ack_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1151, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {104, "probe_count", StatsMemberKind::kUint32, OracleRule::kPresent, 1152,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {105, "probe_success_count", StatsMemberKind::kUint32, OracleRule::kPresent,
     1153, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {106, "padding_bitrate_cfg_bps", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1154, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {107, "padding_bitrate_out_bps", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1155, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {108, "pacer_drop_rate_bps", StatsMemberKind::kUint32, OracleRule::kPresent,
     1156, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {109, "rtcp_send_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1157, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {110, "gcc_min_req_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     1158, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {111, "gcc_overuse_report", StatsMemberKind::kUint64, OracleRule::kPresent,
     1159, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {112, "gcc_passratio_report", StatsMemberKind::kUint64,
     OracleRule::kPresent, 1160, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {113, "downlink_media_br", StatsMemberKind::kUint32, OracleRule::kPresent,
     1177, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {114, "video_stall_threshold", StatsMemberKind::kUint32,
     OracleRule::kPresent, 1301, kSame, VEXO_ORACLE_NO_STATE, kSame},
};

// The rows of the sending video stream's "track" object; negative numbers are
// record positions.
const OracleRow kSendVideoTrackRows[] = {
    {66, "down_stream_num", StatsMemberKind::kUint32, OracleRule::kPresent, -66,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {7, "frameWidth", StatsMemberKind::kUint32, OracleRule::kPresent, -7, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {6, "frameHeight", StatsMemberKind::kUint32, OracleRule::kPresent, -6,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {4, "capFrameNums", StatsMemberKind::kUint64, OracleRule::kPresent, -4,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {416, "screen_duplicate_framedrop_count", StatsMemberKind::kUint64,
     OracleRule::kPresent, -416, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {9, "encInputFrameNums", StatsMemberKind::kUint64, OracleRule::kPresent, -9,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {22, "encIFrameNums", StatsMemberKind::kUint64, OracleRule::kPresent, -22,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {23, "encPFrameNums", StatsMemberKind::kUint64, OracleRule::kPresent, -23,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {27, "enc_gop_size", StatsMemberKind::kUint32, OracleRule::kPresent, -27,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {394, "encode_err_count", StatsMemberKind::kInt32, OracleRule::kPresent,
     -394, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {24, "encIFrameQP", StatsMemberKind::kInt32, OracleRule::kPresent, -24,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {25, "encPFrameQP", StatsMemberKind::kInt32, OracleRule::kPresent, -25,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {410, "sim1_enc_iframe_qp", StatsMemberKind::kInt32, OracleRule::kPresent,
     -410, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {411, "sim2_enc_iframe_qp", StatsMemberKind::kInt32, OracleRule::kPresent,
     -411, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {412, "sim1_enc_pframe_qp", StatsMemberKind::kInt32, OracleRule::kPresent,
     -412, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {413, "sim2_enc_pframe_qp", StatsMemberKind::kInt32, OracleRule::kPresent,
     -413, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {341, "enc_qp_variance", StatsMemberKind::kDouble, OracleRule::kPresent,
     -341, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {414, "sim1_enc_qp_variance", StatsMemberKind::kDouble,
     OracleRule::kPresent, -414, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {415, "sim2_enc_qp_variance", StatsMemberKind::kDouble,
     OracleRule::kPresent, -415, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {317, "iframe_psnr", StatsMemberKind::kUint32, OracleRule::kPresent, -317,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {274, "pframe_psnr", StatsMemberKind::kUint32, OracleRule::kPresent, -274,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {406, "sim1_iframe_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -406, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {407, "sim2_iframe_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -407, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {408, "sim1_pframe_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -408, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {409, "sim2_pframe_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -409, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {379, "iframe_sr_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -379, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {380, "pframe_sr_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -380, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {381, "iframe_bicubic_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -381, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {382, "pframe_bicubic_psnr", StatsMemberKind::kUint32, OracleRule::kPresent,
     -382, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {393, "video_strategy_status_send", StatsMemberKind::kUint64,
     OracleRule::kPresent, -393, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {399, "video_denoise_node_state", StatsMemberKind::kUint32,
     OracleRule::kPresent, -399, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {400, "video_denoise_node_speed", StatsMemberKind::kUint32,
     OracleRule::kPresent, -400, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {450, "video_noise_level", StatsMemberKind::kUint32, OracleRule::kPresent,
     -450, kSame, VEXO_ORACLE_NO_STATE, kSame},
    // "auto_scc" is mapped onto the screen-content modes; its own test covers
    // it.
    {662, "auto_target_fps", StatsMemberKind::kUint32, OracleRule::kPresent,
     -662, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {663, "auto_target_pixel", StatsMemberKind::kUint32, OracleRule::kPresent,
     -663, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {660, "vsa_node_state", StatsMemberKind::kUint32, OracleRule::kPresent,
     -660, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {661, "vsa_node_speed", StatsMemberKind::kUint32, OracleRule::kPresent,
     -661, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {277, "roi_status", StatsMemberKind::kInt32, OracleRule::kPresent, -277,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {589, "bitrate_adapt_fps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -589, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {320, "active_sim_streams", StatsMemberKind::kUint32, OracleRule::kPresent,
     -320, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {279, "on_demand_streams", StatsMemberKind::kUint32, OracleRule::kPresent,
     -279, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {283, "perf_active_streams", StatsMemberKind::kUint32, OracleRule::kPresent,
     -283, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {346, "encode_score", StatsMemberKind::kDouble, OracleRule::kPresent, -346,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {363, "overall_score", StatsMemberKind::kDouble, OracleRule::kPresent, -363,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {26, "encoderReconfiguredTimes", StatsMemberKind::kInt32,
     OracleRule::kPresent, -26, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {10, "encCfgWidth", StatsMemberKind::kInt32, OracleRule::kPresent, -10,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {11, "encCfgHeight", StatsMemberKind::kInt32, OracleRule::kPresent, -11,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {335, "hugeFramesSent", StatsMemberKind::kUint32, OracleRule::kPresent,
     -335, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {28, "encIFrameMax", StatsMemberKind::kUint32, OracleRule::kPresent, -28,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {29, "encIFrameMin", StatsMemberKind::kUint32, OracleRule::kPresent, -29,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {30, "encPFrameMax", StatsMemberKind::kUint32, OracleRule::kPresent, -30,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {31, "encPFrameMin", StatsMemberKind::kUint32, OracleRule::kPresent, -31,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {284, "sp_count", StatsMemberKind::kUint64, OracleRule::kPresent, -284,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {329, "sp_max_size", StatsMemberKind::kUint32, OracleRule::kPresent, -329,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {64, "encodeMaxDelayMs", StatsMemberKind::kUint32, OracleRule::kPresent,
     -64, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {343, "roomTargetCodec", StatsMemberKind::kString, OracleRule::kText, -343,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {282, "codecChangeTimeConsumeMs", StatsMemberKind::kUint64,
     OracleRule::kPresent, -282, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {264, "channelTargetCodec", StatsMemberKind::kString, OracleRule::kText,
     -264, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {301, "codecChangeSameName", StatsMemberKind::kUint32, OracleRule::kPresent,
     -301, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {315, "codecChangeInvalidName", StatsMemberKind::kUint32,
     OracleRule::kPresent, -315, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {267, "codecChangeSucess", StatsMemberKind::kUint32, OracleRule::kPresent,
     -267, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {1, "capWidth", StatsMemberKind::kUint32, OracleRule::kPresent, -1, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {2, "capHeight", StatsMemberKind::kUint32, OracleRule::kPresent, -2, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {32, "codecImplementationName", StatsMemberKind::kString, OracleRule::kText,
     -32, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {331, "content_type", StatsMemberKind::kString, OracleRule::kText, -331,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {57, "cap_stall_200", StatsMemberKind::kUint32, OracleRule::kPresent, -57,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {58, "cap_stall_300", StatsMemberKind::kUint32, OracleRule::kPresent, -58,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {59, "cap_stall_400", StatsMemberKind::kUint32, OracleRule::kPresent, -59,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {60, "cap_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent, -60,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {639, "cap_stall", StatsMemberKind::kUint32, OracleRule::kPresent, -639,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {61, "pre_enc_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     -61, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {640, "pre_enc_stall", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -640, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {62, "post_enc_stall_500", StatsMemberKind::kUint32, OracleRule::kPresent,
     -62, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {641, "post_enc_stall", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -641, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {53, "preEncDelay", StatsMemberKind::kUint32, OracleRule::kPresent, -53,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {332, "netSendDelay", StatsMemberKind::kUint32, OracleRule::kPresent, -332,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {355, "temporal_layer_nums", StatsMemberKind::kInt32, OracleRule::kPresent,
     -355, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {672, "sim_enc_target_framerate", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -672, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {675, "sim_enc_height", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -675, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {676, "sim_enc_width", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -676, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {677, "sim_cfg_encode_bps", StatsMemberKind::kSequenceInt32,
     OracleRule::kPresent, -677, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {678, "sim_cfg_analysis_enc_bps", StatsMemberKind::kSequenceInt32,
     OracleRule::kPresent, -678, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {679, "sim_enc_target_bps", StatsMemberKind::kSequenceInt32,
     OracleRule::kPresent, -679, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {680, "sim_enc_bps", StatsMemberKind::kSequenceInt32, OracleRule::kPresent,
     -680, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {681, "sim_enc_framerate", StatsMemberKind::kSequenceInt32,
     OracleRule::kPresent, -681, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {682, "sim_hash_framerate", StatsMemberKind::kSequenceInt32,
     OracleRule::kPresent, -682, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {683, "sim_iframe_psnr", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -683, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {684, "sim_pframe_psnr", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -684, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {685, "sim_enc_iframe_qp", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -685, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {686, "sim_enc_pframe_qp", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -686, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {720, "sim_enc_qp_variance", StatsMemberKind::kSequenceDouble,
     OracleRule::kPresent, -720, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {687, "sim_packets_sent", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -687, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {688, "sim_fec_bitrate", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -688, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {689, "sim_rtx_bitrate", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -689, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {690, "sim_media_bitrate", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -690, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {691, "sim_request_height", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -691, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {692, "sim_request_width", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -692, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {693, "sim_transmitted_key_frames", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -693, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {694, "sim_requested_key_frames", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -694, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {795, "sim_rcquality_mode", StatsMemberKind::kSequenceInt32,
     OracleRule::kPresent, -795, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {798, "e2e_feedback_subscribers", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -798, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {799, "e2e_feedback_framerate", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -799, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {800, "e2e_feedback_bitrate", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -800, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {265, "sim0EncBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -265, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {365, "sim1EncBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -365, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {359, "sim2EncBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -359, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {477, "sim3EncBitratebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -477, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {333, "sim0CfgEncodebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -333, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {302, "sim1CfgEncodebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -302, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {288, "sim2CfgEncodebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -288, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {474, "sim3CfgEncodebps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -474, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {268, "sim0AnalysisEncbps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -268, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {310, "sim1AnalysisEncbps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -310, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {316, "sim2AnalysisEncbps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -316, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {475, "sim3AnalysisEncbps", StatsMemberKind::kInt32, OracleRule::kPresent,
     -475, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {366, "sim0EncFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -366, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {270, "sim1EncFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -270, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {370, "sim2EncFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -370, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {478, "sim3EncFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -478, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {384, "sim0HashFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -384, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {383, "sim1HashFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -383, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {388, "sim2HashFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -388, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {479, "sim3HashFramerate", StatsMemberKind::kInt32, OracleRule::kPresent,
     -479, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {266, "sim0EncTargetBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, -266, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {289, "sim1EncTargetBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, -289, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {354, "sim2EncTargetBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, -354, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {476, "sim3EncTargetBitratebps", StatsMemberKind::kInt32,
     OracleRule::kPresent, -476, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {506, "is_share", StatsMemberKind::kBool, OracleRule::kPresent, -506, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {507, "sim0_packets_sent", StatsMemberKind::kUint32, OracleRule::kPresent,
     -507, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {516, "sim1_packets_sent", StatsMemberKind::kUint32, OracleRule::kPresent,
     -516, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {525, "sim2_packets_sent", StatsMemberKind::kUint32, OracleRule::kPresent,
     -525, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {534, "sim3_packets_sent", StatsMemberKind::kUint32, OracleRule::kPresent,
     -534, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {508, "sim0_fec_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -508, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {517, "sim1_fec_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -517, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {526, "sim2_fec_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -526, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {535, "sim3_fec_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -535, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {509, "sim0_rtx_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -509, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {518, "sim1_rtx_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -518, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {527, "sim2_rtx_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -527, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {536, "sim3_rtx_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -536, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {510, "sim0_media_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -510, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {519, "sim1_media_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -519, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {528, "sim2_media_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -528, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {537, "sim3_media_bitrate", StatsMemberKind::kUint32, OracleRule::kPresent,
     -537, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {511, "sim0_request_height", StatsMemberKind::kUint32, OracleRule::kPresent,
     -511, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {520, "sim1_request_height", StatsMemberKind::kUint32, OracleRule::kPresent,
     -520, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {529, "sim2_request_height", StatsMemberKind::kUint32, OracleRule::kPresent,
     -529, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {538, "sim3_request_height", StatsMemberKind::kUint32, OracleRule::kPresent,
     -538, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {512, "sim0_request_width", StatsMemberKind::kUint32, OracleRule::kPresent,
     -512, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {521, "sim1_request_width", StatsMemberKind::kUint32, OracleRule::kPresent,
     -521, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {530, "sim2_request_width", StatsMemberKind::kUint32, OracleRule::kPresent,
     -530, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {539, "sim3_request_width", StatsMemberKind::kUint32, OracleRule::kPresent,
     -539, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {513, "sim0_transmitted_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -513, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {522, "sim1_transmitted_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -522, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {531, "sim2_transmitted_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -531, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {540, "sim3_transmitted_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -540, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {514, "sim0_requested_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -514, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {523, "sim1_requested_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -523, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {532, "sim2_requested_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -532, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {541, "sim3_requested_key_frames", StatsMemberKind::kUint32,
     OracleRule::kPresent, -541, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {515, "sim0_enc_ms", StatsMemberKind::kUint32, OracleRule::kPresent, -515,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {524, "sim1_enc_ms", StatsMemberKind::kUint32, OracleRule::kPresent, -524,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {533, "sim2_enc_ms", StatsMemberKind::kUint32, OracleRule::kPresent, -533,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {542, "sim3_enc_ms", StatsMemberKind::kUint32, OracleRule::kPresent, -542,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {324, "simulcastStreams", StatsMemberKind::kString, OracleRule::kText, -324,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {653, "simulcast_resolution", StatsMemberKind::kString, OracleRule::kText,
     -653, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {214, "externalCfgParams", StatsMemberKind::kString, OracleRule::kText,
     -214, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {3, "capStallDuration", StatsMemberKind::kUint32, OracleRule::kPresent, -3,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {56, "roomCodec", StatsMemberKind::kString, OracleRule::kText, -56, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {295, "gear_pos", StatsMemberKind::kString, OracleRule::kText, -295, kSame,
     VEXO_ORACLE_NO_STATE, kSame},
    {285, "video_callbak_event", StatsMemberKind::kString, OracleRule::kText,
     -285, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {484, "enccallback_before_nums", StatsMemberKind::kUint32,
     OracleRule::kPresent, -484, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {485, "enccallback_nums", StatsMemberKind::kUint32, OracleRule::kPresent,
     -485, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {486, "enccallback_after_nums", StatsMemberKind::kUint32,
     OracleRule::kPresent, -486, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {487, "enccallback_enable_nums", StatsMemberKind::kUint64,
     OracleRule::kPresent, -487, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {609, "send_ltr_info", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -609, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {610, "send_ltr_info_ext", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -610, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {611, "adaptiveref_enable_info", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -611, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {612, "adaptiveref_ltr_frames", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -612, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {613, "adaptiveref_ltr_info", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -613, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {614, "adaptiveref_list_info", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -614, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {615, "adaptiveref_mark_info", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -615, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {781, "encode_parse_stream", StatsMemberKind::kSequenceUint32,
     OracleRule::kPresent, -781, kSame, VEXO_ORACLE_NO_STATE, kSame},
    {378, "cpuCores", StatsMemberKind::kUint32, OracleRule::kPresent, -378,
     kSame, VEXO_ORACLE_NO_STATE, kSame},
    {401, "denoise_model_info", StatsMemberKind::kString, OracleRule::kText,
     -401, kSame, VEXO_ORACLE_NO_STATE, kSame},
};

TEST(ExtractorRowOracleTest, InboundAudio) {
  RunOracle("inbound-rtp", &ExtractInboundAudioStats, kInboundAudioRows);
}

TEST(ExtractorRowOracleTest, OutboundAudio) {
  RunOracle("outbound-rtp", &ExtractOutboundAudioStats, kOutboundAudioRows);
}

TEST(ExtractorRowOracleTest, ReceiveAudioTrack) {
  RunOracle("track", &ExtractReceiveAudioTrackStats, kReceiveAudioTrackRows);
}

TEST(ExtractorRowOracleTest, SendAudioTrack) {
  RunOracle("track", &ExtractSendAudioTrackStats, kSendAudioTrackRows);
}

TEST(ExtractorRowOracleTest, InboundVideo) {
  RunOracle("inbound-rtp", &ExtractInboundVideoStats, kInboundVideoRows);
}

TEST(ExtractorRowOracleTest, ReceiveVideoTrack) {
  RunOracle("track", &ExtractReceiveVideoTrackStats, kReceiveVideoTrackRows);
}

TEST(ExtractorRowOracleTest, OutboundVideo) {
  RunOracle("outbound-rtp", &ExtractOutboundVideoStats, kOutboundVideoRows);
}

TEST(ExtractorRowOracleTest, SendVideoTrack) {
  RunOracle("track", &SendVideoTrackOracle, kSendVideoTrackRows);
}
}  // namespace
}  // namespace vexo
