// Conversions between the RTP parameter and capability records of the API
// and the session records (codecs, feedback, header extensions, streams).
// Towards the session records every input is checked and the first problem
// ends the conversion with an RTCError (logged); towards the API records
// nothing fails and what has no API form is left out with a warning.
#ifndef PC_RTP_RTP_PARAMETERS_CONVERSION_H_
#define PC_RTP_RTP_PARAMETERS_CONVERSION_H_

#include <optional>
#include <vector>

#include "media_engine/session/codec.h"
#include "media_engine/session/rtc_error.h"
#include "media_engine/session/rtp_extension.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/stream_params.h"

namespace vexo {

RTCErrorOr<CodecFeedbackParam> ToSessionFeedbackParam(
    const RtcpFeedback& feedback);
RTCErrorOr<AudioCodec> ToSessionAudioCodec(const RtpCodecParameters& codec);
RTCErrorOr<VideoCodec> ToSessionVideoCodec(const RtpCodecParameters& codec);
RTCErrorOr<std::vector<AudioCodec>> ToSessionAudioCodecs(
    const std::vector<RtpCodecParameters>& codecs);
RTCErrorOr<std::vector<VideoCodec>> ToSessionVideoCodecs(
    const std::vector<RtpCodecParameters>& codecs);
RTCErrorOr<std::vector<RtpExtension>> ToSessionHeaderExtensions(
    const std::vector<RtpExtension>& extensions);
RTCErrorOr<std::vector<StreamParams>> ToSessionStreamParams(
    const std::vector<RtpEncodingParameters>& encodings);

std::optional<RtcpFeedback> ToRtcpFeedback(const CodecFeedbackParam& param);
RtpCodecCapability ToRtpCodecCapability(const AudioCodec& codec);
RtpCodecCapability ToRtpCodecCapability(const VideoCodec& codec);
RtpCodecParameters CodecToRtpCodecParameters(const AudioCodec& codec);
RtpCodecParameters CodecToRtpCodecParameters(const VideoCodec& codec);
RtpCapabilities ToRtpCapabilities(const std::vector<AudioCodec>& codecs,
                                  const std::vector<RtpExtension>& extensions);
RtpCapabilities ToRtpCapabilities(const std::vector<VideoCodec>& codecs,
                                  const std::vector<RtpExtension>& extensions);
std::vector<RtpEncodingParameters> ToRtpEncodings(
    const std::vector<StreamParams>& streams);
RtpParameters ToRtpParameters(const std::vector<AudioCodec>& codecs,
                              const std::vector<RtpExtension>& extensions,
                              const std::vector<StreamParams>& streams);
RtpParameters ToRtpParameters(const std::vector<VideoCodec>& codecs,
                              const std::vector<RtpExtension>& extensions,
                              const std::vector<StreamParams>& streams);

}  // namespace vexo

#endif  // PC_RTP_RTP_PARAMETERS_CONVERSION_H_
