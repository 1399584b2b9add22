#include "media_engine/session/rtp_extension.h"

#include <cstdio>

namespace vexo {

namespace rtp_extension_sets {

// Which set each URI belongs to.
struct UriSets {
  const char* uri;
  bool audio;
  bool video;
  bool encrypt;
};

constexpr UriSets kUriSets[] = {
    {RtpExtension::kAudioLevelUri, true, false, true},
    {RtpExtension::kTimestampOffsetUri, false, true, true},
    {RtpExtension::kAbsSendTimeUri, false, true, true},
    {RtpExtension::kVideoRotationUri, false, true, true},
    {RtpExtension::kTransportSequenceNumberUri, true, true, true},
    {RtpExtension::kPlayoutDelayUri, false, true, true},
    {RtpExtension::kVideoContentTypeUri, false, true, true},
    {RtpExtension::kFrameMarkingUri, false, true, true},
    {RtpExtension::kVideoTimingUri, false, true, false},
    {RtpExtension::kMidUri, true, true, true},
    {RtpExtension::kDecodingTimestampUri, true, true, true},
    {RtpExtension::kCompositionTimeUri, false, true, true},
    {RtpExtension::kGenericFrameDescriptorUri, false, true, false},
    {RtpExtension::kColorSpaceUri, false, true, false},
    {RtpExtension::kRidUri, true, true, true},
    {RtpExtension::kRepairedRidUri, true, true, true},
    {RtpExtension::kFrameDescriptorUri, false, true, true},
    {RtpExtension::kStreamStartInfoUri, true, true, true},
    {RtpExtension::kStreamEventSessionIdUri, true, true, true},
    {RtpExtension::kReferenceFrameTimestampUri, false, true, true},
    {RtpExtension::kFrameTypeUri, false, true, true},
    {RtpExtension::kFrameSeqRangeUri, false, true, true},
    {RtpExtension::kTarsiUri, true, false, false},
    {RtpExtension::kStreamSyncInfoUri, true, false, false},
};

const UriSets* Find(const std::string& uri) {
  for (const UriSets& entry : kUriSets) {
    if (uri == entry.uri)
      return &entry;
  }
  return nullptr;
}

}  // namespace rtp_extension_sets

std::string RtpExtension::ToString() const {
  char buf[256];
  int n = std::snprintf(buf, sizeof(buf), "{uri: %s, id: %d%s}", uri.c_str(),
                        id, encrypt ? ", encrypt" : "");
  if (n < 0)
    return std::string();
  return std::string(buf);
}

bool RtpExtension::IsSupportedForAudio(const std::string& uri) {
  const auto* e = rtp_extension_sets::Find(uri);
  return e && e->audio;
}

bool RtpExtension::IsSupportedForVideo(const std::string& uri) {
  const auto* e = rtp_extension_sets::Find(uri);
  return e && e->video;
}

bool RtpExtension::IsEncryptionSupported(const std::string& uri) {
  const auto* e = rtp_extension_sets::Find(uri);
  return e && e->encrypt;
}

const RtpExtension* RtpExtension::FindByUri(
    const std::vector<RtpExtension>& list,
    const std::string& uri) {
  for (const RtpExtension& ext : list) {
    if (ext.uri == uri)
      return &ext;
  }
  return nullptr;
}

std::vector<RtpExtension> RtpExtension::FilterDuplicateNonEncrypted(
    const std::vector<RtpExtension>& extensions) {
  std::vector<RtpExtension> result;
  for (size_t i = 0; i < extensions.size(); ++i) {
    const RtpExtension& ext = extensions[i];
    if (ext.encrypt) {
      result.push_back(ext);
      continue;
    }
    bool later_same_uri = false;
    for (size_t j = i + 1; j < extensions.size(); ++j) {
      if (extensions[j].uri == ext.uri) {
        later_same_uri = true;
        break;
      }
    }
    if (later_same_uri || FindByUri(result, ext.uri))
      continue;
    result.push_back(ext);
  }
  return result;
}

}  // namespace vexo
