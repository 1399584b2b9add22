#include "media_engine/context/nbr_parameters_adaptors.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/media/nbr_aac_config.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_parameters_adaptors_test {

using vexo::AudioCodec;
using vexo::RtpExtension;
using vexo::VideoCodec;

AudioCodec Audio(int pt,
                 const std::string& name,
                 int clock,
                 size_t channels,
                 std::map<std::string, std::string> params = {}) {
  AudioCodec codec(pt, name, clock, channels);
  codec.params = std::move(params);
  return codec;
}

VideoCodec Video(int pt,
                 const std::string& name,
                 std::map<std::string, std::string> params = {}) {
  VideoCodec codec(pt, name);
  codec.params = std::move(params);
  return codec;
}

NBRTrackMediaDescription Description(std::vector<uint32_t> ssrcs,
                                     int fec_type = -1) {
  NBRTrackMediaDescription desc;
  desc.name = "track-name";
  desc.media_type = fec_type;
  desc.stream_params.ssrcs = std::move(ssrcs);
  desc.stream_params.cname = "cname-1";
  return desc;
}

class ParameterAdaptorsTest : public ::testing::Test {
 protected:
  ParameterAdaptorsTest() : context_(0) {
    context_.add_audio_send_pipeline(kAudioSend);
    context_.add_audio_recv_pipeline(kAudioRecv);
    context_.add_video_send_pipeline(kVideoSend, 1, 1);
    context_.add_video_recv_pipeline(kVideoRecv, false);
  }
  NBRNetworkContext* network(uint32_t id) {
    return context_.find_network_context(id);
  }

  static constexpr uint32_t kAudioSend = 1;
  static constexpr uint32_t kAudioRecv = 2;
  static constexpr uint32_t kVideoSend = 3;
  static constexpr uint32_t kVideoRecv = 4;
  NBRGlobalContext context_;
};

// Room codec choice over the offered list.
TEST_F(ParameterAdaptorsTest, SelectAudioCodecPrefersRoomCodecElseFirstKnown) {
  struct Case {
    int32_t room_codec;
    int32_t default_codec;
    std::vector<AudioCodec> codecs;
    bool selected;
    int32_t codec_id;
    int32_t payload_type;
  };
  const std::vector<Case> cases = {
      {10001,
       10001,
       {Audio(0, "PCMU", 8000, 1), Audio(111, "opus", 48000, 2)},
       true,
       10001,
       111},
      // PCMA is not offered: the first known codec wins.
      {10002,
       10001,
       {Audio(0, "PCMU", 8000, 1), Audio(111, "opus", 48000, 2)},
       true,
       10003,
       0},
      // Invalid room codec and no default: opus when offered.
      {0,
       0,
       {Audio(0, "PCMU", 8000, 1), Audio(111, "opus", 48000, 2)},
       true,
       10001,
       111},
      {10006, 0, {Audio(8, "PCMA", 8000, 1)}, true, 10002, 8},
      // Unknown names are skipped; nothing known selects nothing.
      {10001, 10001, {Audio(100, "ISAC", 16000, 1)}, false, 0, 0},
      // Case-sensitive name lookup: "OPUS" is not a room codec.
      {10001, 10001, {Audio(111, "OPUS", 48000, 2)}, false, 0, 0},
      {10001, 10001, {}, false, 0, 0},
  };
  for (const Case& c : cases) {
    NBRAudioSendSettings config;
    config.audio_codec_id = c.room_codec;
    config.default_audio_codec_id = c.default_codec;
    NBRAudioSendSubpipelineContext send;
    send.audio_enc_params.enc_codec_type = 4242;
    NBRNetworkContext net;
    EXPECT_EQ(c.selected, select_audio_codec(config, &send, &net, c.codecs))
        << c.room_codec;
    if (c.selected) {
      EXPECT_EQ(c.codec_id, send.audio_enc_params.enc_codec_type);
      EXPECT_EQ(c.payload_type, send.audio_enc_params.payload_type);
    } else {
      EXPECT_EQ(4242, send.audio_enc_params.enc_codec_type);
    }
  }
}

