#include "pc/rtp/rtp_parameters_conversion.h"

#include <set>
#include <string>
#include <utility>

#include "base/rtc/pc_log.h"

namespace vexo {

namespace rtp_parameters_conversion_internal {

const char kConversionLog[] = "rtp_parameters_conversion";

// Logs the error as "<message> (<type name>)" and returns it.
RTCError Fail(RTCErrorType type, const std::string& message) {
  PC_LOG(kConversionLog, LS_ERROR)
      << message << " (" << std::string(ToString(type)) << ")";
  return RTCError(type, message);
}

std::optional<int> ChannelsOf(const AudioCodec& codec) {
  return static_cast<int>(codec.channels);
}
std::optional<int> ChannelsOf(const VideoCodec&) {
  return std::nullopt;
}
MediaType KindOf(const AudioCodec&) {
  return MEDIA_TYPE_AUDIO;
}
MediaType KindOf(const VideoCodec&) {
  return MEDIA_TYPE_VIDEO;
}

template <class C>
RTCError FillCommon(const RtpCodecParameters& in, C* codec) {
  codec->name = in.name;
  if (in.payload_type < 0 || in.payload_type > 127) {
    return Fail(RTCErrorType::INVALID_RANGE,
                "Invalid payload type: " + std::to_string(in.payload_type));
  }
  codec->id = in.payload_type;
  for (const RtcpFeedback& feedback : in.rtcp_feedback) {
    RTCErrorOr<CodecFeedbackParam> param = ToSessionFeedbackParam(feedback);
    if (!param.ok())
      return param.MoveError();
    codec->AddFeedbackParam(param.value());
  }
  for (const auto& kv : in.parameters)
    codec->params[kv.first] = kv.second;
  return RTCError::OK();
}

template <class C, class Convert>
RTCErrorOr<std::vector<C>> ToSessionCodecs(
    const std::vector<RtpCodecParameters>& codecs,
    Convert convert) {
  std::vector<C> out;
  std::set<int> payload_types;
  for (const RtpCodecParameters& codec : codecs) {
    RTCErrorOr<C> converted = convert(codec);
    if (!converted.ok())
      return converted.MoveError();
    if (!payload_types.insert(codec.payload_type).second) {
      return Fail(
          RTCErrorType::INVALID_PARAMETER,
          "Duplicate payload type: " + std::to_string(codec.payload_type));
    }
    out.push_back(converted.MoveValue());
  }
  return out;
}

template <class C>
RtpCodecCapability ToCapability(const C& codec) {
  RtpCodecCapability capability;
  capability.name = codec.name;
  capability.kind = KindOf(codec);
  capability.clock_rate = codec.clockrate;
  capability.preferred_payload_type = codec.id;
  for (const CodecFeedbackParam& param : codec.feedback_params.params()) {
    if (std::optional<RtcpFeedback> feedback = ToRtcpFeedback(param))
      capability.rtcp_feedback.push_back(*feedback);
  }
  capability.num_channels = ChannelsOf(codec);
  for (const auto& kv : codec.params)
    capability.parameters[kv.first] = kv.second;
  return capability;
}

template <class C>
RtpCodecParameters ToParameters(const C& codec) {
  RtpCodecParameters parameters;
  parameters.name = codec.name;
  parameters.kind = KindOf(codec);
  parameters.payload_type = codec.id;
  parameters.clock_rate = codec.clockrate;
  for (const CodecFeedbackParam& param : codec.feedback_params.params()) {
    if (std::optional<RtcpFeedback> feedback = ToRtcpFeedback(param))
      parameters.rtcp_feedback.push_back(*feedback);
  }
  parameters.num_channels = ChannelsOf(codec);
  for (const auto& kv : codec.params)
    parameters.parameters[kv.first] = kv.second;
  return parameters;
}

template <class C>
RtpCapabilities ToCapabilities(const std::vector<C>& codecs,
                               const std::vector<RtpExtension>& extensions) {
  RtpCapabilities capabilities;
  bool red = false;
  bool kvfec = false;
  bool flexfec = false;
  bool rtx = false;
  for (const C& codec : codecs) {
    if (codec.name == "red") {
      red = true;
    } else if (codec.name == "kvfec") {
      kvfec = true;
    } else if (codec.name == "flexfec-03") {
      flexfec = true;
    } else if (codec.name == "rtx") {
      // One rtx entry stands for all; its apt has no meaning here.
      if (rtx)
        continue;
      rtx = true;
      RtpCodecCapability capability = ToCapability(codec);
      capability.parameters.clear();
      capabilities.codecs.push_back(capability);
      continue;
    }
    capabilities.codecs.push_back(ToCapability(codec));
  }
  for (const RtpExtension& extension : extensions) {
    capabilities.header_extensions.push_back(
        RtpHeaderExtensionCapability(extension.uri, extension.id));
  }
  if (red)
    capabilities.fec.push_back(FecMechanism::Red);
  if (red && kvfec)
    capabilities.fec.push_back(FecMechanism::RedAndKvfec);
  if (flexfec)
    capabilities.fec.push_back(FecMechanism::Flexfec);
  return capabilities;
}

template <class C>
RtpParameters ToParametersOfKind(const std::vector<C>& codecs,
                                 const std::vector<RtpExtension>& extensions,
                                 const std::vector<StreamParams>& streams) {
  RtpParameters parameters;
  for (const C& codec : codecs)
    parameters.codecs.push_back(ToParameters(codec));
  for (const RtpExtension& extension : extensions)
    parameters.header_extensions.emplace_back(extension.uri, extension.id);
  parameters.encodings = ToRtpEncodings(streams);
  return parameters;
}

// Built in place: GCC 12 takes a copied empty message type for uninitialised.
std::optional<RtcpFeedback> Feedback(
    RtcpFeedbackType type,
    std::optional<RtcpFeedbackMessageType> message_type) {
  std::optional<RtcpFeedback> out(std::in_place);
  out->type = type;
  out->message_type = message_type;
  return out;
}

}  // namespace rtp_parameters_conversion_internal

namespace rpci = rtp_parameters_conversion_internal;

RTCErrorOr<CodecFeedbackParam> ToSessionFeedbackParam(
    const RtcpFeedback& feedback) {
  const std::optional<RtcpFeedbackMessageType>& message = feedback.message_type;
  switch (feedback.type) {
    case RtcpFeedbackType::Ccm:
      if (!message) {
        return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                          "Missing message type in CCM RtcpFeedback.");
      }
      if (*message != RtcpFeedbackMessageType::Fir) {
        return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                          "Invalid message type in CCM RtcpFeedback.");
      }
      return CodecFeedbackParam("ccm", "fir");
    case RtcpFeedbackType::Nack:
      if (!message) {
        return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                          "Missing message type in NACK RtcpFeedback.");
      }
      if (*message == RtcpFeedbackMessageType::GenericNack)
        return CodecFeedbackParam("nack", "");
      if (*message == RtcpFeedbackMessageType::Pli)
        return CodecFeedbackParam("nack", "pli");
      return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                        "Invalid message type in NACK RtcpFeedback.");
    case RtcpFeedbackType::Remb:
      if (message) {
        return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                          "Didn't expect message type in REMB RtcpFeedback.");
      }
      return CodecFeedbackParam("goog-remb", "");
    case RtcpFeedbackType::TransportCc:
      if (message) {
        return rpci::Fail(
            RTCErrorType::INVALID_PARAMETER,
            "Didn't expect message type in transport-cc RtcpFeedback.");
      }
      return CodecFeedbackParam("transport-cc", "");
  }
  return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                    "Unknown RtcpFeedback type.");
}

