#include "pc/sdp/content_lookup.h"

namespace vexo {

namespace content_lookup_impl {

bool IsContentOfType(const SessionContent* content, MediaType type) {
  return content && content->description &&
         content->description->Type() == type;
}

}  // namespace content_lookup_impl

bool IsAudioContent(const SessionContent* content) {
  return content_lookup_impl::IsContentOfType(content, MEDIA_TYPE_AUDIO);
}
bool IsVideoContent(const SessionContent* content) {
  return content_lookup_impl::IsContentOfType(content, MEDIA_TYPE_VIDEO);
}
bool IsDataContent(const SessionContent* content) {
  return content_lookup_impl::IsContentOfType(content, MEDIA_TYPE_DATA);
}

const SessionContent* GetFirstMediaContent(
    const std::vector<SessionContent>& contents,
    MediaType type) {
  for (const SessionContent& c : contents) {
    if (content_lookup_impl::IsContentOfType(&c, type))
      return &c;
  }
  return nullptr;
}

SessionContent* GetFirstMediaContent(std::vector<SessionContent>* contents,
                                     MediaType type) {
  for (SessionContent& c : *contents) {
    if (content_lookup_impl::IsContentOfType(&c, type))
      return &c;
  }
  return nullptr;
}

const SessionContent* GetFirstAudioContent(
    const std::vector<SessionContent>& contents) {
  return GetFirstMediaContent(contents, MEDIA_TYPE_AUDIO);
}
const SessionContent* GetFirstVideoContent(
    const std::vector<SessionContent>& contents) {
  return GetFirstMediaContent(contents, MEDIA_TYPE_VIDEO);
}
const SessionContent* GetFirstDataContent(
    const std::vector<SessionContent>& contents) {
  return GetFirstMediaContent(contents, MEDIA_TYPE_DATA);
}

const SessionContent* GetFirstMediaContent(const SessionDescription* sdesc,
                                           MediaType type) {
  return sdesc ? GetFirstMediaContent(sdesc->contents(), type) : nullptr;
}
SessionContent* GetFirstMediaContent(SessionDescription* sdesc,
                                     MediaType type) {
  return sdesc ? GetFirstMediaContent(&sdesc->contents(), type) : nullptr;
}
const SessionContent* GetFirstAudioContent(const SessionDescription* sdesc) {
  return GetFirstMediaContent(sdesc, MEDIA_TYPE_AUDIO);
}
const SessionContent* GetFirstVideoContent(const SessionDescription* sdesc) {
  return GetFirstMediaContent(sdesc, MEDIA_TYPE_VIDEO);
}
const SessionContent* GetFirstDataContent(const SessionDescription* sdesc) {
  return GetFirstMediaContent(sdesc, MEDIA_TYPE_DATA);
}
SessionContent* GetFirstAudioContent(SessionDescription* sdesc) {
  return GetFirstMediaContent(sdesc, MEDIA_TYPE_AUDIO);
}
SessionContent* GetFirstVideoContent(SessionDescription* sdesc) {
  return GetFirstMediaContent(sdesc, MEDIA_TYPE_VIDEO);
}
SessionContent* GetFirstDataContent(SessionDescription* sdesc) {
  return GetFirstMediaContent(sdesc, MEDIA_TYPE_DATA);
}

const MediaDescription* GetFirstMediaContentDescription(
    const SessionDescription* sdesc,
    MediaType type) {
  const SessionContent* c = GetFirstMediaContent(sdesc, type);
  return c ? c->description.get() : nullptr;
}
MediaDescription* GetFirstMediaContentDescription(SessionDescription* sdesc,
                                                  MediaType type) {
  SessionContent* c = GetFirstMediaContent(sdesc, type);
  return c ? c->description.get() : nullptr;
}
const AudioMediaDescription* GetFirstAudioContentDescription(
    const SessionDescription* sdesc) {
  const MediaDescription* d =
      GetFirstMediaContentDescription(sdesc, MEDIA_TYPE_AUDIO);
  return d ? d->ToAudio() : nullptr;
}
const VideoMediaDescription* GetFirstVideoContentDescription(
    const SessionDescription* sdesc) {
  const MediaDescription* d =
      GetFirstMediaContentDescription(sdesc, MEDIA_TYPE_VIDEO);
  return d ? d->ToVideo() : nullptr;
}
const DataMediaDescription* GetFirstDataContentDescription(
    const SessionDescription* sdesc) {
  const MediaDescription* d =
      GetFirstMediaContentDescription(sdesc, MEDIA_TYPE_DATA);
  return d ? d->ToData() : nullptr;
}
AudioMediaDescription* GetFirstAudioContentDescription(
    SessionDescription* sdesc) {
  MediaDescription* d =
      GetFirstMediaContentDescription(sdesc, MEDIA_TYPE_AUDIO);
  return d ? d->ToAudio() : nullptr;
}
VideoMediaDescription* GetFirstVideoContentDescription(
    SessionDescription* sdesc) {
  MediaDescription* d =
      GetFirstMediaContentDescription(sdesc, MEDIA_TYPE_VIDEO);
  return d ? d->ToVideo() : nullptr;
}
DataMediaDescription* GetFirstDataContentDescription(
    SessionDescription* sdesc) {
  MediaDescription* d = GetFirstMediaContentDescription(sdesc, MEDIA_TYPE_DATA);
  return d ? d->ToData() : nullptr;
}

}  // namespace vexo