TEST_F(ParameterAdaptorsTest, SelectAudioCodecReadsParametersAndOverrides) {
  struct Case {
    std::map<std::string, std::string> params;
    int32_t packet_time;
    int32_t channels;
    bool fec;
    bool dtx;
  };
  const std::vector<Case> cases = {
      {{}, 20, 1, false, false},
      {{{"ptime", "30"}}, 40, 1, false, false},
      {{{"ptime", "100"}}, 60, 1, false, false},
      {{{"ptime", "20"}, {"stereo", "1"}}, 20, 2, false, false},
      {{{"stereo", "0"}, {"useinbandfec", "1"}, {"usedtx", "1"}},
       20,
       1,
       true,
       true},
      // A malformed number is not present.
      {{{"ptime", "30x"}, {"stereo", "yes"}}, 20, 1, false, false},
  };
  for (const Case& c : cases) {
    NBRAudioSendSettings config;
    NBRAudioSendSubpipelineContext send;
    NBRNetworkContext net;
    ASSERT_TRUE(select_audio_codec(config, &send, &net,
                                   {Audio(111, "opus", 48000, 2, c.params)}));
    const NBRAudioEncoderParams& p = send.audio_enc_params;
    EXPECT_EQ(c.packet_time, p.packet_time_ms);
    EXPECT_EQ(c.channels, p.enc_channel_num);
    EXPECT_EQ(c.fec, p.use_fec);
    EXPECT_EQ(c.dtx, p.dtx);
    EXPECT_TRUE(p.stereo);  // two channels in the codec line
    EXPECT_EQ(48000, p.enc_sample_rate);
    EXPECT_FALSE(p.non_opus_flag);
  }

  // Configured overrides replace what the opus line says.
  NBRAudioSendSettings config;
  config.override_mode = 0;
  config.override_bitrate = 24000;
  config.override_sample_rate = 16000;
  config.override_channels = 2;
  config.override_dtx = true;
  config.override_inband_fec = false;
  config.override_inband_fec_mode = 7;
  NBRAudioSendSubpipelineContext send;
  NBRNetworkContext net;
  ASSERT_TRUE(select_audio_codec(
      config, &send, &net,
      {Audio(111, "opus", 48000, 2, {{"useinbandfec", "1"}})}));
  const NBRAudioEncoderParams& p = send.audio_enc_params;
  EXPECT_FALSE(p.stereo);
  EXPECT_EQ(24000, p.target_bitrate);
  EXPECT_EQ(24000, p.bitrate_b);
  EXPECT_EQ(24000, p.bitrate_c);
  EXPECT_EQ(16000, p.enc_sample_rate);
  EXPECT_EQ(2, p.enc_channel_num);
  EXPECT_TRUE(p.dtx);
  EXPECT_FALSE(p.use_fec);
  EXPECT_EQ(7, p.inband_fec_mode);

  // Overrides do not touch another codec.
  NBRAudioSendSubpipelineContext g722;
  ASSERT_TRUE(select_audio_codec(
      config, &g722, &net,
      {Audio(9, "G7221", 16000, 1, {{"bitrate", "32000"}})}));
  EXPECT_EQ(32000, g722.audio_enc_params.target_bitrate);
  EXPECT_EQ(16000, g722.audio_enc_params.enc_sample_rate);
  EXPECT_TRUE(g722.audio_enc_params.non_opus_flag);
}

TEST_F(ParameterAdaptorsTest, SelectAudioCodecAssignsFeedbackFlags) {
  NBRAudioSendSettings config;
  NBRAudioSendSubpipelineContext send;
  NBRNetworkContext net;
  AudioCodec opus = Audio(111, "opus", 48000, 2);
  opus.AddFeedbackParam("transport-cc");
  opus.AddFeedbackParam("nack");
  ASSERT_TRUE(select_audio_codec(config, &send, &net, {opus}));
  EXPECT_TRUE(net.transport_cc_feedback);
  EXPECT_TRUE(net.nack_enabled);
  EXPECT_FALSE(net.rrtr_enabled);
  // Assigned, not accumulated: a second selection without them clears them.
  ASSERT_TRUE(
      select_audio_codec(config, &send, &net, {Audio(111, "opus", 48000, 2)}));
  EXPECT_FALSE(net.transport_cc_feedback);
  EXPECT_FALSE(net.nack_enabled);
}

