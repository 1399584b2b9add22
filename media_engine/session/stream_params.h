// The sending streams of a media section: SSRCs, SSRC groups (simulcast
// layers, retransmission and FEC companions), canonical name, stream ids and
// restriction identifiers (RIDs). Plain values.
#ifndef MEDIA_ENGINE_SESSION_STREAM_PARAMS_H_
#define MEDIA_ENGINE_SESSION_STREAM_PARAMS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexo {

extern const char kSimSsrcGroupSemantics[];    // "SIM"
extern const char kFidSsrcGroupSemantics[];    // "FID"
extern const char kFecFrSsrcGroupSemantics[];  // "FEC-FR"

struct SsrcGroup {
  SsrcGroup() = default;
  SsrcGroup(const std::string& semantics, const std::vector<uint32_t>& ssrcs)
      : semantics(semantics), ssrcs(ssrcs) {}
  bool operator==(const SsrcGroup& o) const {
    return semantics == o.semantics && ssrcs == o.ssrcs;
  }
  bool operator!=(const SsrcGroup& o) const { return !(*this == o); }

  std::string semantics;
  std::vector<uint32_t> ssrcs;
};

enum class RidDirection : int32_t { kSend = 0, kReceive = 1 };

struct RidDescription {
  RidDescription() = default;
  RidDescription(const std::string& rid, RidDirection direction)
      : rid(rid), direction(direction) {}
  bool operator==(const RidDescription& o) const {
    return rid == o.rid && direction == o.direction &&
           payload_types == o.payload_types && restrictions == o.restrictions;
  }
  bool operator!=(const RidDescription& o) const { return !(*this == o); }

  std::string rid;
  RidDirection direction = RidDirection::kSend;
  std::vector<int> payload_types;
  std::map<std::string, std::string> restrictions;
};

struct StreamParams {
  // RIDs compare as a multiset; content_type takes no part.
  bool operator==(const StreamParams& o) const;
  bool operator!=(const StreamParams& o) const { return !(*this == o); }

  uint32_t first_ssrc() const { return ssrcs.empty() ? 0 : ssrcs[0]; }
  bool has_ssrc(uint32_t ssrc) const;
  std::string first_stream_id() const {
    return stream_ids_.empty() ? std::string() : stream_ids_[0];
  }
  std::vector<std::string> stream_ids() const { return stream_ids_; }
  void set_stream_ids(const std::vector<std::string>& ids) {
    if (&ids != &stream_ids_)
      stream_ids_ = ids;
  }

  // The SSRCs of the first non-empty "SIM" group, else the first SSRC (0
  // without one). Always appends at least one value.
  void CollectPrimarySsrcs(std::vector<uint32_t>* ssrcs_out) const;
  // The second SSRC of the first group of these semantics whose first SSRC
  // is the primary one.
  bool FindSecondarySsrc(const std::string& semantics,
                         uint32_t primary_ssrc,
                         uint32_t* secondary_ssrc) const;
  // False when the primary SSRC is not carried.
  bool AddSecondarySsrc(const std::string& semantics,
                        uint32_t primary_ssrc,
                        uint32_t secondary_ssrc);

  std::string groupid;
  std::string id;
  std::vector<uint32_t> ssrcs;
  std::vector<SsrcGroup> ssrc_groups;
  std::string cname;
  std::vector<RidDescription> rids;
  // Carried and compared; nothing sets it.
  bool flag = false;
  // 1 main, 2 slides; written as the "content" line.
  int content_type = 0;

 private:
  std::vector<std::string> stream_ids_;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_STREAM_PARAMS_H_
