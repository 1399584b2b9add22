#include "media_engine/session/stream_params.h"

#include <algorithm>

namespace vexo {

const char kSimSsrcGroupSemantics[] = "SIM";
const char kFidSsrcGroupSemantics[] = "FID";
const char kFecFrSsrcGroupSemantics[] = "FEC-FR";

namespace stream_params_impl {

bool SameRidMultiset(const std::vector<RidDescription>& a,
                     const std::vector<RidDescription>& b) {
  if (a.size() != b.size())
    return false;
  size_t start = 0;
  while (start < a.size() && a[start] == b[start])
    ++start;
  if (a.size() - start == 1)
    return false;
  for (size_t i = start; i < a.size(); ++i) {
    auto count_in = [&](const std::vector<RidDescription>& list) {
      return std::count(list.begin() + start, list.end(), a[i]);
    };
    if (count_in(a) != count_in(b))
      return false;
  }
  return true;
}

}  // namespace stream_params_impl

bool StreamParams::operator==(const StreamParams& o) const {
  return groupid == o.groupid && id == o.id && ssrcs == o.ssrcs &&
         ssrc_groups == o.ssrc_groups && cname == o.cname &&
         stream_ids_ == o.stream_ids_ && flag == o.flag &&
         stream_params_impl::SameRidMultiset(rids, o.rids);
}

bool StreamParams::has_ssrc(uint32_t ssrc) const {
  return std::find(ssrcs.begin(), ssrcs.end(), ssrc) != ssrcs.end();
}

void StreamParams::CollectPrimarySsrcs(std::vector<uint32_t>* ssrcs_out) const {
  for (const SsrcGroup& group : ssrc_groups) {
    if (group.semantics == kSimSsrcGroupSemantics && !group.ssrcs.empty()) {
      ssrcs_out->insert(ssrcs_out->end(), group.ssrcs.begin(),
                        group.ssrcs.end());
      return;
    }
  }
  ssrcs_out->push_back(first_ssrc());
}

bool StreamParams::FindSecondarySsrc(const std::string& semantics,
                                     uint32_t primary_ssrc,
                                     uint32_t* secondary_ssrc) const {
  for (const SsrcGroup& group : ssrc_groups) {
    if (group.semantics == semantics && group.ssrcs.size() >= 2 &&
        group.ssrcs[0] == primary_ssrc) {
      *secondary_ssrc = group.ssrcs[1];
      return true;
    }
  }
  return false;
}

bool StreamParams::AddSecondarySsrc(const std::string& semantics,
                                    uint32_t primary_ssrc,
                                    uint32_t secondary_ssrc) {
  if (!has_ssrc(primary_ssrc))
    return false;
  ssrcs.push_back(secondary_ssrc);
  ssrc_groups.emplace_back(semantics,
                           std::vector<uint32_t>{primary_ssrc, secondary_ssrc});
  return true;
}

}  // namespace vexo