TEST_F(ParameterAdaptorsTest, FilterRtpExtensionsKeepsOneBandwidthExtension) {
  const std::string tcc = RtpExtension::kTransportSequenceNumberUri;
  const std::string abs = RtpExtension::kAbsSendTimeUri;
  const std::string toffset = RtpExtension::kTimestampOffsetUri;
  const std::string mid = RtpExtension::kMidUri;
  struct Case {
    std::vector<RtpExtension> in;
    std::vector<RtpExtension> out;
  };
  const std::vector<Case> cases = {
      {{{abs, 3}, {tcc, 5}, {toffset, 2}}, {{tcc, 5}}},
      {{{toffset, 2}, {abs, 3}}, {{abs, 3}}},
      {{{toffset, 2}}, {{toffset, 2}}},
      // Same URI twice: the first after sorting stays.
      {{{mid, 9}, {mid, 4}}, {{mid, 9}}},
      // Encrypted first, then by URI.
      {{{mid, 1}, {toffset, 2, true}}, {{toffset, 2, true}, {mid, 1}}},
      // Not a video extension.
      {{{RtpExtension::kAudioLevelUri, 1}}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out,
              filter_rtp_extensions(c.in, &IsVideoRtpExtensionSupported));
  }
  EXPECT_TRUE(IsAudioRtpExtensionSupported(RtpExtension::kAudioLevelUri));
  EXPECT_FALSE(IsAudioRtpExtensionSupported(toffset));
}

