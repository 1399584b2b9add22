// The video part of the report cycle: one record per video send and
// receive track, from the per-pipeline records of the global context.
#include <algorithm>

#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_media_engine.h"
#include "media_engine/nbr_video_encode_config.h"
#include "stats/nbr_report_manager.h"

namespace vexo {
namespace nbr_video_report_gathering {

uint32_t VideoRate(nbr::NbrRateStatistics& rate, int64_t window_ms) {
  const double value = rate.Rate(window_ms);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

template <typename T>
T ValueAt(const std::vector<T>& values, size_t index) {
  return index < values.size() ? values[index] : T();
}

int32_t Positive(int32_t value) {
  return std::max(0, value);
}

}  // namespace nbr_video_report_gathering

void NBRReportManager::CollectVideoSend(const TrackList& tracks,
                                        uint32_t receive_count) {
  namespace g = nbr_video_report_gathering;
  std::lock_guard<std::mutex> lock(video_send_mutex_);
  video_send_.clear();
  for (const nbr::NBRTrackInfo& track : tracks) {
    nbr::NBRNetworkStatistics* network =
        context_->find_network_statistics(track.id);
    nbr::NBRSubPipelineStatistics* pipeline =
        context_->find_sub_pipeline_statistics(static_cast<int32_t>(track.id));
    if (!network || !pipeline)
      continue;
    VideoSendReport record;
    record.down_stream_num = receive_count;
    auto codecs = codecs_[2].find(track.id);
    if (codecs != codecs_[2].end())
      record.codecs = codecs->second;
    uint32_t padding = 0;
    {
      std::lock_guard<std::mutex> counts(network->send_counts_mutex);
      const size_t layers = network->packets_sent.size();
      for (size_t i = 0; i < layers; ++i) {
        VideoSendRtpEntry rtp;
        rtp.bytes_sent = g::ValueAt(network->octets_sent, i);
        rtp.packets_sent = g::ValueAt(network->packets_sent, i);
        rtp.media_packets =
            static_cast<uint32_t>(g::Positive(g::ValueAt(network->stream_i, i)));
        rtp.fec_packets =
            static_cast<uint32_t>(g::Positive(g::ValueAt(network->stream_c, i)));
        rtp.rtx_packets =
            static_cast<uint32_t>(g::Positive(g::ValueAt(network->stream_f, i)));
        rtp.media_bitrate = g::Positive(g::ValueAt(network->stream_l[0], i));
        rtp.fec_bitrate = g::Positive(g::ValueAt(network->stream_l[1], i));
        rtp.rtx_bitrate = g::Positive(g::ValueAt(network->stream_l[2], i));
        padding += static_cast<uint32_t>(
            g::Positive(g::ValueAt(network->stream_l[3], i)));
        record.layer_active.push_back(rtp.media_bitrate != 0 ||
                                      rtp.fec_bitrate != 0 ||
                                      rtp.rtx_bitrate != 0);
        record.rtp.push_back(rtp);
      }
    }
    record.padding_bitrate = padding;
    for (size_t i = 0; i < record.rtp.size(); ++i) {
      VideoSendRateEntry rate;
      VideoSendEncoderLayerStats encoder;
      if (i < pipeline->encode_layers.size() && pipeline->encode_layers[i]) {
        nbr::NBRVideoEncodeLayerStatistics& layer = *pipeline->encode_layers[i];
        rate.framerate_input = g::VideoRate(layer.input_rate, 1000);
        rate.enc_input_frame_rate =
            static_cast<int32_t>(g::VideoRate(layer.encode_rate, 1000));
        // Every encoded frame the encoder hands on is sent.
        rate.framerate_sent = g::VideoRate(layer.output_rate, 1000);
        encoder.target_enc_bitratebps = layer.target_bitrate.load();
        encoder.enc_bitratebps =
            static_cast<int32_t>(g::VideoRate(layer.output_bit_rate, 1000));
        encoder.enc_target_framerate = layer.frame_rate.load();
        encoder.enc_queue_size = layer.queue_size.load();
      }
      record.rates.push_back(rate);
      record.encoders.push_back(encoder);
    }
    for (bool active : record.layer_active) {
      if (active)
        ++active_send_streams_;
    }
    record.rtt = static_cast<int64_t>(network->rtt_ms.load());
    record.fraction_lost = network->loss_fraction.load();
    record.network_jitter = static_cast<int32_t>(network->jitter_ms.load());
    video_send_level_[track.is_screen ? 1 : 0] = 5;
    video_send_[track.id] = record;
  }
}

void NBRReportManager::CollectVideoReceive(const TrackList& tracks,
                                           uint32_t receive_count) {
  namespace g = nbr_video_report_gathering;
  std::lock_guard<std::mutex> lock(video_receive_mutex_);
  video_receive_.clear();
  for (const nbr::NBRTrackInfo& track : tracks) {
    nbr::NBRNetworkStatistics* network =
        context_->find_network_statistics(track.id);
    nbr::NBRVideoReceiveTrackStatisticsGroup* group =
        context_->find_video_receive_track_statistics_group(
            static_cast<int32_t>(track.id));
    // A parked track has neither record; it has no entry this cycle.
    if (!network || !group)
      continue;
    VideoReceiveReport record;
    record.down_stream_num = receive_count;
    auto codecs = codecs_[3].find(track.id);
    if (codecs != codecs_[3].end())
      record.codecs = codecs->second;
    nbr::NBRNetRecoveryMetrics& recovery = network->recovery;
    record.recv_media_bitratebps =
        static_cast<int32_t>(g::VideoRate(recovery.class4_rate, 2000));
    record.recv_retransmit_bitratebps =
        static_cast<int32_t>(g::VideoRate(recovery.class6_rate, 2000));
    record.recv_fec_bitratebps =
        static_cast<int32_t>(g::VideoRate(recovery.class1_rate, 2000));
    const int64_t packets = recovery.total_packets.load();
    record.packets_received = packets > 0 ? static_cast<uint32_t>(packets) : 0;
    record.packets_media_received =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.class4_packets));
    record.packets_fec_received =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.class1_packets));
    record.packets_retransmit_received =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.class6_packets));
    record.recovered_fec_packets =
        static_cast<uint32_t>(std::max<int64_t>(0, recovery.rebuilt_packets));
    const int64_t octets = recovery.total_octets.load();
    record.bytes_received = octets > 0 ? static_cast<uint64_t>(octets) : 0;
    // One interval of the network record's receive statistics per cycle; the
    // RTCP sender keeps its own in the network context.
    const nbr::ReceiveReportStats report =
        network->receive_statistics.CalculateRtcpStatistics();
    record.fraction_lost = report.fraction_lost_float;
    record.downlink_lostrate = report.fraction_lost_float;
    record.jitter = static_cast<uint32_t>(
        nbr::ReceiveJitterQ4ToUnits(int64_t{network->jitter_q4.load()}));
    record.framerate_decoded = g::VideoRate(group->frame_rate_decoded, 1000);
    record.framerate_received = g::VideoRate(group->recv_framerate, 1000);
    record.framerate_decoder_input =
        g::VideoRate(group->frame_rate_decoder_input, 1000);
    const uint32_t rtp =
        static_cast<uint32_t>(record.recv_media_bitratebps) +
        static_cast<uint32_t>(record.recv_fec_bitratebps) +
        static_cast<uint32_t>(record.recv_retransmit_bitratebps);
    if (rtp != 0)
      ++active_receive_streams_;
    video_receive_[track.id] = record;
  }
}

}  // namespace vexo