RTCErrorOr<AudioCodec> ToSessionAudioCodec(const RtpCodecParameters& codec) {
  if (codec.kind != MEDIA_TYPE_AUDIO) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Can't use video codec with audio sender or receiver.");
  }
  if (!codec.num_channels) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Missing number of channels for audio codec.");
  }
  if (*codec.num_channels <= 0) {
    return rpci::Fail(RTCErrorType::INVALID_RANGE,
                      "Number of channels must be positive.");
  }
  if (!codec.clock_rate) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Missing codec clock rate.");
  }
  if (*codec.clock_rate <= 0) {
    return rpci::Fail(RTCErrorType::INVALID_RANGE,
                      "Clock rate must be positive.");
  }
  AudioCodec out;
  out.channels = static_cast<size_t>(*codec.num_channels);
  out.clockrate = *codec.clock_rate;
  RTCError error = rpci::FillCommon(codec, &out);
  if (!error.ok())
    return error;
  return out;
}

RTCErrorOr<VideoCodec> ToSessionVideoCodec(const RtpCodecParameters& codec) {
  if (codec.kind != MEDIA_TYPE_VIDEO) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Can't use audio codec with video sender or receiver.");
  }
  if (codec.num_channels) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Video codec shouldn't have num_channels.");
  }
  if (!codec.clock_rate) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Missing codec clock rate.");
  }
  if (*codec.clock_rate != 90000) {
    return rpci::Fail(RTCErrorType::INVALID_PARAMETER,
                      "Video clock rate must be 90000.");
  }
  VideoCodec out;
  out.clockrate = *codec.clock_rate;
  RTCError error = rpci::FillCommon(codec, &out);
  if (!error.ok())
    return error;
  return out;
}