TEST_F(ParameterAdaptorsTest, BuildRtxPayloadMapStopsAtBadApt) {
  struct Case {
    std::vector<VideoCodec> codecs;
    std::map<uint8_t, uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {{Video(96, "H264"), Video(97, "rtx", {{"apt", "96"}}),
        Video(98, "VexoVC1"), Video(99, "rtx", {{"apt", "98"}})},
       {{96, 97}, {98, 99}}},
      {{Video(97, "rtx", {{"apt", "96"}}), Video(99, "rtx", {{"apt", "128"}}),
        Video(102, "rtx", {{"apt", "101"}})},
       {{96, 97}}},
      {{Video(97, "rtx")}, {}},
      {{Video(97, "rtx", {{"apt", "-1"}})}, {}},
      {{Video(97, "rtx", {{"apt", "9x"}})}, {}},
      // Only the exact name "rtx" counts.
      {{Video(97, "RTX", {{"apt", "96"}})}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, build_rtx_payload_map(c.codecs));
}

TEST_F(ParameterAdaptorsTest, UpdatePayloadTypesPicksRedAndKvfec) {
  NBRNetworkContext net;
  net.payload_type_list = {5};
  EXPECT_EQ(1, update_payload_types(&net, std::vector<VideoCodec>{}));
  EXPECT_EQ(std::vector<int32_t>{5}, net.payload_type_list);
  EXPECT_EQ(
      0, update_payload_types(
             &net, std::vector<VideoCodec>{Video(96, "H264"), Video(101, "RED"),
                                           Video(103, "KvFec")}));
  EXPECT_EQ((std::vector<int32_t>{96, 101, 103}), net.payload_type_list);
  EXPECT_EQ(101, net.red_payload_type);
  EXPECT_EQ(103, net.kvfec_payload_type);
  EXPECT_EQ(0, update_payload_types(
                   &net, std::vector<VideoCodec>{Video(96, "H264")}));
  EXPECT_EQ(255, net.red_payload_type);
  EXPECT_EQ(255, net.kvfec_payload_type);
}

TEST_F(ParameterAdaptorsTest, StreamDescriptionSsrcsFecAndRtx) {
  struct Case {
    std::vector<uint32_t> ssrcs;
    std::vector<vexo::SsrcGroup> groups;
    int fec_type;
    std::vector<uint32_t> primary;
    std::vector<uint32_t> fec;
    std::map<uint32_t, uint32_t> rtx;
  };
  const std::vector<Case> cases = {
      {{1000, 1001},
       {{"FID", {1000, 1001}}},
       1,
       {1000},
       {1001},
       {{1000, 1001}}},
      {{1000, 1001}, {{"FID", {1000, 1001}}}, 0, {1000}, {}, {{1000, 1001}}},
      {{10, 20, 30, 11, 21, 99},
       {{"SIM", {10, 20, 30}},
        {"FID", {10, 11}},
        {"FID", {20, 21}},
        {"FEC-FR", {20}},  // too short: ignored
        {"FEC-FR", {20, 99}}},
       1,
       {10, 20, 30},
       {11, 99, 31},
       {{10, 11}, {20, 21}}},
  };
  for (const Case& c : cases) {
    NBRTrackMediaDescription desc = Description(c.ssrcs, c.fec_type);
    desc.stream_params.ssrc_groups = c.groups;
    NBRNetworkContext net;
    net.media_kind = 2;
    update_stream_description(&net, desc, true);
    EXPECT_EQ(c.primary, net.ssrc_list);
    EXPECT_EQ(c.fec, net.fec_ssrcs);
    EXPECT_EQ(c.rtx, net.rtx_ssrcs);
    EXPECT_EQ(c.fec_type == 1 ? 0 : 1, net.no_separate_fec_stream);
    EXPECT_EQ("cname-1", net.cname);
  }
}

TEST_F(ParameterAdaptorsTest, AudioSendDescriptionFillsRecords) {
  test::LogCapture log;
  NBRTrackMediaDescription desc = Description({5000, 5001});
  desc.stream_params.ssrc_groups = {{"FID", {5000, 5001}}};
  desc.header_extensions = {{RtpExtension::kAudioLevelUri, 1},
                            {RtpExtension::kVideoRotationUri, 4}};
  desc.audio_codecs = {Audio(111, "opus", 48000, 2, {{"stereo", "1"}}),
                       Audio(114, "rtx", 48000, 2, {{"apt", "111"}}),
                       Audio(122, "red", 48000, 2)};
  EXPECT_EQ(0, update_audio_send_description(&context_, kAudioSend, desc));
  NBRNetworkContext* net = network(kAudioSend);
  EXPECT_TRUE(net->is_sender);
  EXPECT_EQ(1, net->media_kind);
  EXPECT_EQ("track-name", net->name);
  EXPECT_EQ(std::vector<uint32_t>{5000}, net->ssrc_list);
  EXPECT_EQ((std::map<uint8_t, uint8_t>{{111, 114}}), net->rtx_payload_types);
  EXPECT_EQ((std::vector<int32_t>{111, 114, 122}), net->payload_type_list);
  EXPECT_EQ(122, net->red_payload_type);
  EXPECT_EQ(
      (std::vector<std::pair<int32_t, int32_t>>{{kRtpExtensionAudioLevel, 1}}),
      net->extension_map);
  EXPECT_TRUE(log.Contains("Unsupported RTP extension: "));
  auto* send = context_.find_audio_send_subpipeline_context(kAudioSend);
  EXPECT_EQ(10001, send->audio_enc_params.enc_codec_type);
  EXPECT_EQ(2, send->audio_enc_params.enc_channel_num);
  EXPECT_EQ(3u, send->codec_list.size());

  // A refresh with the same codecs keeps the selection; new codecs choose
  // again, and SSRCs stay as they were.
  send->audio_enc_params.enc_codec_type = 1;
  NBRTrackMediaDescription changed = Description({7000});
  changed.audio_codecs = desc.audio_codecs;
  EXPECT_EQ(0, refresh_audio_send_description(&context_, kAudioSend, changed));
  EXPECT_EQ(1, send->audio_enc_params.enc_codec_type);
  EXPECT_EQ(std::vector<uint32_t>{5000}, net->ssrc_list);
  changed.audio_codecs = {Audio(0, "PCMU", 8000, 1)};
  EXPECT_EQ(0, refresh_audio_send_description(&context_, kAudioSend, changed));
  EXPECT_EQ(10003, send->audio_enc_params.enc_codec_type);
  EXPECT_EQ(std::vector<int32_t>{0}, net->payload_type_list);
  // Nothing usable: logged, the encoder keeps its choice.
  changed.audio_codecs = {Audio(100, "ISAC", 16000, 1)};
  log.Clear();
  refresh_audio_send_description(&context_, kAudioSend, changed);
  EXPECT_TRUE(log.Contains("No vallid audio codec selected"));
  EXPECT_EQ(10003, send->audio_enc_params.enc_codec_type);
}

TEST_F(ParameterAdaptorsTest, AudioReceiveDecoderTableAndFeedback) {
  context_.audio_recv_settings().channel_override = std::nullopt;
  NBRTrackMediaDescription desc = Description({});
  AudioCodec opus = Audio(111, "opus", 48000, 2, {{"stereo", "1"}});
  opus.AddFeedbackParam("transport-cc");
  AudioCodec pcmu = Audio(0, "PCMU", 8000, 1);
  pcmu.AddFeedbackParam("nack");
  // LATM with an out-of-band configuration: AAC-LC 44.1 kHz stereo.
  NbrAacConfig aac_config;
  aac_config.object_type = 2;
  aac_config.sample_rate = 44100;
  aac_config.channels = 2;
  std::string config_hex;
  NbrMakeLatmConfigHex(&config_hex, aac_config);
  AudioCodec latm = Audio(104, "MP4A-LATM", 90000, 1,
                          {{"cpresent", "0"}, {"config", config_hex}});
  desc.audio_codecs = {opus, pcmu, latm, Audio(100, "ISAC", 16000, 1)};
  update_audio_receive_description(&context_, kAudioRecv, desc);
  NBRNetworkContext* net = network(kAudioRecv);
  EXPECT_FALSE(net->is_sender);
  EXPECT_EQ(0u, net->remote_ssrc);
  EXPECT_EQ(std::vector<uint32_t>{1}, net->fec_ssrcs);
  EXPECT_EQ(std::vector<uint32_t>{0xFA17FA17u}, net->rtcp_ssrcs);
  EXPECT_TRUE(net->transport_cc_enabled);
  EXPECT_TRUE(net->transport_cc_feedback);
  EXPECT_TRUE(net->nack_enabled);
  auto* recv = context_.find_audio_recv_subpipeline_context(kAudioRecv);
  ASSERT_EQ(3u, recv->decoder_table.size());  // ISAC skipped
  EXPECT_EQ(10001, recv->decoder_table[111].codec_id);
  EXPECT_EQ(2, recv->decoder_table[111].channels);
  EXPECT_EQ(10003, recv->decoder_table[0].codec_id);
  EXPECT_EQ(8000, recv->decoder_table[0].sample_rate);
  const NBRAudioDecoderEntry& aac = recv->decoder_table[104];
  EXPECT_EQ(4, aac.latm_mode);
  EXPECT_EQ(2, aac.object_type);
  EXPECT_EQ(44100, aac.sample_rate);
  EXPECT_EQ(2, aac.channels);

  // Feedback flags accumulate; the channel override applies to opus.
  context_.audio_recv_settings().channel_override = 1;
  NBRTrackMediaDescription second = Description({4000});
  second.audio_codecs = {Audio(111, "opus", 48000, 2, {{"stereo", "1"}})};
  update_audio_receive_description(&context_, kAudioRecv, second);
  EXPECT_TRUE(net->nack_enabled);
  EXPECT_EQ(4000u, net->remote_ssrc);
  EXPECT_EQ(std::vector<uint32_t>{4001}, net->fec_ssrcs);
  EXPECT_EQ(1, recv->decoder_table[111].channels);
  EXPECT_EQ(3u, recv->decoder_table.size());
}

TEST_F(ParameterAdaptorsTest, VideoSendDescriptionAndFrameDescriptorFlags) {
  NBRTrackMediaDescription desc = Description({100, 200});
  desc.stream_params.ssrc_groups = {{"SIM", {100, 200}}};
  desc.header_extensions = {
      {RtpExtension::kFrameDescriptorUri, 59},
      {RtpExtension::kGenericFrameDescriptorUri, 7},
  };
  EXPECT_EQ(1, update_video_send_description(&context_, kVideoSend, desc));
  desc.video_codecs = {Video(96, "H264"), Video(97, "rtx", {{"apt", "96"}})};
  EXPECT_EQ(0, update_video_send_description(&context_, kVideoSend, desc));
  NBRNetworkContext* net = network(kVideoSend);
  EXPECT_EQ((std::vector<uint32_t>{100, 200}), net->ssrc_list);
  // The RTCP send node makes a sender for each stream, reporting as it.
  EXPECT_EQ((std::vector<uint32_t>{100, 200}), net->rtcp_ssrcs);
  // The generic frame descriptor passes the filter without a type of ours.
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{
                {kRtpExtensionNone, 7}, {kRtpExtensionFrameDescriptor, 59}}),
            net->extension_map);
  auto* send = context_.find_video_send_subpipeline_context(kVideoSend);
  EXPECT_TRUE(send->frame_descriptor_on_add);
  EXPECT_FALSE(send->frame_descriptor_on_update);
  EXPECT_EQ(2u, send->codec_list.size());

  // Refresh: the second flag; another id for the extension sets nothing.
  refresh_video_send_description(&context_, kVideoSend, desc);
  EXPECT_TRUE(send->frame_descriptor_on_update);
  NBRTrackMediaDescription other = desc;
  other.header_extensions = {{RtpExtension::kFrameDescriptorUri, 5}};
  other.video_codecs = {Video(98, "VexoVC1")};
  send->frame_descriptor_on_update = false;
  refresh_video_send_description(&context_, kVideoSend, other);
  EXPECT_FALSE(send->frame_descriptor_on_update);
  EXPECT_EQ(std::vector<int32_t>{98}, net->payload_type_list);
  EXPECT_TRUE(net->rtx_payload_types.empty());
}

