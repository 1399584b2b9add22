// Changes of a description after it was built: streams merged from ssrc
// lines, and candidates copied between descriptions.
#include "pc/sdp/webrtc_sdp.h"
#include "pc/sdp/webrtc_sdp_internal.h"

namespace vexo {

std::vector<std::string> UpdateStreamsFromSsrcText(
    JsepSessionDescription* jdesc,
    const std::string& audio_text,
    const std::string& video_text) {
  std::vector<std::string> mslabels;
  if (!audio_text.empty())
    MergeSsrcLinesIntoContent(audio_text, jdesc, MEDIA_TYPE_AUDIO, &mslabels,
                              nullptr);
  if (!video_text.empty())
    MergeSsrcLinesIntoContent(video_text, jdesc, MEDIA_TYPE_VIDEO, nullptr,
                              nullptr);
  return mslabels;
}

bool MergeSsrcLinesIntoContent(const std::string& text,
                               JsepSessionDescription* jdesc,
                               MediaType media_type,
                               std::vector<std::string>* mslabels,
                               SdpParseError* error) {
  sdp::SsrcInfoList ssrc_infos;
  std::vector<SsrcGroup> ssrc_groups;
  int msid_signaling = 0;
  size_t pos = 0;
  std::string line;
  while (sdp::GetLine(text, &pos, &line)) {
    if (sdp::IsLineType(line, 'a') && sdp::HasAttribute(line, "ssrc-group")) {
      if (!sdp::ParseSsrcGroupAttribute(line, &ssrc_groups, error))
        return false;
    } else if (sdp::IsLineType(line, 'a') && sdp::HasAttribute(line, "ssrc")) {
      if (!sdp::ParseSsrcAttribute(line, &ssrc_infos, &msid_signaling, error))
        return false;
    } else {
      SDP_LOG(LS_INFO) << "Ignored line: " << sdp::MaskSdpSecrets(line);
    }
  }
  SessionDescription* desc = jdesc->description();
  if (!desc)
    return false;
  if (msid_signaling != 0)
    desc->set_msid_signaling(msid_signaling);
  const std::string content_name =
      media_type == MEDIA_TYPE_VIDEO ? "video" : "audio";
  MediaDescription* media = desc->GetContentDescriptionByName(content_name);
  if (!media) {
    SDP_LOG(LS_INFO) << "GetContentDescriptionByName fail, cname:"
                     << content_name;
    return false;
  }
  media->updated_streams.clear();
  std::vector<size_t> created;
  if (!ssrc_infos.empty()) {
    sdp::CreateTracksFromSsrcInfos(ssrc_infos, {}, "", &media->streams,
                                   &created, mslabels, msid_signaling);
  }
  sdp::AttachSsrcGroups(ssrc_groups, &media->streams);
  for (size_t index : created)
    media->updated_streams.push_back(media->streams[index]);
  return sdp::CompleteSectionCodecs(media, media->Type(), "", "", error);
}

void CopyCandidatesFromDescription(const SessionDescriptionInterface* source,
                                   const std::string& content_name,
                                   SessionDescriptionInterface* dest) {
  if (!source || !dest || !source->description())
    return;
  const auto& contents = source->description()->contents();
  size_t index = contents.size();
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i].name == content_name) {
      index = i;
      break;
    }
  }
  if (index == contents.size())
    return;
  const JsepCandidateCollection* source_candidates = source->candidates(index);
  const JsepCandidateCollection* dest_candidates = dest->candidates(index);
  if (!source_candidates || !dest_candidates)
    return;
  for (size_t i = 0; i < source_candidates->count(); ++i) {
    const IceCandidateInterface* candidate = source_candidates->at(i);
    if (!dest_candidates->HasCandidate(candidate))
      dest->AddCandidate(candidate);
  }
}

}  // namespace vexo