RTCErrorOr<std::vector<AudioCodec>> ToSessionAudioCodecs(
    const std::vector<RtpCodecParameters>& codecs) {
  return rpci::ToSessionCodecs<AudioCodec>(codecs, &ToSessionAudioCodec);
}

RTCErrorOr<std::vector<VideoCodec>> ToSessionVideoCodecs(
    const std::vector<RtpCodecParameters>& codecs) {
  return rpci::ToSessionCodecs<VideoCodec>(codecs, &ToSessionVideoCodec);
}

RTCErrorOr<std::vector<RtpExtension>> ToSessionHeaderExtensions(
    const std::vector<RtpExtension>& extensions) {
  std::vector<RtpExtension> out;
  std::set<int> ids;
  for (const RtpExtension& extension : extensions) {
    if (extension.id < 1 || extension.id > 255) {
      return rpci::Fail(
          RTCErrorType::INVALID_RANGE,
          "Invalid header extension id: " + std::to_string(extension.id));
    }
    if (!ids.insert(extension.id).second) {
      return rpci::Fail(
          RTCErrorType::INVALID_PARAMETER,
          "Duplicate header extension id: " + std::to_string(extension.id));
    }
    out.push_back(extension);
  }
  return out;
}

RTCErrorOr<std::vector<StreamParams>> ToSessionStreamParams(
    const std::vector<RtpEncodingParameters>& encodings) {
  if (encodings.size() > 1u) {
    return rpci::Fail(RTCErrorType::UNSUPPORTED_PARAMETER,
                      "ORTC API implementation doesn't currently support "
                      "simulcast or layered encodings.");
  }
  std::vector<StreamParams> out;
  if (encodings.empty())
    return out;
  const RtpEncodingParameters& encoding = encodings[0];
  const bool rtx_ssrc = encoding.rtx && encoding.rtx->ssrc;
  if (rtx_ssrc && !encoding.ssrc) {
    return rpci::Fail(RTCErrorType::UNSUPPORTED_PARAMETER,
                      "Setting an RTX SSRC explicitly while leaving the "
                      "primary SSRC unset is not currently supported.");
  }
  if (!encoding.ssrc)
    return out;
  StreamParams stream;
  stream.ssrcs.push_back(*encoding.ssrc);
  if (rtx_ssrc) {
    stream.AddSecondarySsrc(kFidSsrcGroupSemantics, *encoding.ssrc,
                            *encoding.rtx->ssrc);
  }
  out.push_back(stream);
  return out;
}