// The RTCP SSRCs follow the direction, the streams and the local RTCP SSRC;
// a list of the same length is rewritten in place (senders may read it).
TEST(NetworkContextRtcpSsrcs, FollowDirectionStreamsAndLocalSsrc) {
  struct Case {
    bool sender;
    int32_t media_kind;
    std::vector<uint32_t> streams;
    uint32_t local;
    std::vector<uint32_t> expected;
  };
  const Case cases[] = {
      {true, 2, {100, 200, 300}, 9, {100, 200, 300}},
      {true, 1, {5000}, 0, {5000}},
      {true, 2, {}, 0, {}},
      {false, 2, {300}, 0, {1}},
      {false, 1, {300}, 0, {0xFA17FA17u}},
      {false, 2, {300}, 77, {77}},
  };
  for (const Case& c : cases) {
    NBRNetworkContext net;
    net.is_sender = c.sender;
    net.media_kind = c.media_kind;
    net.ssrc_list = c.streams;
    net.local_rtcp_ssrc = c.local;
    net.UpdateRtcpSsrcs();
    EXPECT_EQ(c.expected, net.rtcp_ssrcs) << c.sender << " " << c.media_kind;
  }
  NBRNetworkContext net;
  net.media_kind = 2;
  net.UpdateRtcpSsrcs();
  const uint32_t* before = net.rtcp_ssrcs.data();
  net.local_rtcp_ssrc = 4242;
  net.UpdateRtcpSsrcs();
  EXPECT_EQ(std::vector<uint32_t>{4242}, net.rtcp_ssrcs);
  EXPECT_EQ(before, net.rtcp_ssrcs.data());
}

