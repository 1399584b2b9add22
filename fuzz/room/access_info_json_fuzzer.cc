// The access service's JSON answers as the access records read them: node
// lists, proxy (KCP) nodes, dispatch and report domains, STUN servers, the
// access hosts and pushed node changes, and the typed readers of access_json
// under them.
//
// Input: one octet choosing the record, then the answer text. What a record
// writes of itself must read back to the same text (the cache round trip).
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "room/access/access_info.h"
#include "room/access/access_json.h"

namespace {

namespace aj = vexo::access_json;

template <typename Record>
void RoundTrip(const std::string& text) {
  Record first;
  if (!first.FromJsonText(text))
    return;
  const std::string written = first.ToJsonText();
  Record second;
  if (!second.FromJsonText(written) || second.ToJsonText() != written)
    __builtin_trap();
}

void DomainsRoundTrip(const std::string& text, const char* key) {
  vexo::DispatchDomainList first;
  if (!first.FromJsonText(text, key))
    return;
  const std::string written = first.ToJsonText(key);
  vexo::DispatchDomainList second;
  if (!second.FromJsonText(written, key) || second.ToJsonText(key) != written)
    __builtin_trap();
}

// Every typed reader on every member of the object, as the records use them.
void ReadMembers(const Json::Value& root) {
  for (const std::string& name : root.getMemberNames()) {
    const char* key = name.c_str();
    std::string s;
    bool b;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    double d;
    aj::ReadString(root, key, &s);
    aj::ReadBool(root, key, &b);
    aj::ReadInt32(root, key, &i32);
    aj::ReadUInt32(root, key, &u32);
    aj::ReadInt64(root, key, &i64);
    aj::ReadDouble(root, key, &d);
    std::vector<std::string> strings;
    std::vector<int32_t> ints;
    aj::AppendStrings(root, key, &strings);
    aj::AppendInt32s(root, key, &ints);
    if (const Json::Value* member = aj::Member(root, key)) {
      vexo::AccessNode node;
      node.FromJson(*member);
      node.NodeKey();
      node.ToJson();
    }
  }
  // The writer's text parses back, and from then on reads and writes as
  // itself. (Octets outside UTF-8 are written as the code points of the same
  // numbers, so two keys that differ only there may become one.)
  const std::string sorted = aj::WriteSorted(root);
  Json::Value again;
  if (!aj::ParseObject(sorted, &again))
    __builtin_trap();
  const std::string normal = aj::WriteSorted(again);
  Json::Value third;
  if (!aj::ParseObject(normal, &third) || aj::WriteSorted(third) != normal)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 8) {
    case 0:
      RoundTrip<vexo::AccessNodeList>(text);
      break;
    case 1:
      RoundTrip<vexo::ProxyNodeList>(text);
      break;
    case 2:
      DomainsRoundTrip(text, "dispatchDomains");
      break;
    case 3:
      DomainsRoundTrip(text, "reportDomains");
      break;
    case 4:
      RoundTrip<vexo::StunServerList>(text);
      break;
    case 5:
      RoundTrip<vexo::AccessHostInfo>(text);
      break;
    case 6: {
      Json::Value root;
      if (aj::ParseObject(text, &root)) {
        vexo::NodeChangeInfo change;
        change.FromJson(root);
        for (const vexo::AccessNode& node : change.nodes)
          node.NodeKey();
      }
      break;
    }
    default: {
      Json::Value root;
      if (aj::ParseObject(text, &root))
        ReadMembers(root);
      break;
    }
  }
  return 0;
}