std::optional<RtcpFeedback> ToRtcpFeedback(const CodecFeedbackParam& param) {
  const std::string& id = param.id();
  const std::string& p = param.param();
  if (id == "ccm") {
    if (p == "fir")
      return RtcpFeedback(RtcpFeedbackType::Ccm, RtcpFeedbackMessageType::Fir);
    PC_LOG(rpci::kConversionLog, LS_WARNING)
        << "Unsupported parameter for CCM RTCP feedback: " << p;
    return std::nullopt;
  }
  if (id == "nack") {
    if (p.empty()) {
      return RtcpFeedback(RtcpFeedbackType::Nack,
                          RtcpFeedbackMessageType::GenericNack);
    }
    if (p == "pli")
      return RtcpFeedback(RtcpFeedbackType::Nack, RtcpFeedbackMessageType::Pli);
    PC_LOG(rpci::kConversionLog, LS_WARNING)
        << "Unsupported parameter for NACK RTCP feedback: " << p;
    return std::nullopt;
  }
  if (id == "goog-remb") {
    if (p.empty())
      return rpci::Feedback(RtcpFeedbackType::Remb, std::nullopt);
    PC_LOG(rpci::kConversionLog, LS_WARNING)
        << "Unsupported parameter for REMB RTCP feedback: " << p;
    return std::nullopt;
  }
  if (id == "transport-cc") {
    if (p.empty())
      return rpci::Feedback(RtcpFeedbackType::TransportCc, std::nullopt);
    PC_LOG(rpci::kConversionLog, LS_WARNING)
        << "Unsupported parameter for transport-cc RTCP feedback: " << p;
    return std::nullopt;
  }
  PC_LOG(rpci::kConversionLog, LS_WARNING)
      << "Unsupported RTCP feedback type: " << id;
  return std::nullopt;
}

RtpCodecCapability ToRtpCodecCapability(const AudioCodec& codec) {
  return rpci::ToCapability(codec);
}
RtpCodecCapability ToRtpCodecCapability(const VideoCodec& codec) {
  return rpci::ToCapability(codec);
}
RtpCodecParameters CodecToRtpCodecParameters(const AudioCodec& codec) {
  return rpci::ToParameters(codec);
}
RtpCodecParameters CodecToRtpCodecParameters(const VideoCodec& codec) {
  return rpci::ToParameters(codec);
}
RtpCapabilities ToRtpCapabilities(const std::vector<AudioCodec>& codecs,
                                  const std::vector<RtpExtension>& extensions) {
  return rpci::ToCapabilities(codecs, extensions);
}
RtpCapabilities ToRtpCapabilities(const std::vector<VideoCodec>& codecs,
                                  const std::vector<RtpExtension>& extensions) {
  return rpci::ToCapabilities(codecs, extensions);
}

std::vector<RtpEncodingParameters> ToRtpEncodings(
    const std::vector<StreamParams>& streams) {
  std::vector<RtpEncodingParameters> encodings;
  for (const StreamParams& stream : streams) {
    RtpEncodingParameters encoding;
    encoding.ssrc = stream.first_ssrc();
    uint32_t rtx_ssrc = 0;
    if (stream.FindSecondarySsrc(kFidSsrcGroupSemantics, stream.first_ssrc(),
                                 &rtx_ssrc)) {
      encoding.rtx = RtpRtxParameters(rtx_ssrc);
    }
    encodings.push_back(encoding);
  }
  return encodings;
}

RtpParameters ToRtpParameters(const std::vector<AudioCodec>& codecs,
                              const std::vector<RtpExtension>& extensions,
                              const std::vector<StreamParams>& streams) {
  return rpci::ToParametersOfKind(codecs, extensions, streams);
}
RtpParameters ToRtpParameters(const std::vector<VideoCodec>& codecs,
                              const std::vector<RtpExtension>& extensions,
                              const std::vector<StreamParams>& streams) {
  return rpci::ToParametersOfKind(codecs, extensions, streams);
}

}  // namespace vexo