TEST_F(ParameterAdaptorsTest, VideoReceiveFeedbackAndCodecs) {
  NBRTrackMediaDescription desc = Description({300, 301}, 1);
  VideoCodec h264 = Video(96, "H264");
  h264.AddFeedbackParam("sys-feedback");
  h264.AddFeedbackParam("frame-ack");
  h264.AddFeedbackParam("rrtr");
  desc.video_codecs = {h264, Video(101, "red"), Video(103, "kvfec")};
  update_video_receive_description(&context_, kVideoRecv, desc);
  NBRNetworkContext* net = network(kVideoRecv);
  EXPECT_EQ(300u, net->remote_ssrc);
  // One RTCP sender, with the default local SSRC of video receivers.
  EXPECT_EQ(std::vector<uint32_t>{1}, net->rtcp_ssrcs);
  EXPECT_EQ(0, net->no_separate_fec_stream);
  EXPECT_TRUE(net->sys_feedback_enabled);
  EXPECT_TRUE(net->frame_ack_enabled);
  EXPECT_TRUE(net->rrtr_enabled);
  EXPECT_FALSE(net->nack_enabled);
  EXPECT_EQ(101, net->red_payload_type);
  EXPECT_EQ(103, net->kvfec_payload_type);
  auto* recv = context_.find_video_recv_subpipeline_context(kVideoRecv);
  ASSERT_EQ(3u, recv->codec_list.size());
  EXPECT_EQ("H264", recv->codec_list[0].name);
}

TEST_F(ParameterAdaptorsTest, UnknownPipelineIsRefused) {
  NBRTrackMediaDescription desc = Description({1});
  desc.audio_codecs = {Audio(111, "opus", 48000, 2)};
  desc.video_codecs = {Video(96, "H264")};
  EXPECT_EQ(1, update_audio_send_description(&context_, 77, desc));
  EXPECT_EQ(1, refresh_audio_send_description(&context_, 77, desc));
  EXPECT_EQ(1, update_audio_receive_description(&context_, 77, desc));
  EXPECT_EQ(1, update_video_send_description(&context_, 77, desc));
  EXPECT_EQ(1, refresh_video_send_description(&context_, 77, desc));
  EXPECT_EQ(1, update_video_receive_description(&context_, 77, desc));
  EXPECT_EQ(1, update_audio_send_description(nullptr, 1, desc));
}

