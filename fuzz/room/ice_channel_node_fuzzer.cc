// An access node of the service's answer as the ICE channel uses it: the
// certificate fingerprint, the candidates made of its public addresses, the
// connection id octets of its ICE user fragment and the preset SRTP keys.
//
// Input: one octet of options (probe variant, SRTP profile, ICE role,
// multi-link), then the node's JSON object.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "room/access/access_info.h"
#include "room/access/access_json.h"
#include "room/connection/ice_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t options = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  namespace ic = vexo::ice_channel;
  // The fingerprint text alone, as well as the node's.
  std::vector<uint8_t> digest;
  if (ic::ParseFingerprint(text, &digest) &&
      (digest.empty() || digest.size() > 64))
    __builtin_trap();
  Json::Value root;
  if (!vexo::access_json::ParseObject(text, &root))
    return 0;
  vexo::AccessNode node;
  node.FromJson(root);
  digest.clear();
  if (ic::ParseFingerprint(node.certFingerprint, &digest) &&
      (digest.empty() || digest.size() > 64))
    __builtin_trap();
  int32_t count = 0;
  const std::vector<vexo::NodeCandidate> candidates =
      ic::BuildNodeCandidates(node, options & 1, &count);
  if (static_cast<size_t>(count) != candidates.size())
    __builtin_trap();
  for (const vexo::NodeCandidate& c : candidates)
    ic::ToRemoteCandidate(c, node.serverIceUfrag, node.serverIcePwd);
  const int32_t profile = (options >> 1) & 3;
  ic::ConnectionIdOctets(node, (options >> 3) & 3, profile, options & 0x20,
                         0x01020304u);
  ic::ComputePresetSrtpKeys(node, (options >> 6) & 1, profile);
  return 0;
}
