// The first content (m-section) of a media kind in a description or a
// content list. Contents without a media description are skipped.
#ifndef PC_SDP_CONTENT_LOOKUP_H_
#define PC_SDP_CONTENT_LOOKUP_H_

#include <vector>

#include "media_engine/session/session_description.h"

namespace vexo {

bool IsAudioContent(const SessionContent* content);
bool IsVideoContent(const SessionContent* content);
bool IsDataContent(const SessionContent* content);

const SessionContent* GetFirstMediaContent(
    const std::vector<SessionContent>& contents,
    MediaType type);
SessionContent* GetFirstMediaContent(std::vector<SessionContent>* contents,
                                     MediaType type);
const SessionContent* GetFirstAudioContent(
    const std::vector<SessionContent>& contents);
const SessionContent* GetFirstVideoContent(
    const std::vector<SessionContent>& contents);
const SessionContent* GetFirstDataContent(
    const std::vector<SessionContent>& contents);

const SessionContent* GetFirstMediaContent(const SessionDescription* sdesc,
                                           MediaType type);
SessionContent* GetFirstMediaContent(SessionDescription* sdesc, MediaType type);
const SessionContent* GetFirstAudioContent(const SessionDescription* sdesc);
const SessionContent* GetFirstVideoContent(const SessionDescription* sdesc);
const SessionContent* GetFirstDataContent(const SessionDescription* sdesc);
SessionContent* GetFirstAudioContent(SessionDescription* sdesc);
SessionContent* GetFirstVideoContent(SessionDescription* sdesc);
SessionContent* GetFirstDataContent(SessionDescription* sdesc);

const MediaDescription* GetFirstMediaContentDescription(
    const SessionDescription* sdesc,
    MediaType type);
MediaDescription* GetFirstMediaContentDescription(SessionDescription* sdesc,
                                                  MediaType type);
const AudioMediaDescription* GetFirstAudioContentDescription(
    const SessionDescription* sdesc);
const VideoMediaDescription* GetFirstVideoContentDescription(
    const SessionDescription* sdesc);
const DataMediaDescription* GetFirstDataContentDescription(
    const SessionDescription* sdesc);
AudioMediaDescription* GetFirstAudioContentDescription(
    SessionDescription* sdesc);
VideoMediaDescription* GetFirstVideoContentDescription(
    SessionDescription* sdesc);
DataMediaDescription* GetFirstDataContentDescription(SessionDescription* sdesc);

}  // namespace vexo

#endif  // PC_SDP_CONTENT_LOOKUP_H_