class ScreenSource : public NBRVideoContentTypeSource {
 public:
  explicit ScreenSource(uint8_t type) : type_(type) {}
  uint8_t content_type(uint32_t) override { return type_; }

 private:
  uint8_t type_;
};

TEST_F(ParameterAdaptorsTest, RtpParametersGettersReadTheRecords) {
  NBRNetworkContext* net = network(kAudioSend);
  net->ssrc_list = {11, 22};
  net->extension_map = {{kRtpExtensionAudioLevel, 1}, {kRtpExtensionNone, 9}};
  vexo::RtpParameters send;
  send.encodings.resize(5);
  ASSERT_EQ(0, get_audio_send_rtp_parameters(&context_, kAudioSend, &send));
  ASSERT_EQ(2u, send.encodings.size());
  EXPECT_EQ(11u, send.encodings[0].ssrc);
  EXPECT_EQ(22u, send.encodings[1].ssrc);
  ASSERT_EQ(2u, send.header_extensions.size());
  EXPECT_EQ(RtpExtension(RtpExtension::kAudioLevelUri, 1),
            send.header_extensions[0]);
  EXPECT_EQ(RtpExtension("", 9), send.header_extensions[1]);

  network(kVideoRecv)->remote_ssrc = 4444;
  vexo::RtpParameters receive;
  ASSERT_EQ(0,
            get_video_receive_rtp_parameters(&context_, kVideoRecv, &receive));
  ASSERT_EQ(1u, receive.encodings.size());
  EXPECT_EQ(4444u, receive.encodings[0].ssrc);
  EXPECT_EQ(1, get_audio_receive_rtp_parameters(&context_, 99, &receive));
}

// The sender's fixed source answers what it knows of its track; the second
// source, when given, decides.
TEST_F(ParameterAdaptorsTest, FixedContentTypeSourceSetsContentType) {
  const struct {
    std::optional<bool> first;
    std::optional<bool> second;
    uint8_t expected;
  } cases[] = {{true, std::nullopt, 1},
               {false, std::nullopt, 0},
               {std::nullopt, std::nullopt, 0},
               {false, true, 1},
               {true, false, 0}};
  uint32_t id = kVideoSend + 20;
  for (const auto& c : cases) {
    context_.add_video_send_pipeline(id, 1, 1);
    VideoSendTrackParams params;
    if (c.first)
      params.content_source_a = NBRMakeFixedContentTypeSource(*c.first);
    if (c.second)
      params.content_source_b = NBRMakeFixedContentTypeSource(*c.second);
    params.encodings.resize(1);
    set_video_send_rtp_parameters(&context_, id, params);
    auto* send = context_.find_video_send_subpipeline_context(id);
    ASSERT_NE(nullptr, send);
    EXPECT_EQ(c.expected, send->content_type) << id;
    EXPECT_EQ(c.expected, send->internal_content_type) << id;
    ++id;
  }
}

