// Tracks of a media section from its ssrc and ssrc-group lines.
#include <unordered_map>

#include "base/rtc/helpers.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {
namespace sdp {

namespace sdp_tracks_impl {
constexpr size_t kRandomTrackIdLength = 8;
}  // namespace sdp_tracks_impl

void CreateTracksFromSsrcInfos(const SsrcInfoList& ssrc_infos,
                               const std::vector<std::string>& msid_stream_ids,
                               const std::string& msid_track_id,
                               std::vector<StreamParams>* tracks,
                               std::vector<size_t>* new_tracks,
                               std::vector<std::string>* mslabels,
                               int msid_signaling) {
  // Track id to position, so that many SSRCs are handled in linear time.
  std::unordered_map<std::string, size_t> by_id;
  for (size_t i = 0; i < tracks->size(); ++i)
    by_id.emplace((*tracks)[i].id, i);
  std::vector<size_t> created;
  // With media-section msid every SSRC gives its track the same stream id
  // list; copying it once per track keeps many SSRCs times many stream ids
  // linear.
  std::vector<bool> has_msid_stream_ids;
  std::unordered_map<std::string, bool> seen_mslabels;
  if (mslabels) {
    for (const std::string& l : *mslabels)
      seen_mslabels[l] = true;
  }
  for (const SsrcInfo& info : ssrc_infos.infos()) {
    if (info.cname.empty())
      continue;
    std::vector<std::string> stream_ids;
    std::string track_id;
    const bool from_msid = msid_signaling & kMsidSignalingMediaSection;
    if (from_msid) {
      track_id = msid_track_id;
    } else if (msid_signaling & kMsidSignalingSsrcAttribute) {
      stream_ids.push_back(info.stream_id);
      track_id = info.track_id;
    } else if (!info.mslabel.empty()) {
      stream_ids.push_back(info.mslabel);
      track_id = info.label;
    } else {
      stream_ids.push_back("default");
    }
    if (track_id.empty())
      track_id = rtc::CreateRandomString(sdp_tracks_impl::kRandomTrackIdLength);

    size_t index;
    auto it = by_id.find(track_id);
    if (it != by_id.end()) {
      index = it->second;
    } else {
      index = tracks->size();
      tracks->emplace_back();
      by_id.emplace(track_id, index);
      created.push_back(index);
    }
    StreamParams& track = (*tracks)[index];
    track.ssrcs.push_back(info.ssrc_id);
    track.cname = info.cname;
    if (has_msid_stream_ids.size() <= index)
      has_msid_stream_ids.resize(index + 1, false);
    if (!from_msid) {
      track.set_stream_ids(stream_ids);
      has_msid_stream_ids[index] = false;
    } else if (!has_msid_stream_ids[index]) {
      track.set_stream_ids(msid_stream_ids);
      has_msid_stream_ids[index] = true;
    }
    track.id = track_id;
    if (mslabels && !seen_mslabels[info.mslabel]) {
      seen_mslabels[info.mslabel] = true;
      mslabels->push_back(info.mslabel);
    }
  }
  if (new_tracks)
    new_tracks->insert(new_tracks->end(), created.begin(), created.end());
}

void AttachSsrcGroups(const std::vector<SsrcGroup>& groups,
                      std::vector<StreamParams>* tracks) {
  // SSRC to the tracks carrying it.
  std::unordered_map<uint32_t, std::vector<size_t>> carriers;
  for (size_t i = 0; i < tracks->size(); ++i) {
    for (uint32_t ssrc : (*tracks)[i].ssrcs) {
      auto& list = carriers[ssrc];
      if (list.empty() || list.back() != i)
        list.push_back(i);
    }
  }
  for (const SsrcGroup& group : groups) {
    if (group.ssrcs.empty())
      continue;
    auto it = carriers.find(group.ssrcs[0]);
    if (it == carriers.end())
      continue;
    for (size_t index : it->second)
      (*tracks)[index].ssrc_groups.push_back(group);
  }
}

bool ParseSsrcGroupAttribute(std::string_view line,
                             std::vector<SsrcGroup>* ssrc_groups,
                             SdpParseError* error) {
  const FieldViews fields(line.substr(2), ' ');
  if (fields.size() < 2)
    return ParseFailedExpectMinFieldNum(line, 2, error);
  std::string semantics;
  if (!GetValue(fields[0], "ssrc-group", &semantics, error))
    return false;
  std::vector<uint32_t> ssrcs;
  ssrcs.reserve(fields.size() - 1);
  for (size_t i = 1; i < fields.size(); ++i) {
    uint32_t ssrc = 0;
    if (!ParseUint32Value(line, fields[i], &ssrc, error))
      return false;
    ssrcs.push_back(ssrc);
  }
  ssrc_groups->emplace_back(semantics, ssrcs);
  return true;
}

bool ParseSsrcAttribute(std::string_view line,
                        SsrcInfoList* ssrc_infos,
                        int* msid_signaling,
                        SdpParseError* error) {
  std::string_view field1, field2;
  if (!CutAtFirst(line.substr(2), ' ', &field1, &field2))
    return ParseFailedExpectFieldNum(line, 2, error);
  std::string_view ssrc_text;
  if (!GetValue(field1, "ssrc", &ssrc_text, error))
    return false;
  uint32_t ssrc = 0;
  if (!ParseUint32Value(line, ssrc_text, &ssrc, error))
    return false;
  std::string_view attribute, value;
  if (!CutAtFirst(field2, ':', &attribute, &value)) {
    return ParseFailed(line,
                       "Failed to get the ssrc attribute value from " +
                           std::string(field2) +
                           ". Expected format <attribute>:<value>.",
                       error);
  }
  SsrcInfo* info = ssrc_infos->FindOrAdd(ssrc);
  if (attribute == "cname") {
    info->cname.assign(value.data(), value.size());
  } else if (attribute == "msid") {
    const FieldViews fields(value, ' ');
    if (fields.size() < 1 || fields.size() > 2) {
      return ParseFailed(
          line, "Expected format \"msid:<identifier>[ <appdata>]\".", error);
    }
    info->stream_id.assign(fields[0].data(), fields[0].size());
    if (fields.size() == 2)
      info->track_id.assign(fields[1].data(), fields[1].size());
    *msid_signaling |= kMsidSignalingSsrcAttribute;
  } else if (attribute == "mslabel") {
    info->mslabel.assign(value.data(), value.size());
  } else if (attribute == "label") {
    info->label.assign(value.data(), value.size());
  }
  return true;
}

}  // namespace sdp
}  // namespace vexo
