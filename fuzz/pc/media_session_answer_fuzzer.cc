// Remote offers answered: the text is read as an offer and, when it parses,
// answered by the offer/answer factory with SDES enabled; the offered and
// the answered crypto attributes then go through an SRTP filter, which
// decodes the remote key text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/dtls_srtp/srtp_filter.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/webrtc_sdp.h"

namespace {

vexo::MediaSessionFactory* AnswerFactory() {
  static vexo::TransportDescriptionFactory* tdf =
      new vexo::TransportDescriptionFactory();
  static vexo::MediaSessionFactory* factory = [] {
    auto* f = new vexo::MediaSessionFactory(tdf);
    f->unified_plan = true;
    f->sdes_policy = vexo::SdesPolicy::Enabled;
    f->negotiate_h264_limits = true;
    f->SetAudioCodecs({vexo::AudioCodec(111, "opus", 48000, 0, 2),
                       vexo::AudioCodec(0, "PCMU", 8000, 0, 1)},
                      {vexo::AudioCodec(111, "opus", 48000, 0, 2)});
    vexo::VideoCodec h264(98, "H264");
    h264.SetParam("profile-level-id", "42e01f");
    h264.SetParam("max-fs", "8160");
    f->video_codecs = {vexo::VideoCodec(96, "VP8"),
                       vexo::VideoCodec::MakeRtxCodec(97, 96), h264,
                       vexo::VideoCodec::MakeRtxCodec(99, 98),
                       vexo::VideoCodec(100, "VexoVC1")};
    f->audio_rtp_extensions = {
        vexo::RtpExtension(vexo::RtpExtension::kAudioLevelUri, 1)};
    f->video_rtp_extensions = {
        vexo::RtpExtension(vexo::RtpExtension::kAbsSendTimeUri, 3)};
    return f;
  }();
  return factory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024)
    return 0;
  vexo::JsepSessionDescription offer(vexo::SdpType::kOffer);
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!vexo::SdpDeserialize(text, &offer, nullptr) || !offer.description())
    return 0;
  vexo::MediaSessionOptions options;
  options.use_bundle = true;
  options.data_channel_kind = 2;
  int n = 0;
  for (const vexo::SessionContent& c : offer.description()->contents()) {
    const vexo::MediaType type = c.media_description()
                                     ? c.media_description()->Type()
                                     : vexo::MEDIA_TYPE_AUDIO;
    options.sections.emplace_back(type, c.name, vexo::MD_SENDRECV, false);
    options.sections.back().AddSender("t" + std::to_string(n++), {"s"});
  }
  std::unique_ptr<vexo::SessionDescription> answer =
      AnswerFactory()->CreateAnswer(offer.description(), options, nullptr);
  if (!answer)
    return 0;
  const size_t count = answer->contents().size();
  for (size_t i = 0; i < count; ++i) {
    const vexo::MediaDescription* offered =
        offer.description()->contents()[i].media_description();
    const vexo::MediaDescription* answered =
        answer->contents()[i].media_description();
    if (!offered || !answered)
      continue;
    vexo::SrtpFilter filter;
    filter.ApplyCryptos(offered->cryptos, vexo::SrtpFilter::kOffer,
                        vexo::CS_REMOTE);
    filter.ApplyCryptos(answered->cryptos, vexo::SrtpFilter::kAnswer,
                        vexo::CS_LOCAL);
  }
  vexo::JsepSessionDescription jsep(vexo::SdpType::kAnswer, std::move(answer),
                                    "1", "2");
  vexo::SdpSerialize(jsep);
  return 0;
}