TEST_F(ParameterAdaptorsTest, VideoSendEncodingsIntoStreamConfigs) {
  context_.add_video_send_pipeline(kVideoSend + 10, 2, 2);
  const uint32_t id = kVideoSend + 10;
  auto* send = context_.find_video_send_subpipeline_context(id);
  ASSERT_EQ(2u, send->stream_configs.size());
  VideoSendTrackParams params;
  params.content_source_a = std::make_shared<ScreenSource>(0);
  params.content_source_b = std::make_shared<ScreenSource>(1);
  params.encodings.resize(2);
  vexo::RtpEncodingParameters& low = params.encodings[0];
  low.width = 320;
  low.height = 180;
  low.max_bitrate_bps = 300000;
  low.min_bitrate_bps = 50000;
  low.max_framerate = 15;
  low.layer_setting_0 = 5;
  low.layer_setting_1 = 6;
  low.layer_setting_2 = 8;
  low.layer_setting_3 = 7;
  low.stream_setting_0 = 0;
  low.layer_flag_0 = false;
  low.degradation_preference = 1;
  low.codec_name = "VexoVC1";
  low.engine_flag = true;
  vexo::RtpEncodingParameters& high = params.encodings[1];
  high.width = 1280;
  high.degradation_preference = 3;
  high.codec_name = "Auto";
  high.stream_mode = 1;
  send->stream_configs[1].option_3 = 9;
  ASSERT_EQ(0, set_video_send_rtp_parameters(&context_, id, params));
  EXPECT_EQ(1, send->content_type);
  // Keeping the frame rate on screen content falls back to camera.
  EXPECT_EQ(0, send->internal_content_type);
  EXPECT_TRUE(send->internal_content_forced_camera);
  EXPECT_EQ(2u, send->layer_states.size());
  const NBRVideoStreamConfig& c0 = send->stream_configs[0];
  EXPECT_EQ(
      (std::array<int32_t, 10>{320, 180, 300000, 50000, 15, 5, 6, 7, 8, 2}),
      c0.entries);
  EXPECT_EQ(std::optional<uint8_t>(1), c0.option_1);  // S1 = 0 stored as 1
  EXPECT_FALSE(c0.option_2.has_value());
  EXPECT_EQ(std::optional<uint8_t>(1), c0.option_3);  // VexoVC1
  EXPECT_EQ(0, c0.layer_index);
  const NBRVideoStreamConfig& c1 = send->stream_configs[1];
  EXPECT_EQ(0, c1.entries[9]);                        // balanced
  EXPECT_EQ(std::optional<uint8_t>(9), c1.option_3);  // unknown name: kept
  EXPECT_EQ(1, c1.layer_index);
  EXPECT_EQ(1, send->adaptation_flag.load());
  EXPECT_TRUE(context_.encoding_global_flag.load());
  EXPECT_EQ((std::vector<int32_t>{0, 1}), send->encoding_config_index);
  EXPECT_EQ(1280, send->applied_stream_configs[1].entries[0]);

  // Read back: X of 0 is not reported; the active mask selects layer 1.
  network(id)->ssrc_list = {100, 200};
  send->active_layer_count = 2;
  send->active_layer_mask = 0x2;
  vexo::RtpParameters rtp;
  ASSERT_EQ(0, get_video_send_rtp_parameters(&context_, id, &rtp));
  ASSERT_EQ(2u, rtp.encodings.size());
  EXPECT_EQ(200u, rtp.encodings[1].ssrc);
  EXPECT_EQ(std::optional<int>(300000), rtp.encodings[0].max_bitrate_bps);
  EXPECT_EQ(std::optional<int>(7), rtp.encodings[0].layer_setting_3);
  EXPECT_FALSE(rtp.encodings[0].stream_setting_0.has_value());
  EXPECT_FALSE(rtp.encodings[0].active);
  EXPECT_TRUE(rtp.encodings[1].active);
}

TEST_F(ParameterAdaptorsTest, InitialEncodingsMapByMatchingFields) {
  context_.add_video_send_pipeline(kVideoSend + 20, 3, 3);
  const uint32_t id = kVideoSend + 20;
  auto* send = context_.find_video_send_subpipeline_context(id);
  VideoSendTrackParams params;
  params.second_encodings.resize(3);
  for (int i = 0; i < 3; ++i) {
    params.second_encodings[i].width = 320 << i;
    params.second_encodings[i].layer_index = 2 - i;
  }
  params.second_encodings[2].max_bitrate_bps = 900000;
  // Two live encodings: the larger one first.
  params.encodings.resize(2);
  params.encodings[0].width = 1280;
  params.encodings[0].max_bitrate_bps = 900000;
  params.encodings[1].width = 640;
  params.encodings[1].max_framerate = 30;  // no initial one has it
  ASSERT_EQ(0, apply_video_send_encodings(&context_, id, params));
  EXPECT_EQ(2, send->stream_configs[0].layer_index);
  EXPECT_EQ(1280, send->stream_configs[2].entries[0]);
  EXPECT_EQ(900000, send->stream_configs[2].entries[2]);
  EXPECT_EQ(2, send->encoding_config_index[0]);
  EXPECT_EQ(1, send->encoding_config_index[1]);  // unmatched: kept
  EXPECT_EQ(2, send->encoding_config_index_2[0]);
  EXPECT_EQ(1, apply_video_send_encodings(&context_, 999, params));
}

}  // namespace nbr_parameters_adaptors_test
}  // namespace nbr
