#include "stats/model/rtcstats_objects.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vexo {
namespace rtcstats_objects_test {

// Every type's listed members as "name:kind-code", in list order.
// RTCPerformanceStats
const char kPerformanceMembers[] =
    "cpu_app_usage:7 cpu_total_usage:7 device_time_cpu_app_usage:7 "
    "device_time_cpu_total_usage:7 app_memory_usage:7 cpu_cores:4 "
    "thread_count:4 charge_status:3 thermal_state:3 battery_level:3 "
    "battery_save_status:3 battery_temperature:3 full_memory:6 "
    "total_memory_usage:6 free_memory:6 app_memory_ratio:7 "
    "total_memory_ratio:7 gpu_app_usage:7 gpu_total_usage:7 "
    "screen_brightness:3 cpu_cur_frequency:5 cpu_state_change:4 "
    "bad_alloc_count:4";

// RTCPerfControllerStats
const char kPerfControllerMembers[] =
    "unit_limit_state:5 unit_global_state:5 unit_local_state:5";

// RTCCertificateStats
const char kCertificateMembers[] =
    "fingerprint:8 fingerprintAlgorithm:8 base64Certificate:8 "
    "issuerCertificateId:8";

// RTCCodecStats
const char kCodecMembers[] =
    "payloadType:4 mimeType:8 clockRate:4 channels:4 sdpFmtpLine:8 "
    "implementation:8";

// RTCDataChannelStats
const char kDataChannelMembers[] =
    "label:8 protocol:8 datachannelid:3 state:8 messagesSent:4 "
    "bytesSent:6 messagesReceived:4 bytesReceived:6";

// RTCIceCandidatePairStats
const char kCandidatePairMembers[] =
    "transportId:8 localCandidateId:8 remoteCandidateId:8 state:8 "
    "priority:6 nominated:0 writable:0 readable:0 bytesSent:6 "
    "bytesReceived:6 totalRoundTripTime:7 currentRoundTripTime:7 "
    "availableOutgoingBitrate:7 availableIncomingBitrate:7 "
    "requestsReceived:6 requestsSent:6 responsesReceived:6 "
    "responsesSent:6 retransmissionsReceived:6 retransmissionsSent:6 "
    "consentRequestsReceived:6 consentRequestsSent:6 "
    "consentResponsesReceived:6 consentResponsesSent:6 "
    "bestConnection:0 is_p2p:0";

// RTCLocalIceCandidateStats
const char kCandidateMembers[] =
    "transportId:8 isRemote:0 networkType:8 ip:8 port:3 protocol:8 "
    "relayProtocol:8 candidateType:8 priority:3 url:8 deleted:0";

// RTCMediaStreamStats
const char kMediaStreamMembers[] = "streamIdentifier:8 trackIds:15";

// RTCMediaStreamTrackStats
const char kTrackMembers[] =
    "trackIdentifier:8 remoteSource:0 ended:0 detached:0 kind:8 "
    "jitterBufferDelay:7 jitterBufferEmittedCount:6 frameWidth:4 "
    "frameHeight:4 framesPerSecond:7 framesSent:4 hugeFramesSent:4 "
    "framesReceived:4 framesDecoded:4 framesDropped:4 "
    "framesCorrupted:4 partialFramesLost:4 fullFramesLost:4 "
    "audioLevel:7 audioLevelRight:7 volume:7 totalAudioEnergy:7 "
    "echoReturnLoss:7 echoReturnLossEnhancement:7 "
    "totalSamplesReceived:6 concealedSamples:6 concealmentEvents:6 "
    "jitterBufferFlushes:6 delayedPacketOutageSamples:6 "
    "divergent_filter_fraction:7 echoDelayMedianMs:3 "
    "delayStandardDeviationMs:3 residualEchoLikelihood:7 "
    "residualEchoLikelihoodRecentMax:7 bitrateActionCounter:4 "
    "channelActionCounter:4 dtxActionCounter:4 fecActionCounter:4 "
    "frameLengthIncreaseCounter:4 frameLengthDecreaseCounter:4 "
    "aecEnabled:0 aecmEnabled:0 aecmComfortNoiseEnabled:0 "
    "aec3Enabled:0 agcEnabled:0 agcMode:3 nsEnabled:0 voiceDetected:0 "
    "loudnormEnabled:0 aec_type_switch_enable:0 aec_type_switched:0 "
    "quality_score:7 prep_hs_enable:0 prep_hs_status_total:3 "
    "prep_hs_suppress_enable:0 prep_hs_suppress_status_total:3 "
    "record_started:0 recordSampleRate:3 recordChannels:4 "
    "encInputSampleRate:3 encInputChannels:4 encoderSampleRate:3 "
    "encoderChannels:4 encTotalSamples:3 encFrameLength:3 "
    "encTargetBitratebps:3 encRawBitratebps:3 encDtxCnt:4 "
    "encFecOffset:4 audioLayer:8 totalSamplesDuration:7 aecMode:4 "
    "agcMode:4 ansMode:4 denoiseDb:7 agcDb:7 encInputMute:0 "
    "encInputLevel:7 encInputDuration:7 encInputEnergy:7 "
    "enc_input_gain:7 input_stream_name:8 input_stream_state:3 "
    "impact_device:0 input_sink_rtf:7 input_sink_frame_rate:7 "
    "mix_source:4 mix_out_level:3 prep_nolinear_process_suppression:7 "
    "prep_sample_rate:3 prep_channel_number:3 prep_vad_enable:0 "
    "prep_vad_enable_process:0 prep_vad_level:3 "
    "prep_vad_process_rate:7 prep_vad_process_power_rate:7 "
    "prep_aec_rtf:7 prep_ans_rtf:7 prep_agc_rtf:7 vocal_loudnorm_rtf:7 "
    "prep_vad_rtf:7 record_frame_rate:7 enc_rtf:7 "
    "enc_inband_fec_rate:7 enc_inband_fec_lossrate:4 "
    "peltra_ns_model_state:3 select_mic:3 select_mic_output_level:3 "
    "select_mic_input_level:3 audio_router:8 aec_channel_mode:4 "
    "prep_front_aec_enable:0 prep_front_aec_mode:3 "
    "prep_front_aec_level:3 prep_front_aec_delay_ms:3 prep_aec_scene:3 "
    "prep_front_filter_input_level:3 prep_front_filter_rtf:7 "
    "prep_front_filter_output_level:3 prep_back_filter_input_level:3 "
    "prep_back_filter_rtf:7 prep_back_filter_output_level:3 "
    "down_stream_num:4 aec_input_level:7 aec_output_level:7 "
    "ans_output_level:7 agc_output_level:7 "
    "vocal_loudnorm_input_level:7 vocal_loudnorm_output_level:7 "
    "record_volume:3 mic_noise_level:7 mic_noise_level_ns:7 "
    "mic_speech_level:7 mic_snr:7 ducking_rtf:7 "
    "ducking_aux_input_level:3 ducking_aux_output_level:3 "
    "ducking_speech_input_level:3 ducking_speech_output_level:3 "
    "playback_post_enable:0 playback_downmix_enable:0 "
    "playback_post_input_level:3 playback_post_output_level:3 "
    "screen_user_volume:7 screen_level:7 screen_total_energy:7 "
    "screen_total_duration:7 audio_device_mode:8 prep_channel_select:3 "
    "mic_volume:3 mic_mute:3 adm_share_capture_started:0 "
    "adm_share_capture_duration:7 screen_input_level:7 aagc_volume:3 "
    "rnnoise_level:7 playback_level:7 mic_aagc_type:4 mic_dagc_type:4 "
    "aec_delay_estimate:3 diagnose_delay:3 aec_delay_change:3 "
    "diagnose_delay_change:3 delay_diff:3 nlp_db:7 echo_delay_used:3 "
    "ref_duration:3 ref_miss_num:3 echo_check_enable:0 "
    "mic_anr_enable:0 mic_ainr_type:4 declipper_count:3 "
    "declipper_time:3 aec_type_switch_enable:0 speaker_mute:3 "
    "speaker_sys_volume:3 speaker_app_volume:3 is_share:0 "
    "encode_parse_stream:11 adaptiveref_enable_info:11 "
    "adaptiveref_ltr_frames:11 adaptiveref_ltr_info:11 "
    "adaptiveref_list_info:11 adaptiveref_mark_info:11 "
    "enccallback_before_nums:4 enccallback_after_nums:4 "
    "enccallback_nums:4 enccallback_enable_nums:6 capFrameNums:6 "
    "screen_duplicate_framedrop_count:6 encInputFrameNums:6 "
    "encCfgWidth:3 encCfgHeight:3 encInputWidth:3 encInputHeight:3 "
    "encodeQueueSize:3 encIFrameNums:6 encPFrameNums:6 sp_count:6 "
    "sp_max_size:4 enc_gop_size:4 encode_err_count:3 encIFrameQP:3 "
    "encPFrameQP:3 sim1_enc_iframe_qp:3 sim1_enc_pframe_qp:3 "
    "sim2_enc_iframe_qp:3 sim2_enc_pframe_qp:3 sim3_enc_iframe_qp:3 "
    "sim3_enc_pframe_qp:3 enc_qp_variance:7 sim1_enc_qp_variance:7 "
    "sim2_enc_qp_variance:7 sim3_enc_qp_variance:7 iframe_psnr:4 "
    "sim1_iframe_psnr:4 sim2_iframe_psnr:4 sim3_iframe_psnr:4 "
    "pframe_psnr:4 sim1_pframe_psnr:4 sim2_pframe_psnr:4 "
    "sim3_pframe_psnr:4 sim0_packets_sent:4 sim1_packets_sent:4 "
    "sim2_packets_sent:4 sim3_packets_sent:4 sim0_fec_bitrate:4 "
    "sim1_fec_bitrate:4 sim2_fec_bitrate:4 sim3_fec_bitrate:4 "
    "sim0_rtx_bitrate:4 sim1_rtx_bitrate:4 sim2_rtx_bitrate:4 "
    "sim3_rtx_bitrate:4 sim0_media_bitrate:4 sim1_media_bitrate:4 "
    "sim2_media_bitrate:4 sim3_media_bitrate:4 sim0_request_height:4 "
    "sim1_request_height:4 sim2_request_height:4 sim3_request_height:4 "
    "sim0_request_width:4 sim1_request_width:4 sim2_request_width:4 "
    "sim3_request_width:4 sim0_transmitted_key_frames:4 "
    "sim1_transmitted_key_frames:4 sim2_transmitted_key_frames:4 "
    "sim3_transmitted_key_frames:4 sim0_requested_key_frames:4 "
    "sim1_requested_key_frames:4 sim2_requested_key_frames:4 "
    "sim3_requested_key_frames:4 sim0_enc_ms:4 sim1_enc_ms:4 "
    "sim2_enc_ms:4 sim3_enc_ms:4 iframe_sr_psnr:4 pframe_sr_psnr:4 "
    "iframe_bicubic_psnr:4 pframe_bicubic_psnr:4 "
    "video_strategy_status_send:6 denoise_model_info:8 "
    "video_denoise_node_state:4 video_denoise_node_speed:4 "
    "video_noise_level:4 high_dynamic_range_model_info:8 "
    "video_high_dynamic_range_node_state:4 "
    "video_high_dynamic_range_node_speed:4 "
    "video_high_dynamic_range_node_inluma:7 "
    "video_high_dynamic_range_node_outluma:7 vsa_node_state:4 "
    "vsa_node_speed:4 auto_target_fps:4 auto_target_pixel:4 auto_scc:4 "
    "encoderReconfiguredTimes:3 roi_status:3 bitrate_adapt_fps:3 "
    "encIFrameMax:4 encIFrameMin:4 encPFrameMax:4 encPFrameMin:4 "
    "codecImplementationName:8 content_type:8 codecName:8 cpuCores:4 "
    "orignal_input_framerate:4 cap_stall_200:4 cap_stall_300:4 "
    "cap_stall_400:4 cap_stall_500:4 cap_stall:4 capWidth:4 "
    "capHeight:4 codecChangeSucess:4 codecChangeInvalidName:4 "
    "codecChangeSameName:4 codecChangeTimeConsumeMs:6 "
    "encodeMaxDelayMs:4 roomCodec:8 gear_pos:8 video_callbak_event:8 "
    "preEncDelay:4 encElapsePerFrame:4 netSendDelay:4 "
    "pre_enc_stall_500:4 pre_enc_stall:11 post_enc_stall_500:4 "
    "post_enc_stall:11 play_started:0 playoutSampleRate:4 "
    "playoutChannels:4 play_out_gain:3 post_filter_input_level:3 "
    "post_filter_rtf:7 post_enable_eq:0 post_enable_drc:0 "
    "post_sample_rate:4 post_channel_num:4 post_filter_output_level:3 "
    "premix_filter_rtf:7 premix_filter_input_level:7 "
    "premix_filter_output_level:7 headset_monitor_gain:3 "
    "decodingMutedOutput:4 totalSamplesDuration:7 decSampleRate:4 "
    "decChannels:4 decFrameLength:4 decDuration:4 decOutputSample:4 "
    "decDtxCnt:4 post_delay:4 jbTargetLevel:3 delayEstimateMs:4 "
    "secondDecRate:7 secondDiscardRate:7 accelerateRate:7 "
    "preemptiveExpandRate:7 decodingSilenceGenerator:4 "
    "decodingNeteqCount:4 decodingNormalCount:4 decodingPlcCount:4 "
    "decodingInbandfecCount:4 tarsiDec1StreamCnt:4 "
    "tarsiDec2StreamCnt:4 expandRate:7 speechExpandRate:7 "
    "decodingCng:4 decodingPlcCng:4 recvAudioLevel:7 recvAudioEnergy:7 "
    "recvAudioDuration:7 avgJitterBufferDelayMs:7 fecDecodedRate:7 "
    "fecDiscardedRate:7 rtxDecodedRate:7 rtxDiscardedRate:7 "
    "decoder_rtf:7 playout_frame_rate:7 audioJbMinDelay:4 "
    "playback_volume:3 jb_base_delay:4 jb_max_peak_delay:4 "
    "jb_disorder_delay:4 jb_pkt_lost_ratio:7 jb_pkt_late_ratio:7 "
    "jb_overflows:6 jb_starvation_cnt:4 conceal_ms:6 accelerate_ms:6 "
    "preemptive_ms:6 local_long_term_mute:0 aux_level:3 aux_duration:7 "
    "boot_enc_state:3 iframesJbInput:4 pframesJbInput:4 frameSeen:4 "
    "iframesJitterbufferOut:4 pframesJitterbufferOut:4 "
    "received_sp_count:4 videoJbMinDelay:4 decInputPFrames:4 "
    "decInputIFrames:4 decFramesFailedCount:4 "
    "decFramesDetailedFailedCount:6 decDelayMs:4 pre_dec_stall_500:4 "
    "pre_dec_stall:4 post_dec_stall_500:4 post_dec_stall:4 "
    "playoutDelayMs:4 rtpPayloadType:3 mediaPayloadType:3 "
    "roomTargetCodec:8 channelTargetCodec:8 render_stall_200:4 "
    "render_stall_300:4 render_stall_400:4 render_stall_500:4 "
    "render_stall:4 jitterBufferDiscardPackets:4 "
    "video_decoder_cache_frame_count:4 decode_usage:3 "
    "post_decode_elapse:3 video_dec_pixelformat:11 "
    "video_dec_memorytype:11 video_dec_bitrate:4 decoder_name:8 "
    "decode_elapse:4 model_info:8 video_super_resolution_node_state:4 "
    "video_super_resolution_node_speed:4 video_strategy_status_recv:6 "
    "video_mos_metric:3 video_mos_node_state:4 video_mos_speed:3 "
    "video_abnormal_code:4 sync_relative_delay_ms:3 "
    "sync_audio_delay_ms:3 sync_video_delay_ms:3 "
    "sync_min_audio_delay_ms:4 sync_min_video_delay_ms:4 "
    "sync_ntp_offset_ms:12 jb_target_delay:4 stuck_times:4 "
    "stuck_length:4 active_length:4 netRecvDelay:4 videoTakeDelay:4 "
    "decElapsePerFrame:4 send_ltr_info:11 send_ltr_info_ext:11 "
    "simulcastStreams:8 sim_enc_target_framerate:11 "
    "simulcast_resolution:8 sim_enc_height:11 sim_enc_width:11 "
    "sim_cfg_encode_bps:10 sim_cfg_analysis_enc_bps:10 "
    "sim_enc_target_bps:10 sim_enc_bps:10 sim_enc_framerate:10 "
    "sim_hash_framerate:10 sim_iframe_psnr:11 sim_pframe_psnr:11 "
    "sim_enc_iframe_qp:11 sim_enc_pframe_qp:11 sim_packets_sent:11 "
    "sim_fec_bitrate:11 sim_rtx_bitrate:11 sim_media_bitrate:11 "
    "sim_request_height:11 sim_request_width:11 "
    "sim_transmitted_key_frames:11 sim_requested_key_frames:11 "
    "sim_enc_ms:11 sim_enc_qp_variance:14 sim_rcquality_mode:10 "
    "e2e_feedback_subscribers:11 e2e_feedback_framerate:11 "
    "e2e_feedback_bitrate:11 active_sim_streams:4 on_demand_streams:4 "
    "perf_active_streams:4 sim0Ssrc:4 sim0Width:3 sim0Height:3 "
    "sim0MaxBitratebps:3 sim0MaxFramerate:3 sim0EncTargetBitratebps:3 "
    "sim0EncBitratebps:3 sim0CfgEncodebps:3 sim0AnalysisEncbps:3 "
    "sim0EncFramerate:3 sim0HashFramerate:3 sim1Ssrc:4 sim1Width:3 "
    "sim1Height:3 sim1MaxBitratebps:3 sim1MaxFramerate:3 "
    "sim1EncTargetBitratebps:3 sim1EncBitratebps:3 sim1CfgEncodebps:3 "
    "sim1AnalysisEncbps:3 sim1EncFramerate:3 sim1HashFramerate:3 "
    "sim2Ssrc:4 sim2Width:3 sim2Height:3 sim2MaxBitratebps:3 "
    "sim2MaxFramerate:3 sim2EncTargetBitratebps:3 sim2EncBitratebps:3 "
    "sim2CfgEncodebps:3 sim2AnalysisEncbps:3 sim2EncFramerate:3 "
    "sim2HashFramerate:3 sim3Ssrc:4 sim3Width:3 sim3Height:3 "
    "sim3MaxBitratebps:3 sim3MaxFramerate:3 sim3EncTargetBitratebps:3 "
    "sim3EncBitratebps:3 sim3CfgEncodebps:3 sim3AnalysisEncbps:3 "
    "sim3EncFramerate:3 sim3HashFramerate:3 temporal_layer_nums:3 "
    "externalCfgParams:8 encode_score:7 overall_score:7";

// RTCPeerConnectionStats
const char kPeerConnectionMembers[] =
    "dataChannelsOpened:4 dataChannelsClosed:4";

// RTCRtpStreamStats
const char kRtpStreamMembers[] =
    "ssrc:4 associateStatsId:8 isRemote:0 mediaType:8 kind:8 trackId:8 "
    "transportId:8 codecId:8 firCount:4 pliCount:4 nackCount:4 "
    "sliCount:4 qpSum:6";

// RTCTransportStats
const char kTransportMembers[] =
    "bytesSent:6 bytesReceived:6 rtcpTransportStatsId:8 dtlsState:8 "
    "selectedCandidatePairId:8 localCertificateId:8 "
    "remoteCertificateId:8 dtlsClientHellos:4 dtlsServerHellos:4 "
    "dtlsClientKeyExchanges:4 dtlsServerKeyExchanges:4 "
    "session_tickets:4 transport_type:8 tx_cellular_kbitrate:4 "
    "rx_cellular_kbitrate:4";

// RTCInboundRtpStreamStats
const char kInboundMembers[] =
    "ssrc:4 associateStatsId:8 isRemote:0 mediaType:8 kind:8 trackId:8 "
    "transportId:8 codecId:8 firCount:4 pliCount:4 nackCount:4 "
    "sliCount:4 qpSum:6 totalBandwidth:4 gcc_recv_bitrate:4 "
    "bandwidth:7 packetsReceived:4 bytesReceived:6 packetsLost:3 "
    "jitter:7 fractionLost:7 fraction_net_loss_ratio:7 roundTripTime:7 "
    "rttms:4 totalRttMS:4 downlink_lostrate:7 packetsDiscarded:4 "
    "packetsRepaired:4 burstPacketsLost:4 burstPacketsDiscarded:4 "
    "burstLossCount:4 burstDiscardCount:4 burstLossRate:7 "
    "burstDiscardRate:7 gapLossRate:7 gapDiscardRate:7 framesDecoded:4 "
    "framerateRcvd:4 framerateDecoded:4 framerateOutput:4 "
    "dec_bitrate_bps:4 decodeMS:4 maxDecodeMS:4 renderDelayMS:4 "
    "net_recv_stall_500:4 net_recv_stall:4 jitterBufferMS:4 "
    "currentDelayMS:4 e2eDelayMS:4 cap_to_enc_elapse:4 "
    "post_proc_elapse:4 audioStallTime:4 audioStallCount:4 "
    "stall_start_time:12 stall_segment_duration:11 "
    "intervalFramesSeen:4 intervalFramesRendered:4 "
    "recovered_fec_packets:4 intervalPacketsInsert:4 "
    "rembBandwidthBps:4 recv_bitrate:4 recvRetransmitBitratebps:3 "
    "recvFecBitratebps:3 recvMediaBitratebps:3 packetsMediaReceived:4 "
    "packetsFecReceived:4 packetsRetransmitReceived:4 "
    "packetsDisorderReceived:4 frameListNums:3 packetBufferNums:3 "
    "nackListSize:3 nackListMax:3 framerateDecoderInput:4 "
    "longTimeLostRate:3 disorderRate:7 disorderSeqnoMax:4 "
    "consecutiveLostMax:4 consecutiveLostTimes:4 fecUsageRate:7 "
    "totalRecvBytes:4 downlinkMediaBr:4 downlinkLossRate:4 "
    "downlinkRtt:4 downlinkJitter:4 downlinkCapacity:4 "
    "downlinkLossBwe:4 downlinkTccBwe:4 downlinkSendSideBwe:4 "
    "playout_delay_min:3 playout_delay_max:3 "
    "retrans_cost_delay_infor:4 retrans_recovered_packets_infor:4 "
    "retrans_request_times_infor:4 retrans_fec_lossrate_infor:4 "
    "fec_group_packets_infor:4 fec_cost_delay_infor:4 "
    "fec_fail_group_packets_infor:4 fec_fail_group_nums:4 "
    "fec_recovered_reasons_infor:4 mlos:4 "
    "retrans_fec_mix_recovered_frames:4 "
    "damaged_frames_recovered_infor:4 fec_group_recovered_infor:4 "
    "retrans_failed_infor:4 encryption_time_spend:4 packet_trigger:0 "
    "remote_rx_quality:3 remote_tx_quality:3 remote_tx_qoe_quality:3 "
    "local_rx_quality:3 recv_qoe_level:3 network_quality:3 "
    "local_rx_bwe_kbps:3 local_rx_bwe_status:3 qos_qdelay_jitter:3 "
    "remote_video_decreased:0 local_downlink_decreased:0 "
    "frames_dropped_by_framebuffer:4 nextframe_invoke_interval:4 "
    "recv_rtp_interval:4 frame_buffer_in_interval:4 stuck_times:6 "
    "active_length:6 stuck_length:6 fec_recovered:4 nack_recovered:4 "
    "playback_count:4 dtx_ms:6 residual_loss_pr:4 "
    "srtp_unprotect_errors:4 srtcp_unprotect_errors:4 "
    "rtcp_recv_bitrate:4 jb_kf_theta0_inv:4 jb_kf_theta1:3 "
    "jb_kf_est_noise:4 jb_kf_max_fs:4 jb_kf_avg_fs:4 "
    "recvside_total_delay:4 video_stall_threshold:4 "
    "frame_buffer_out_interval:4 rev_ltr_info:11 rev_rtp_info:11 "
    "frame_complete_delay:4 frame_relative_delay:4 "
    "frame_decode_delay:4 frame_trend_delay:4 "
    "frame_interval_changes:11 receive_stream_sync_info_count:4";

// RTCOutboundRtpStreamStats
const char kOutboundMembers[] =
    "ssrc:4 associateStatsId:8 isRemote:0 mediaType:8 kind:8 trackId:8 "
    "transportId:8 codecId:8 firCount:4 pliCount:4 nackCount:4 "
    "sliCount:4 qpSum:6 totalBandwidth:4 bandwidth:7 "
    "gcc_send_bitrate:7 packetsSent:4 bytesSent:6 targetBitratebps:7 "
    "framesEncoded:4 rtt:5 framerateInput:4 framerateSent:4 lastGop:4 "
    "fractionLost:7 fraction_net_loss_ratio:7 uplink_lostrate:7 "
    "avgEncodeMS:4 intervalPacketsSent:4 intervalFecPacketsSent:4 "
    "framesDroppedByCapturer:4 frames_dropby_capturer:11 "
    "framesDroppedByEncoderQueue:4 frames_dropby_encoder_queue:11 "
    "framesDroppedByRateLimiter:4 frames_dropby_rate_limiter:11 "
    "frames_dropped_due_to_pacer:4 frames_drop_feedback_by_pacer:11 "
    "framesDroppedByEncoder:4 frames_dropby_encoder:11 "
    "frames_dropped_by_enc_disabled:4 frames_dropby_enc_disabled:11 "
    "mediaBitratebps:3 adaptReason:4 apiQualityMode:4 "
    "encInputFrameRate:3 encQueueSize:3 encodeUsage:3 "
    "encTargetFramerate:3 targetEncBitratebps:3 encBitratebps:3 "
    "sei_bitrate_bps:3 pushStreamBufferTime:5 pushPacketSendDelay:5 "
    "sendBwe:3 targetTransmitBitratebps:3 targetMediaBitratebps:3 "
    "targetProtectionBitratebps:3 targetPacketizationBitratebps:3 "
    "transmitBitratebps:3 retransmitBitratebps:3 net_send_stall_500:4 "
    "net_send_stall:11 mediaBitratebps:3 fecBitratebps:3 "
    "packetizationBitratebps:3 sendQueueSize:3 sendQueueMax:3 "
    "sendRtpPackets:4 packetsMediaSent:4 packetsFecSent:4 "
    "packetsRetransmitSent:4 fecRate:3 fecArrayMin:3 fecArrayMax:3 "
    "protectedFrames:3 gccDelayBaseBitratebps:3 gccBweIncomingbps:3 "
    "gccNewBitratebps:3 net_jitter:7 gccDelayBaseNetState:3 "
    "receiver_count_based_on_qos_feedback:4 netEstCapacity:3 "
    "netEstRtt:3 netEstLossRate:3 netEstJitter:3 netEstSceneType:3 "
    "netEstSafeSendbps:3 encryption_time_spend:3 "
    "bandwidth_adjust_infor:4 bandwidth_stable_durations_infor:4 "
    "padding_sent_bps:4 active_prober_bandwidth:4 "
    "active_prober_use_infor:7 uplink_loss_infor:4 "
    "active_prober_sample_infor:4 active_prober_rate_infor:4 "
    "active_prober_sharp_down:4 local_tx_quality:3 send_qoe_level:3 "
    "network_quality:3 local_tx_bwe_kbps:3 local_tx_bwe_status:3 "
    "qos_qdelay_jitter:3 probing_bps:4 residual_loss_ratio:7 "
    "smoothed_delay:7 allocated_bitrate:4 gcc_request_bitrate:4 "
    "gcc_available_bandwidth:4 gcc_ack_bitrate:4 probe_count:4 "
    "probe_success_count:4 padding_bitrate_cfg_bps:4 "
    "padding_bitrate_out_bps:4 pacer_drop_rate_bps:4 "
    "rtcp_send_bitrate:4 gcc_min_req_bitrate:4 gcc_overuse_report:6 "
    "gcc_passratio_report:6 downlink_media_br:4 "
    "video_stall_threshold:4 max_rtx_duration:4 max_rtx_times:4 "
    "sendside_total_delay:4 pacer_queue_delay:4 "
    "stream_sync_info_count:4 remb_request_bitrate:4 bwa_input:4 "
    "bwa_result:4 input_media_bitrate:4 sent_bitrate:4";

// VexoAudioLevelInfo
const char kAudioLevelInfoMembers[] =
    "track_id:8 audio_level:7 audio_level_r:7 smooth_audio_level:7 "
    "total_energy:7 total_duration:7 pitch_vad:0";

// VexoStreamHeaderInfo
const char kStreamHeaderInfoMembers[] =
    "stream_user_id:8 stream_id:8 timestamp:6 stats_interval:4 "
    "media_type:8 media_from:8 direction:8 mime_type:8 codec_preset:8";

// VexoStreamReceiverInfo
const char kStreamReceiverInfoMembers[] =
    "ssrc:4 track_id:8 mime_type:8 bytesReceived:6 netWorkQuality:3 "
    "packet_lost_count:4 fraction_lost:7 tcc_lost:7 pb_lost:7 rtt:5 "
    "net_e2e_rtt:5 e2e_delay:5 net_jitter:7 nack_req_sent_count:4 "
    "nack_rtp_recv_count:4 nack_rtp_recv_bitrate:4 "
    "nack_rtp_recv_drop_count:4 nack_rtp_recoverd_count:4 "
    "recv_bitrate:3 stall_count:4 stall_duration:5 stall_interval:5 "
    "bandwidth:3 fec_rtp_recv_bitrate:6 fec_rtp_recover_count:4 "
    "frame_rate_received:4 frame_rate_decoded:4 frame_rate_output:4 "
    "frame_buffer_delay:4 avsync_relative_delay:6 "
    "avsync_target_audio_delay:6 avsync_target_video_delay:6 "
    "decode_size_width:4 decode_size_height:4 render_size_width:4 "
    "render_size_height:4 audio_level:7 audio_level_r:7 "
    "total_audio_energy:7 total_audio_duration:7 concealedSamples:6 "
    "concealmentEvents:6 decSampleRate:4";

// VexoStreamSenderInfo
const char kStreamSenderInfoMembers[] =
    "ssrc:4 track_id:8 mime_type:8 bytes_sent:6 netWorkQuality:3 "
    "delayBaseVersion:3 probeClusterFailStats:3 "
    "probeClusterSuccStats:3 probeCount:3 probeSuccessCount:3 "
    "packet_lost_count:4 fraction_lost:7 tcc_lost:7 pb_lost:7 rtt:5 "
    "net_jitter:5 nack_req_recv_count:4 nack_rtp_sent_count:4 "
    "nack_rtp_sent_bitrate:4 send_bitrate:3 bandwidth:3 "
    "padding_bitrate:3 fec_rtp_sent_bitrate:6 encode_size_width:4 "
    "encode_size_height:4 delay_based_bwe:3 capture_frame_rate:3 "
    "encoder_drop_frame_rate:3 encode_frame_rate:3 pre_process_delay:3 "
    "encode_delay:3 pacer_delay:3 frame_rate_sent:3 "
    "capture_size_width:4 capture_size_height:4 enc_iframe_qp:4 "
    "enc_pframe_qp:4 audio_level:7 audio_level_r:7 "
    "total_audio_energy:7 total_audio_duration:7";

// VexoTransportInfo
const char kTransportInfoMembers[] =
    "dtls_state:8 selected_candidate_pair_id:8 selected_network_type:8 "
    "dtls_client_hellos:4 dtls_server_hellos:4 "
    "dtls_clientkey_exchanges:4 dtls_serverkey_exchanges:4 "
    "dtls_session_ticket:4 transport_type:8 googTrackId:8 "
    "recv_ping_requests:6 sent_ping_requests_total:6 "
    "recv_ping_responses:6 sent_ping_responses:6 "
    "sent_ping_requests_before_first_response:6 "
    "current_round_trip_time:7 tx_cellular_kbitrate:4 "
    "rx_cellular_kbitrate:4";

// VexoAudioSenderStreamInfo
const char kAudioSenderStreamInfoMembers[] =
    "track_id:8 ssrc:4 packets:4 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 padding_bitrate:4 rtp_bitrate:4 codec:8 "
    "encoded_bitrate:4 nack_requests:4";

// VexoVideoSenderStreamInfo
const char kVideoSenderStreamInfoMembers[] =
    "track_id:8 ssrc:4 packets:4 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 padding_bitrate:4 rtp_bitrate:4 codec:8 "
    "requested_framerate:4 transmitted_framerate:4 request_height:4 "
    "request_width:4 transmitted_height:4 transmitted_width:4 "
    "transmitted_key_frames:4 requested_key_frames:4 encoded_bitrate:4 "
    "max_frame_size:4 enc_ms:4 nack_requests:4";

// VexoAudioReceiverStreamInfo
const char kAudioReceiverStreamInfoMembers[] =
    "track_id:8 ssrc:4 packets:4 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 rtp_bitrate:4 codec:8 stuck_times:4 stuck_length:4 "
    "active_length:4 stall_start_time:12 stall_segment_duration:11 "
    "interval_stuck_times:4 interval_stuck_length:4 "
    "interval_active_length:4 jitter:4 fec_recovered:4 rtx_recovered:4 "
    "e2e_delay:4 audio_level:4 audio_level_r:4 jb_buffer_delay:4 "
    "jb_target_delay:4 jb_pkt_lost_ratio:7 jb_pkt_late_ratio:7 "
    "jb_flushes:6 jb_overflows:6 conceal_events:6 conceal_ms:6 "
    "accelerate_ms:6 preemptive_ms:6 playback_count:4 dtx_ms:3 "
    "nack_requests:4 rtx_recovered_max_times:4 rtx_recovered_duration:4";

// VexoVideoReceiverStreamInfo
const char kVideoReceiverStreamInfoMembers[] =
    "track_id:8 ssrc:4 packets:4 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 rtp_bitrate:4 codec:8 stuck_times:4 "
    "stuck_length:4 active_length:4 interval_stuck_times:4 "
    "interval_stuck_length:4 interval_active_length:4 jitter:4 "
    "fec_recovered:4 rtx_recovered:4 e2e_delay:4 request_height:4 "
    "request_width:4 received_height:4 received_width:4 "
    "request_frame_rate:4 received_frame_rate:4 rendered_frame_rate:4 "
    "dec_in_frame_rate:4 dec_out_frame_rate:4 received_key_frames:4 "
    "requested_key_frames:4 is_active_speaker:0 h264_codec_profile:3 "
    "qp:4 sync_relative_delay_ms:3 sync_target_audio_delay_ms:3 "
    "sync_target_video_delay_ms:3 max_pb_delay:3 decode_delay:4 "
    "jb_target_delay:4 jb_buffer_delay:4 jb_jitter:4 nack_requests:4 "
    "rtx_recovered_max_times:4 rtx_recovered_duration:4";

// VexoMetaNetwork
const char kMetaNetworkMembers[] =
    "smoothed_delay:7 gcc_request_bitrate:4 gcc_availalbe_bitrate:4 "
    "gcc_ack_bitrate:4 probe_count:3 probe_success_count:3 "
    "rtcp_send_bitrate:4 rtcp_recv_bitrate:4 drop_rtp_packets:4 "
    "is_p2p:0 gcc_min_req_bitrate:4 overuse_report:6 "
    "passratio_report:6 video_stall_threshold:4";

// VexoAudioSenderSessionInfo
const char kAudioSenderSessionInfoMembers[] =
    "is_share:0 network_quality:3 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 padding_bitrate:4 "
    "total_rtcp_transmitted_bitrate:4 total_rtcp_received_bitrate:4 "
    "transport_type:3 max_bitrate:4 rtp_bitrate:4 rtt_ms:4 jitter:4 "
    "loss_ratio:7 residual_loss_ratio:7 available_bitrate:4 "
    "downlink_media_bitrate:4 bwa_input:4 bwa_result:4 "
    "input_media_bitrate:4";

// VexoVideoSenderSessionInfo
const char kVideoSenderSessionInfoMembers[] =
    "is_share:0 network_quality:3 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 padding_bitrate:4 "
    "total_rtcp_transmitted_bitrate:4 total_rtcp_received_bitrate:4 "
    "transport_type:3 max_bitrate:4 rtp_bitrate:4 rtt_ms:4 jitter:4 "
    "loss_ratio:7 residual_loss_ratio:7 available_bitrate:4 "
    "downlink_media_bitrate:4 capture_width:4 capture_height:4 "
    "capture_framerate:4 bwa_input:4 bwa_result:4 "
    "input_media_bitrate:4";

// VexoAudioReceiverSessionInfo
const char kAudioReceiverSessionInfoMembers[] =
    "is_share:0 network_quality:3 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 total_rtcp_transmitted_bitrate:4 "
    "total_rtcp_received_bitrate:4 transport_type:3 max_bitrate:4 "
    "rtp_bitrate:4 round_trip_time:4 jitter:4 loss_ratio:7 "
    "residual_loss_ratio:7 fec_recovered:4 rtx_recovered:4 "
    "srtp_unprotect_errors:4 srtcp_unprotect_errors:4";

// VexoVideoReceiverSessionInfo
const char kVideoReceiverSessionInfoMembers[] =
    "is_share:0 network_quality:3 fec_bitrate:4 rtx_bitrate:4 "
    "media_bitrate:4 total_rtcp_transmitted_bitrate:4 "
    "total_rtcp_received_bitrate:4 transport_type:3 max_bitrate:4 "
    "rtp_bitrate:4 round_trip_time:4 jitter:4 loss_ratio:7 "
    "residual_loss_ratio:7 fec_recovered:4 rtx_recovered:4 "
    "srtp_unprotect_errors:4 srtcp_unprotect_errors:4";

// VexoAudioMetadataInfo
const char kAudioMetadataInfoMembers[] =
    "is_sender:0 mic_volume:3 speaker_sys_volume:3 "
    "speaker_app_volume:3 mic_mute:3 speaker_mute:3 AAGC_volume:3 "
    "record_level:7 NS_outlevel:7 AEC_outlevel:7 AGC_level:7 "
    "RNNoise_level:7 playback_level:7 mic_noise_level:7 "
    "mic_noise_level_ns:7 mic_speech_level:7 mic_snr:7 mic_aagc_type:4 "
    "mic_dagc_type:4 ainr_type:3 mic_aec_type:3 echo_check:0 mic_anr:0 "
    "Declipper_count:3 Declipper_time:3 howl_detect_switch:0 "
    "howl_detect_nums:3 howl_suppress_switch:0 howl_suppress_nums:3 "
    "aec_type_switch_enable:0 aec_type_switched:0 "
    "adm_capture_duration:7 adm_capture_level:7 adm_capture_count:3 "
    "adm_playback_duration:7 adm_playback_level:7 adm_playback_count:3 "
    "record_volume:7 playback_volume:7 aux_level:3 aux_duration:7 "
    "adm_share_capture_started:0 adm_share_capture_duration:7 "
    "adm_share_capture_level:7 adm_share_capture_count:3 "
    "screen_volume:7 quality_score:7 divergent_filter_fraction:7";

std::string ListedMembers(const RTCStats& stats) {
  std::string text;
  for (const RTCStatsMemberBase* member : stats.Members()) {
    if (!text.empty())
      text += " ";
    text += member->name();
    text += ":" + std::to_string(static_cast<int>(member->kind()));
  }
  return text;
}

// A stats object of the type whose table it is, and its type name.
struct TypeCase {
  std::unique_ptr<RTCStats> stats;
  const char* type_name;
  const char* members;
};

std::vector<TypeCase> AllTypes() {
  std::vector<TypeCase> cases;
  auto add = [&cases](RTCStats* stats, const char* type_name,
                      const char* members) {
    cases.push_back({std::unique_ptr<RTCStats>(stats), type_name, members});
  };
  add(new RTCPerformanceStats("x", 1), "performance", kPerformanceMembers);
  add(new RTCPerfControllerStats("x", 1), "perf_controller",
      kPerfControllerMembers);
  add(new RTCCertificateStats("x", 1), "certificate", kCertificateMembers);
  add(new RTCCodecStats("x", 1), "codec", kCodecMembers);
  add(new RTCDataChannelStats("x", 1), "data-channel", kDataChannelMembers);
  add(new RTCIceCandidatePairStats("x", 1), "candidate-pair",
      kCandidatePairMembers);
  add(new RTCIceCandidateStats("x", 1, false), "abstract-ice-candidate",
      kCandidateMembers);
  add(new RTCLocalIceCandidateStats("x", 1), "local-candidate",
      kCandidateMembers);
  add(new RTCRemoteIceCandidateStats("x", 1), "remote-candidate",
      kCandidateMembers);
  add(new RTCMediaStreamStats("x", 1), "stream", kMediaStreamMembers);
  add(new RTCMediaStreamTrackStats("x", 1, "audio"), "track", kTrackMembers);
  add(new RTCPeerConnectionStats("x", 1), "peer-connection",
      kPeerConnectionMembers);
  add(new RTCRtpStreamStats("x", 1), "rtp", kRtpStreamMembers);
  add(new RTCTransportStats("x", 1), "transport", kTransportMembers);
  add(new RTCInboundRtpStreamStats("x", 1), "inbound-rtp", kInboundMembers);
  add(new RTCOutboundRtpStreamStats("x", 1), "outbound-rtp", kOutboundMembers);
  add(new VexoAudioLevelInfo("x", 1), "vexo-audio-level-info",
      kAudioLevelInfoMembers);
  add(new VexoStreamHeaderInfo("x", 1), "vexo-stream-header-info",
      kStreamHeaderInfoMembers);
  add(new VexoStreamReceiverInfo("x", 1), "vexo-stream-receiver-info",
      kStreamReceiverInfoMembers);
  add(new VexoStreamSenderInfo("x", 1), "vexo-stream-sender-info",
      kStreamSenderInfoMembers);
  add(new VexoTransportInfo("x", 1), "vexo-transport-info",
      kTransportInfoMembers);
  add(new VexoAudioSenderStreamInfo("x", 1), "vexo-audio-sender-stream-info",
      kAudioSenderStreamInfoMembers);
  add(new VexoVideoSenderStreamInfo("x", 1), "vexo-video-sender-stream-info",
      kVideoSenderStreamInfoMembers);
  add(new VexoAudioReceiverStreamInfo("x", 1),
      "vexo-audio-receiver-stream-info", kAudioReceiverStreamInfoMembers);
  add(new VexoVideoReceiverStreamInfo("x", 1),
      "vexo-video-receiver-stream-info", kVideoReceiverStreamInfoMembers);
  add(new VexoMetaNetwork("x", 1), "vexo-meta-network", kMetaNetworkMembers);
  add(new VexoAudioSenderSessionInfo("x", 1), "vexo-audio-sender-session-info",
      kAudioSenderSessionInfoMembers);
  add(new VexoVideoSenderSessionInfo("x", 1), "vexo-video-sender-session-info",
      kVideoSenderSessionInfoMembers);
  add(new VexoAudioReceiverSessionInfo("x", 1),
      "vexo-audio-receiver-session-info", kAudioReceiverSessionInfoMembers);
  add(new VexoVideoReceiverSessionInfo("x", 1),
      "vexo-video-receiver-session-info", kVideoReceiverSessionInfoMembers);
  add(new VexoAudioMetadataInfo("x", 1), "vexo-audio-metadata-info",
      kAudioMetadataInfoMembers);
  return cases;
}

TEST(RtcStatsObjectsTest, NamesKindsAndOrderOfEveryType) {
  for (const TypeCase& c : AllTypes()) {
    SCOPED_TRACE(c.type_name);
    EXPECT_STREQ(c.type_name, c.stats->type());
    EXPECT_EQ(c.stats->type(), c.stats->type());
    EXPECT_EQ(c.members, ListedMembers(*c.stats));
    std::unique_ptr<RTCStats> copy = c.stats->copy();
    // A copy is of the same type (same name text) and lists equal members.
    EXPECT_EQ(c.stats->type(), copy->type());
    EXPECT_EQ(c.members, ListedMembers(*copy));
    EXPECT_EQ(c.stats->ToJson(), copy->ToJson());
  }
}

TEST(RtcStatsObjectsTest, TrackMemberKindsAndStandardization) {
  RTCMediaStreamTrackStats track("t", 1, "video");
  std::map<StatsMemberKind, int> counts;
  std::vector<std::string> non_standard;
  for (const RTCStatsMemberBase* member : track.Members()) {
    ++counts[member->kind()];
    if (!member->is_standardized())
      non_standard.push_back(member->name());
  }
  const std::map<StatsMemberKind, int> expected = {
      {StatsMemberKind::kBool, 32},
      {StatsMemberKind::kInt32, 128},
      {StatsMemberKind::kUint32, 188},
      {StatsMemberKind::kUint64, 21},
      {StatsMemberKind::kDouble, 86},
      {StatsMemberKind::kString, 21},
      {StatsMemberKind::kSequenceInt32, 7},
      {StatsMemberKind::kSequenceUint32, 31},
      {StatsMemberKind::kSequenceInt64, 1},
      {StatsMemberKind::kSequenceDouble, 1}};
  EXPECT_EQ(expected, counts);
  EXPECT_EQ((std::vector<std::string>{"jitterBufferFlushes",
                                      "delayedPacketOutageSamples"}),
            non_standard);
  // Non-standard members print like any uint64 member.
  track.jitter_buffer_flushes = 10000000000000000u;
  EXPECT_EQ("1e+16", track.jitter_buffer_flushes.ValueToJson());
  EXPECT_EQ("10000000000000000", track.jitter_buffer_flushes.ValueToString());
}

// JSON text after the type, id and timestamp of a new object.
std::string MembersJson(const RTCStats& stats) {
  const std::string json = stats.ToJson();
  const std::string head =
      "{\"type\":\"" + std::string(stats.type()) + "\",\"id\":\"" + stats.id() +
      "\",\"timestamp\":" + std::to_string(stats.timestamp_us());
  EXPECT_EQ(0u, json.find(head)) << json;
  return json.substr(head.size());
}

TEST(RtcStatsObjectsTest, MembersDefinedFromConstruction) {
  struct Case {
    std::unique_ptr<RTCStats> stats;
    std::string tail;
  };
  Case cases[] = {
      {std::make_unique<RTCMediaStreamTrackStats>("t", 1, "video"),
       ",\"kind\":\"video\"}"},
      {std::make_unique<RTCMediaStreamTrackStats>(std::string("t"), 1, "audio"),
       ",\"kind\":\"audio\"}"},
      {std::make_unique<RTCLocalIceCandidateStats>("l", 1),
       ",\"isRemote\":false,\"deleted\":false}"},
      {std::make_unique<RTCRemoteIceCandidateStats>(std::string("r"), 1),
       ",\"isRemote\":true,\"deleted\":false}"},
      {std::make_unique<RTCInboundRtpStreamStats>("i", 1),
       ",\"isRemote\":false,\"playout_delay_min\":-1,"
       "\"playout_delay_max\":-1}"},
      {std::make_unique<RTCOutboundRtpStreamStats>("o", 1),
       ",\"isRemote\":false}"},
      {std::make_unique<RTCRtpStreamStats>("r", 1), ",\"isRemote\":false}"},
      {std::make_unique<RTCPeerConnectionStats>("p", 1), "}"},
      {std::make_unique<RTCTransportStats>("t", 1), "}"},
      {std::make_unique<RTCIceCandidatePairStats>("p", 1), "}"},
      {std::make_unique<VexoStreamHeaderInfo>("h", 1), "}"},
      {std::make_unique<RTCPerformanceStats>("RTCPerformance", 1), "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stats->type());
    EXPECT_EQ(c.tail, MembersJson(*c.stats));
    EXPECT_EQ(c.tail, MembersJson(*c.stats->copy()));
  }
}

TEST(RtcStatsObjectsTest, UnlistedMembersAreHeldButNeverWritten) {
  RTCIceCandidatePairStats pair("p", 1);
  pair.best_connection = true;
  pair.standby_connection = true;
  pair.is_p2p = false;
  EXPECT_EQ(26u, pair.Members().size());
  EXPECT_EQ(",\"bestConnection\":true,\"is_p2p\":false}", MembersJson(pair));
  auto pair_copy = pair.copy();
  EXPECT_TRUE(pair_copy->cast_to<RTCIceCandidatePairStats>()
                  ->standby_connection.value());

  RTCInboundRtpStreamStats inbound("i", 1);
  inbound.jitterbuffer_out_bitrate = 1234;
  EXPECT_EQ(std::string::npos, inbound.ToJson().find("jitterbuffer_out"));
  EXPECT_EQ(148u, inbound.Members().size());
  auto inbound_copy = inbound.copy();
  const auto* typed = inbound_copy->cast_to<RTCInboundRtpStreamStats>();
  ASSERT_TRUE(typed);
  EXPECT_TRUE(typed->jitterbuffer_out_bitrate.is_defined());
  EXPECT_EQ(1234u, typed->jitterbuffer_out_bitrate.value());
}

// The stream info types hold members they never print; the copy keeps them
// with their defined flags.
TEST(RtcStatsObjectsTest, StreamInfoUnlistedMembersSkipAndCopy) {
  VexoAudioSenderStreamInfo audio("a", 1);
  audio.encoded_bitrate = 10;
  audio.enc_target_bitrate = 11;
  audio.pacer_drop_bitrate = 12;
  audio.nack_requests = 13;
  EXPECT_EQ(",\"encoded_bitrate\":10,\"nack_requests\":13}",
            MembersJson(audio));
  auto audio_copy = audio.copy();
  const auto* typed = audio_copy->cast_to<VexoAudioSenderStreamInfo>();
  ASSERT_TRUE(typed);
  EXPECT_EQ(11u, typed->enc_target_bitrate.value());
  EXPECT_FALSE(typed->pacer_input_bitrate.is_defined());

  VexoVideoSenderStreamInfo video("v", 1);
  video.enc_ms = 4;
  video.enc_qp_variance = 0.5;
  video.enc_i_frame_qp = 30;
  video.nack_requests = 2;
  EXPECT_EQ(",\"enc_ms\":4,\"nack_requests\":2}", MembersJson(video));
  auto video_copy = video.copy();
  EXPECT_EQ(0.5, video_copy->cast_to<VexoVideoSenderStreamInfo>()
                     ->enc_qp_variance.value());

  VexoAudioReceiverStreamInfo receiver("r", 1);
  receiver.jb_target_delay = 40;
  receiver.jb_base_delay = 41;
  receiver.jb_pkt_lost_ratio = 0.25;
  receiver.dtx_ms = -3;
  receiver.continuous_dtx_time_ms = 77;
  receiver.nack_requests = 5;
  EXPECT_EQ(
      ",\"jb_target_delay\":40,\"jb_pkt_lost_ratio\":0.25,"
      "\"dtx_ms\":-3,\"nack_requests\":5}",
      MembersJson(receiver));
  auto receiver_copy = receiver.copy();
  const auto* r = receiver_copy->cast_to<VexoAudioReceiverStreamInfo>();
  ASSERT_TRUE(r);
  EXPECT_EQ(41u, r->jb_base_delay.value());
  EXPECT_EQ(77, r->continuous_dtx_time_ms.value());
  EXPECT_EQ(receiver.ToJson(), receiver_copy->ToJson());
}

// A defined empty sequence prints; an undefined one does not.
TEST(RtcStatsObjectsTest, AudioReceiverStreamInfoSequences) {
  VexoAudioReceiverStreamInfo receiver("r", 1);
  EXPECT_EQ("}", MembersJson(receiver));
  receiver.stall_start_time = std::vector<int64_t>();
  const std::string empty_only = MembersJson(receiver);
  EXPECT_EQ(0u, empty_only.find(",\"stall_start_time\":")) << empty_only;
  receiver.stall_start_time = std::vector<int64_t>{1, -2};
  receiver.stall_segment_duration = std::vector<uint32_t>{7};
  auto copy = receiver.copy();
  EXPECT_EQ(receiver.ToJson(), copy->ToJson());
  const auto* typed = copy->cast_to<VexoAudioReceiverStreamInfo>();
  ASSERT_TRUE(typed);
  EXPECT_EQ((std::vector<int64_t>{1, -2}), typed->stall_start_time.value());
  EXPECT_EQ((std::vector<uint32_t>{7}), typed->stall_segment_duration.value());
}

TEST(RtcStatsObjectsTest, SharedNamesAreSeparateMembers) {
  RTCMediaStreamTrackStats track("t", 1, "audio");
  track.aec_type_switch_enable = true;
  track.aec_type_switch_enable_2 = false;
  track.agc_mode = -1;
  track.agc_mode_2 = 2;
  // Each stays its own member; the JSON text has one key per name, written
  // by the later defined member in its place.
  EXPECT_EQ(-1, *track.agc_mode);
  EXPECT_EQ(2u, *track.agc_mode_2);
  EXPECT_EQ(
      ",\"kind\":\"audio\",\"agcMode\":2,\"aec_type_switch_enable\":false}",
      MembersJson(track));

  const struct {
    bool first;
    bool second;
    const char* expected;
  } kDurations[] = {
      {true, true, "\"totalSamplesDuration\":2.5"},
      {true, false, "\"totalSamplesDuration\":1.5"},
      {false, true, "\"totalSamplesDuration\":2.5"},
  };
  for (const auto& c : kDurations) {
    RTCMediaStreamTrackStats audio("a", 1, "audio");
    if (c.first)
      audio.total_samples_duration = 1.5;
    if (c.second)
      audio.total_samples_duration_2 = 2.5;
    const std::string json = audio.ToJson();
    const size_t at = json.find("\"totalSamplesDuration\"");
    ASSERT_NE(std::string::npos, at) << json;
    EXPECT_EQ(std::string::npos, json.find("\"totalSamplesDuration\"", at + 1))
        << json;
    EXPECT_NE(std::string::npos, json.find(c.expected)) << json;
  }

  RTCOutboundRtpStreamStats outbound("o", 1);
  outbound.media_bitratebps = 100;
  outbound.media_bitratebps_2 = 200;
  const std::string json = outbound.ToJson();
  EXPECT_EQ(std::string::npos, json.find("\"mediaBitratebps\":100")) << json;
  EXPECT_NE(std::string::npos, json.find("\"mediaBitratebps\":200")) << json;
}

TEST(RtcStatsObjectsTest, ListOrderDiffersFromDeclarationWhereGiven) {
  RTCInboundRtpStreamStats inbound("i", 1);
  inbound.remote_tx_quality = 1;
  inbound.remote_rx_quality = 2;
  const std::string json = inbound.ToJson();
  EXPECT_LT(json.find("remote_rx_quality"), json.find("remote_tx_quality"));

  VexoStreamSenderInfo sender("s", 1);
  sender.fraction_lost = 0.5;
  sender.tcc_lost = 0.25;
  sender.pb_lost = 0.125;
  sender.rtt = 30;
  sender.total_audio_duration = 2;
  EXPECT_EQ(
      ",\"fraction_lost\":0.5,\"tcc_lost\":0.25,\"pb_lost\":0.125,"
      "\"rtt\":30,\"total_audio_duration\":2}",
      MembersJson(sender));

  // The header's own "timestamp" member gives the one "timestamp" key, in
  // the member's place; without it the object's timestamp follows "id".
  VexoStreamHeaderInfo header("h", 5);
  header.stream_id = "s";
  EXPECT_EQ(",\"stream_id\":\"s\"}", MembersJson(header));
  header.timestamp = 9;
  EXPECT_EQ(
      "{\"type\":\"vexo-stream-header-info\",\"id\":\"h\","
      "\"stream_id\":\"s\",\"timestamp\":9}",
      header.ToJson());
}

TEST(RtcStatsObjectsTest, MediaStreamTrackIdsAsStringSequence) {
  RTCMediaStreamStats stream("s", 1);
  stream.track_ids = {"RTCMediaStreamTrack_sender_1",
                      "RTCMediaStreamTrack_receiver_2"};
  EXPECT_EQ(
      ",\"trackIds\":[ \"RTCMediaStreamTrack_sender_1\","
      "\"RTCMediaStreamTrack_receiver_2\"]}",
      MembersJson(stream));
}

TEST(RtcStatsObjectsTest, CopiesOfTracksAreDeep) {
  RTCMediaStreamTrackStats track("t", 1, "video");
  track.sim_enc_width = {640, 320};
  track.codec_name = "H264";
  auto copy = track.copy();
  auto* typed = const_cast<RTCMediaStreamTrackStats*>(
      copy->cast_to<RTCMediaStreamTrackStats>());
  ASSERT_TRUE(typed);
  typed->sim_enc_width = {1};
  typed->codec_name = "VP8";
  EXPECT_EQ((std::vector<uint32_t>{640, 320}), track.sim_enc_width.value());
  EXPECT_EQ("H264", track.codec_name.value());
  auto a = track.Members();
  auto b = copy->Members();
  ASSERT_EQ(516u, a.size());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_STREQ("trackIdentifier", a.front()->name());
  EXPECT_STREQ("overall_score", a.back()->name());
  EXPECT_STREQ("is_share", a[177]->name());
}

}  // namespace rtcstats_objects_test
}  // namespace vexo
