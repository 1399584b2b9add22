// Member lists of the stats types, one X-macro per type. Each entry is
// X(member class, field name, member name), in the order the type lists its
// members; the type declares one field per entry and CollectMembers walks
// the same list, so the two cannot drift apart. Members that a type holds
// but does not list are declared by the type itself.
#ifndef STATS_MODEL_RTCSTATS_MEMBER_LISTS_H_
#define STATS_MODEL_RTCSTATS_MEMBER_LISTS_H_

#define VEXO_PERFORMANCE_STATS_MEMBERS(X)                                \
  X(RTCStatsMember<double>, cpu_app_usage, "cpu_app_usage")              \
  X(RTCStatsMember<double>, cpu_total_usage, "cpu_total_usage")          \
  X(RTCStatsMember<double>, device_time_cpu_app_usage,                   \
    "device_time_cpu_app_usage")                                         \
  X(RTCStatsMember<double>, device_time_cpu_total_usage,                 \
    "device_time_cpu_total_usage")                                       \
  X(RTCStatsMember<double>, app_memory_usage, "app_memory_usage")        \
  X(RTCStatsMember<uint32_t>, cpu_cores, "cpu_cores")                    \
  X(RTCStatsMember<uint32_t>, thread_count, "thread_count")              \
  X(RTCStatsMember<int32_t>, charge_status, "charge_status")             \
  X(RTCStatsMember<int32_t>, thermal_state, "thermal_state")             \
  X(RTCStatsMember<int32_t>, battery_level, "battery_level")             \
  X(RTCStatsMember<int32_t>, battery_save_status, "battery_save_status") \
  X(RTCStatsMember<int32_t>, battery_temperature, "battery_temperature") \
  X(RTCStatsMember<uint64_t>, full_memory, "full_memory")                \
  X(RTCStatsMember<uint64_t>, total_memory_usage, "total_memory_usage")  \
  X(RTCStatsMember<uint64_t>, free_memory, "free_memory")                \
  X(RTCStatsMember<double>, app_memory_ratio, "app_memory_ratio")        \
  X(RTCStatsMember<double>, total_memory_ratio, "total_memory_ratio")    \
  X(RTCStatsMember<double>, gpu_app_usage, "gpu_app_usage")              \
  X(RTCStatsMember<double>, gpu_total_usage, "gpu_total_usage")          \
  X(RTCStatsMember<int32_t>, screen_brightness, "screen_brightness")     \
  X(RTCStatsMember<int64_t>, cpu_cur_frequency, "cpu_cur_frequency")     \
  X(RTCStatsMember<uint32_t>, cpu_state_change, "cpu_state_change")      \
  X(RTCStatsMember<uint32_t>, bad_alloc_count, "bad_alloc_count")

#define VEXO_PERF_CONTROLLER_STATS_MEMBERS(X)                        \
  X(RTCStatsMember<int64_t>, unit_limit_state, "unit_limit_state")   \
  X(RTCStatsMember<int64_t>, unit_global_state, "unit_global_state") \
  X(RTCStatsMember<int64_t>, unit_local_state, "unit_local_state")

#define VEXO_CERTIFICATE_STATS_MEMBERS(X)                                 \
  X(RTCStatsMember<std::string>, fingerprint, "fingerprint")              \
  X(RTCStatsMember<std::string>, fingerprint_algorithm,                   \
    "fingerprintAlgorithm")                                               \
  X(RTCStatsMember<std::string>, base64_certificate, "base64Certificate") \
  X(RTCStatsMember<std::string>, issuer_certificate_id, "issuerCertificateId")

#define VEXO_CODEC_STATS_MEMBERS(X)                            \
  X(RTCStatsMember<uint32_t>, payload_type, "payloadType")     \
  X(RTCStatsMember<std::string>, mime_type, "mimeType")        \
  X(RTCStatsMember<uint32_t>, clock_rate, "clockRate")         \
  X(RTCStatsMember<uint32_t>, channels, "channels")            \
  X(RTCStatsMember<std::string>, sdp_fmtp_line, "sdpFmtpLine") \
  X(RTCStatsMember<std::string>, implementation, "implementation")

#define VEXO_DATA_CHANNEL_STATS_MEMBERS(X)                           \
  X(RTCStatsMember<std::string>, label, "label")                     \
  X(RTCStatsMember<std::string>, protocol, "protocol")               \
  X(RTCStatsMember<int32_t>, datachannelid, "datachannelid")         \
  X(RTCStatsMember<std::string>, state, "state")                     \
  X(RTCStatsMember<uint32_t>, messages_sent, "messagesSent")         \
  X(RTCStatsMember<uint64_t>, bytes_sent, "bytesSent")               \
  X(RTCStatsMember<uint32_t>, messages_received, "messagesReceived") \
  X(RTCStatsMember<uint64_t>, bytes_received, "bytesReceived")

#define VEXO_ICE_CANDIDATE_PAIR_STATS_MEMBERS(X)                              \
  X(RTCStatsMember<std::string>, transport_id, "transportId")                 \
  X(RTCStatsMember<std::string>, local_candidate_id, "localCandidateId")      \
  X(RTCStatsMember<std::string>, remote_candidate_id, "remoteCandidateId")    \
  X(RTCStatsMember<std::string>, state, "state")                              \
  X(RTCStatsMember<uint64_t>, priority, "priority")                           \
  X(RTCStatsMember<bool>, nominated, "nominated")                             \
  X(RTCStatsMember<bool>, writable, "writable")                               \
  X(RTCStatsMember<bool>, readable, "readable")                               \
  X(RTCStatsMember<uint64_t>, bytes_sent, "bytesSent")                        \
  X(RTCStatsMember<uint64_t>, bytes_received, "bytesReceived")                \
  X(RTCStatsMember<double>, total_round_trip_time, "totalRoundTripTime")      \
  X(RTCStatsMember<double>, current_round_trip_time, "currentRoundTripTime")  \
  X(RTCStatsMember<double>, available_outgoing_bitrate,                       \
    "availableOutgoingBitrate")                                               \
  X(RTCStatsMember<double>, available_incoming_bitrate,                       \
    "availableIncomingBitrate")                                               \
  X(RTCStatsMember<uint64_t>, requests_received, "requestsReceived")          \
  X(RTCStatsMember<uint64_t>, requests_sent, "requestsSent")                  \
  X(RTCStatsMember<uint64_t>, responses_received, "responsesReceived")        \
  X(RTCStatsMember<uint64_t>, responses_sent, "responsesSent")                \
  X(RTCStatsMember<uint64_t>, retransmissions_received,                       \
    "retransmissionsReceived")                                                \
  X(RTCStatsMember<uint64_t>, retransmissions_sent, "retransmissionsSent")    \
  X(RTCStatsMember<uint64_t>, consent_requests_received,                      \
    "consentRequestsReceived")                                                \
  X(RTCStatsMember<uint64_t>, consent_requests_sent, "consentRequestsSent")   \
  X(RTCStatsMember<uint64_t>, consent_responses_received,                     \
    "consentResponsesReceived")                                               \
  X(RTCStatsMember<uint64_t>, consent_responses_sent, "consentResponsesSent") \
  X(RTCStatsMember<bool>, best_connection, "bestConnection")                  \
  X(RTCStatsMember<bool>, is_p2p, "is_p2p")

#define VEXO_ICE_CANDIDATE_STATS_MEMBERS(X)                       \
  X(RTCStatsMember<std::string>, transport_id, "transportId")     \
  X(RTCStatsMember<bool>, is_remote, "isRemote")                  \
  X(RTCStatsMember<std::string>, network_type, "networkType")     \
  X(RTCStatsMember<std::string>, ip, "ip")                        \
  X(RTCStatsMember<int32_t>, port, "port")                        \
  X(RTCStatsMember<std::string>, protocol, "protocol")            \
  X(RTCStatsMember<std::string>, relay_protocol, "relayProtocol") \
  X(RTCStatsMember<std::string>, candidate_type, "candidateType") \
  X(RTCStatsMember<int32_t>, priority, "priority")                \
  X(RTCStatsMember<std::string>, url, "url")                      \
  X(RTCStatsMember<bool>, deleted, "deleted")

#define VEXO_MEDIA_STREAM_STATS_MEMBERS(X)                              \
  X(RTCStatsMember<std::string>, stream_identifier, "streamIdentifier") \
  X(RTCStatsMember<std::vector<std::string>>, track_ids, "trackIds")

#define VEXO_MEDIA_STREAM_TRACK_STATS_MEMBERS(X)                               \
  X(RTCStatsMember<std::string>, track_identifier, "trackIdentifier")          \
  X(RTCStatsMember<bool>, remote_source, "remoteSource")                       \
  X(RTCStatsMember<bool>, ended, "ended")                                      \
  X(RTCStatsMember<bool>, detached, "detached")                                \
  X(RTCStatsMember<std::string>, kind, "kind")                                 \
  X(RTCStatsMember<double>, jitter_buffer_delay, "jitterBufferDelay")          \
  X(RTCStatsMember<uint64_t>, jitter_buffer_emitted_count,                     \
    "jitterBufferEmittedCount")                                                \
  X(RTCStatsMember<uint32_t>, frame_width, "frameWidth")                       \
  X(RTCStatsMember<uint32_t>, frame_height, "frameHeight")                     \
  X(RTCStatsMember<double>, frames_per_second, "framesPerSecond")              \
  X(RTCStatsMember<uint32_t>, frames_sent, "framesSent")                       \
  X(RTCStatsMember<uint32_t>, huge_frames_sent, "hugeFramesSent")              \
  X(RTCStatsMember<uint32_t>, frames_received, "framesReceived")               \
  X(RTCStatsMember<uint32_t>, frames_decoded, "framesDecoded")                 \
  X(RTCStatsMember<uint32_t>, frames_dropped, "framesDropped")                 \
  X(RTCStatsMember<uint32_t>, frames_corrupted, "framesCorrupted")             \
  X(RTCStatsMember<uint32_t>, partial_frames_lost, "partialFramesLost")        \
  X(RTCStatsMember<uint32_t>, full_frames_lost, "fullFramesLost")              \
  X(RTCStatsMember<double>, audio_level, "audioLevel")                         \
  X(RTCStatsMember<double>, audio_level_right, "audioLevelRight")              \
  X(RTCStatsMember<double>, volume, "volume")                                  \
  X(RTCStatsMember<double>, total_audio_energy, "totalAudioEnergy")            \
  X(RTCStatsMember<double>, echo_return_loss, "echoReturnLoss")                \
  X(RTCStatsMember<double>, echo_return_loss_enhancement,                      \
    "echoReturnLossEnhancement")                                               \
  X(RTCStatsMember<uint64_t>, total_samples_received, "totalSamplesReceived")  \
  X(RTCStatsMember<uint64_t>, concealed_samples, "concealedSamples")           \
  X(RTCStatsMember<uint64_t>, concealment_events, "concealmentEvents")         \
  X(RTCNonStandardStatsMember<uint64_t>, jitter_buffer_flushes,                \
    "jitterBufferFlushes")                                                     \
  X(RTCNonStandardStatsMember<uint64_t>, delayed_packet_outage_samples,        \
    "delayedPacketOutageSamples")                                              \
  X(RTCStatsMember<double>, divergent_filter_fraction,                         \
    "divergent_filter_fraction")                                               \
  X(RTCStatsMember<int32_t>, echo_delay_median_ms, "echoDelayMedianMs")        \
  X(RTCStatsMember<int32_t>, delay_standard_deviation_ms,                      \
    "delayStandardDeviationMs")                                                \
  X(RTCStatsMember<double>, residual_echo_likelihood,                          \
    "residualEchoLikelihood")                                                  \
  X(RTCStatsMember<double>, residual_echo_likelihood_recent_max,               \
    "residualEchoLikelihoodRecentMax")                                         \
  X(RTCStatsMember<uint32_t>, bitrate_action_counter, "bitrateActionCounter")  \
  X(RTCStatsMember<uint32_t>, channel_action_counter, "channelActionCounter")  \
  X(RTCStatsMember<uint32_t>, dtx_action_counter, "dtxActionCounter")          \
  X(RTCStatsMember<uint32_t>, fec_action_counter, "fecActionCounter")          \
  X(RTCStatsMember<uint32_t>, frame_length_increase_counter,                   \
    "frameLengthIncreaseCounter")                                              \
  X(RTCStatsMember<uint32_t>, frame_length_decrease_counter,                   \
    "frameLengthDecreaseCounter")                                              \
  X(RTCStatsMember<bool>, aec_enabled, "aecEnabled")                           \
  X(RTCStatsMember<bool>, aecm_enabled, "aecmEnabled")                         \
  X(RTCStatsMember<bool>, aecm_comfort_noise_enabled,                          \
    "aecmComfortNoiseEnabled")                                                 \
  X(RTCStatsMember<bool>, aec3_enabled, "aec3Enabled")                         \
  X(RTCStatsMember<bool>, agc_enabled, "agcEnabled")                           \
  X(RTCStatsMember<int32_t>, agc_mode, "agcMode")                              \
  X(RTCStatsMember<bool>, ns_enabled, "nsEnabled")                             \
  X(RTCStatsMember<bool>, voice_detected, "voiceDetected")                     \
  X(RTCStatsMember<bool>, loudnorm_enabled, "loudnormEnabled")                 \
  X(RTCStatsMember<bool>, aec_type_switch_enable, "aec_type_switch_enable")    \
  X(RTCStatsMember<bool>, aec_type_switched, "aec_type_switched")              \
  X(RTCStatsMember<double>, quality_score, "quality_score")                    \
  X(RTCStatsMember<bool>, prep_hs_enable, "prep_hs_enable")                    \
  X(RTCStatsMember<int32_t>, prep_hs_status_total, "prep_hs_status_total")     \
  X(RTCStatsMember<bool>, prep_hs_suppress_enable, "prep_hs_suppress_enable")  \
  X(RTCStatsMember<int32_t>, prep_hs_suppress_status_total,                    \
    "prep_hs_suppress_status_total")                                           \
  X(RTCStatsMember<bool>, record_started, "record_started")                    \
  X(RTCStatsMember<int32_t>, record_sample_rate, "recordSampleRate")           \
  X(RTCStatsMember<uint32_t>, record_channels, "recordChannels")               \
  X(RTCStatsMember<int32_t>, enc_input_sample_rate, "encInputSampleRate")      \
  X(RTCStatsMember<uint32_t>, enc_input_channels, "encInputChannels")          \
  X(RTCStatsMember<int32_t>, encoder_sample_rate, "encoderSampleRate")         \
  X(RTCStatsMember<uint32_t>, encoder_channels, "encoderChannels")             \
  X(RTCStatsMember<int32_t>, enc_total_samples, "encTotalSamples")             \
  X(RTCStatsMember<int32_t>, enc_frame_length, "encFrameLength")               \
  X(RTCStatsMember<int32_t>, enc_target_bitratebps, "encTargetBitratebps")     \
  X(RTCStatsMember<int32_t>, enc_raw_bitratebps, "encRawBitratebps")           \
  X(RTCStatsMember<uint32_t>, enc_dtx_cnt, "encDtxCnt")                        \
  X(RTCStatsMember<uint32_t>, enc_fec_offset, "encFecOffset")                  \
  X(RTCStatsMember<std::string>, audio_layer, "audioLayer")                    \
  X(RTCStatsMember<double>, total_samples_duration, "totalSamplesDuration")    \
  X(RTCStatsMember<uint32_t>, aec_mode, "aecMode")                             \
  X(RTCStatsMember<uint32_t>, agc_mode_2, "agcMode")                           \
  X(RTCStatsMember<uint32_t>, ans_mode, "ansMode")                             \
  X(RTCStatsMember<double>, denoise_db, "denoiseDb")                           \
  X(RTCStatsMember<double>, agc_db, "agcDb")                                   \
  X(RTCStatsMember<bool>, enc_input_mute, "encInputMute")                      \
  X(RTCStatsMember<double>, enc_input_level, "encInputLevel")                  \
  X(RTCStatsMember<double>, enc_input_duration, "encInputDuration")            \
  X(RTCStatsMember<double>, enc_input_energy, "encInputEnergy")                \
  X(RTCStatsMember<double>, enc_input_gain, "enc_input_gain")                  \
  X(RTCStatsMember<std::string>, input_stream_name, "input_stream_name")       \
  X(RTCStatsMember<int32_t>, input_stream_state, "input_stream_state")         \
  X(RTCStatsMember<bool>, impact_device, "impact_device")                      \
  X(RTCStatsMember<double>, input_sink_rtf, "input_sink_rtf")                  \
  X(RTCStatsMember<double>, input_sink_frame_rate, "input_sink_frame_rate")    \
  X(RTCStatsMember<uint32_t>, mix_source, "mix_source")                        \
  X(RTCStatsMember<int32_t>, mix_out_level, "mix_out_level")                   \
  X(RTCStatsMember<double>, prep_nolinear_process_suppression,                 \
    "prep_nolinear_process_suppression")                                       \
  X(RTCStatsMember<int32_t>, prep_sample_rate, "prep_sample_rate")             \
  X(RTCStatsMember<int32_t>, prep_channel_number, "prep_channel_number")       \
  X(RTCStatsMember<bool>, prep_vad_enable, "prep_vad_enable")                  \
  X(RTCStatsMember<bool>, prep_vad_enable_process, "prep_vad_enable_process")  \
  X(RTCStatsMember<int32_t>, prep_vad_level, "prep_vad_level")                 \
  X(RTCStatsMember<double>, prep_vad_process_rate, "prep_vad_process_rate")    \
  X(RTCStatsMember<double>, prep_vad_process_power_rate,                       \
    "prep_vad_process_power_rate")                                             \
  X(RTCStatsMember<double>, prep_aec_rtf, "prep_aec_rtf")                      \
  X(RTCStatsMember<double>, prep_ans_rtf, "prep_ans_rtf")                      \
  X(RTCStatsMember<double>, prep_agc_rtf, "prep_agc_rtf")                      \
  X(RTCStatsMember<double>, vocal_loudnorm_rtf, "vocal_loudnorm_rtf")          \
  X(RTCStatsMember<double>, prep_vad_rtf, "prep_vad_rtf")                      \
  X(RTCStatsMember<double>, record_frame_rate, "record_frame_rate")            \
  X(RTCStatsMember<double>, enc_rtf, "enc_rtf")                                \
  X(RTCStatsMember<double>, enc_inband_fec_rate, "enc_inband_fec_rate")        \
  X(RTCStatsMember<uint32_t>, enc_inband_fec_lossrate,                         \
    "enc_inband_fec_lossrate")                                                 \
  X(RTCStatsMember<int32_t>, peltra_ns_model_state, "peltra_ns_model_state")   \
  X(RTCStatsMember<int32_t>, select_mic, "select_mic")                         \
  X(RTCStatsMember<int32_t>, select_mic_output_level,                          \
    "select_mic_output_level")                                                 \
  X(RTCStatsMember<int32_t>, select_mic_input_level, "select_mic_input_level") \
  X(RTCStatsMember<std::string>, audio_router, "audio_router")                 \
  X(RTCStatsMember<uint32_t>, aec_channel_mode, "aec_channel_mode")            \
  X(RTCStatsMember<bool>, prep_front_aec_enable, "prep_front_aec_enable")      \
  X(RTCStatsMember<int32_t>, prep_front_aec_mode, "prep_front_aec_mode")       \
  X(RTCStatsMember<int32_t>, prep_front_aec_level, "prep_front_aec_level")     \
  X(RTCStatsMember<int32_t>, prep_front_aec_delay_ms,                          \
    "prep_front_aec_delay_ms")                                                 \
  X(RTCStatsMember<int32_t>, prep_aec_scene, "prep_aec_scene")                 \
  X(RTCStatsMember<int32_t>, prep_front_filter_input_level,                    \
    "prep_front_filter_input_level")                                           \
  X(RTCStatsMember<double>, prep_front_filter_rtf, "prep_front_filter_rtf")    \
  X(RTCStatsMember<int32_t>, prep_front_filter_output_level,                   \
    "prep_front_filter_output_level")                                          \
  X(RTCStatsMember<int32_t>, prep_back_filter_input_level,                     \
    "prep_back_filter_input_level")                                            \
  X(RTCStatsMember<double>, prep_back_filter_rtf, "prep_back_filter_rtf")      \
  X(RTCStatsMember<int32_t>, prep_back_filter_output_level,                    \
    "prep_back_filter_output_level")                                           \
  X(RTCStatsMember<uint32_t>, down_stream_num, "down_stream_num")              \
  X(RTCStatsMember<double>, aec_input_level, "aec_input_level")                \
  X(RTCStatsMember<double>, aec_output_level, "aec_output_level")              \
  X(RTCStatsMember<double>, ans_output_level, "ans_output_level")              \
  X(RTCStatsMember<double>, agc_output_level, "agc_output_level")              \
  X(RTCStatsMember<double>, vocal_loudnorm_input_level,                        \
    "vocal_loudnorm_input_level")                                              \
  X(RTCStatsMember<double>, vocal_loudnorm_output_level,                       \
    "vocal_loudnorm_output_level")                                             \
  X(RTCStatsMember<int32_t>, record_volume, "record_volume")                   \
  X(RTCStatsMember<double>, mic_noise_level, "mic_noise_level")                \
  X(RTCStatsMember<double>, mic_noise_level_ns, "mic_noise_level_ns")          \
  X(RTCStatsMember<double>, mic_speech_level, "mic_speech_level")              \
  X(RTCStatsMember<double>, mic_snr, "mic_snr")                                \
  X(RTCStatsMember<double>, ducking_rtf, "ducking_rtf")                        \
  X(RTCStatsMember<int32_t>, ducking_aux_input_level,                          \
    "ducking_aux_input_level")                                                 \
  X(RTCStatsMember<int32_t>, ducking_aux_output_level,                         \
    "ducking_aux_output_level")                                                \
  X(RTCStatsMember<int32_t>, ducking_speech_input_level,                       \
    "ducking_speech_input_level")                                              \
  X(RTCStatsMember<int32_t>, ducking_speech_output_level,                      \
    "ducking_speech_output_level")                                             \
  X(RTCStatsMember<bool>, playback_post_enable, "playback_post_enable")        \
  X(RTCStatsMember<bool>, playback_downmix_enable, "playback_downmix_enable")  \
  X(RTCStatsMember<int32_t>, playback_post_input_level,                        \
    "playback_post_input_level")                                               \
  X(RTCStatsMember<int32_t>, playback_post_output_level,                       \
    "playback_post_output_level")                                              \
  X(RTCStatsMember<double>, screen_user_volume, "screen_user_volume")          \
  X(RTCStatsMember<double>, screen_level, "screen_level")                      \
  X(RTCStatsMember<double>, screen_total_energy, "screen_total_energy")        \
  X(RTCStatsMember<double>, screen_total_duration, "screen_total_duration")    \
  X(RTCStatsMember<std::string>, audio_device_mode, "audio_device_mode")       \
  X(RTCStatsMember<int32_t>, prep_channel_select, "prep_channel_select")       \
  X(RTCStatsMember<int32_t>, mic_volume, "mic_volume")                         \
  X(RTCStatsMember<int32_t>, mic_mute, "mic_mute")                             \
  X(RTCStatsMember<bool>, adm_share_capture_started,                           \
    "adm_share_capture_started")                                               \
  X(RTCStatsMember<double>, adm_share_capture_duration,                        \
    "adm_share_capture_duration")                                              \
  X(RTCStatsMember<double>, screen_input_level, "screen_input_level")          \
  X(RTCStatsMember<int32_t>, aagc_volume, "aagc_volume")                       \
  X(RTCStatsMember<double>, rnnoise_level, "rnnoise_level")                    \
  X(RTCStatsMember<double>, playback_level, "playback_level")                  \
  X(RTCStatsMember<uint32_t>, mic_aagc_type, "mic_aagc_type")                  \
  X(RTCStatsMember<uint32_t>, mic_dagc_type, "mic_dagc_type")                  \
  X(RTCStatsMember<int32_t>, aec_delay_estimate, "aec_delay_estimate")         \
  X(RTCStatsMember<int32_t>, diagnose_delay, "diagnose_delay")                 \
  X(RTCStatsMember<int32_t>, aec_delay_change, "aec_delay_change")             \
  X(RTCStatsMember<int32_t>, diagnose_delay_change, "diagnose_delay_change")   \
  X(RTCStatsMember<int32_t>, delay_diff, "delay_diff")                         \
  X(RTCStatsMember<double>, nlp_db, "nlp_db")                                  \
  X(RTCStatsMember<int32_t>, echo_delay_used, "echo_delay_used")               \
  X(RTCStatsMember<int32_t>, ref_duration, "ref_duration")                     \
  X(RTCStatsMember<int32_t>, ref_miss_num, "ref_miss_num")                     \
  X(RTCStatsMember<bool>, echo_check_enable, "echo_check_enable")              \
  X(RTCStatsMember<bool>, mic_anr_enable, "mic_anr_enable")                    \
  X(RTCStatsMember<uint32_t>, mic_ainr_type, "mic_ainr_type")                  \
  X(RTCStatsMember<int32_t>, declipper_count, "declipper_count")               \
  X(RTCStatsMember<int32_t>, declipper_time, "declipper_time")                 \
  X(RTCStatsMember<bool>, aec_type_switch_enable_2, "aec_type_switch_enable")  \
  X(RTCStatsMember<int32_t>, speaker_mute, "speaker_mute")                     \
  X(RTCStatsMember<int32_t>, speaker_sys_volume, "speaker_sys_volume")         \
  X(RTCStatsMember<int32_t>, speaker_app_volume, "speaker_app_volume")         \
  X(RTCStatsMember<bool>, is_share, "is_share")                                \
  X(RTCStatsMember<std::vector<uint32_t>>, encode_parse_stream,                \
    "encode_parse_stream")                                                     \
  X(RTCStatsMember<std::vector<uint32_t>>, adaptiveref_enable_info,            \
    "adaptiveref_enable_info")                                                 \
  X(RTCStatsMember<std::vector<uint32_t>>, adaptiveref_ltr_frames,             \
    "adaptiveref_ltr_frames")                                                  \
  X(RTCStatsMember<std::vector<uint32_t>>, adaptiveref_ltr_info,               \
    "adaptiveref_ltr_info")                                                    \
  X(RTCStatsMember<std::vector<uint32_t>>, adaptiveref_list_info,              \
    "adaptiveref_list_info")                                                   \
  X(RTCStatsMember<std::vector<uint32_t>>, adaptiveref_mark_info,              \
    "adaptiveref_mark_info")                                                   \
  X(RTCStatsMember<uint32_t>, enccallback_before_nums,                         \
    "enccallback_before_nums")                                                 \
  X(RTCStatsMember<uint32_t>, enccallback_after_nums,                          \
    "enccallback_after_nums")                                                  \
  X(RTCStatsMember<uint32_t>, enccallback_nums, "enccallback_nums")            \
  X(RTCStatsMember<uint64_t>, enccallback_enable_nums,                         \
    "enccallback_enable_nums")                                                 \
  X(RTCStatsMember<uint64_t>, cap_frame_nums, "capFrameNums")                  \
  X(RTCStatsMember<uint64_t>, screen_duplicate_framedrop_count,                \
    "screen_duplicate_framedrop_count")                                        \
  X(RTCStatsMember<uint64_t>, enc_input_frame_nums, "encInputFrameNums")       \
  X(RTCStatsMember<int32_t>, enc_cfg_width, "encCfgWidth")                     \
  X(RTCStatsMember<int32_t>, enc_cfg_height, "encCfgHeight")                   \
  X(RTCStatsMember<int32_t>, enc_input_width, "encInputWidth")                 \
  X(RTCStatsMember<int32_t>, enc_input_height, "encInputHeight")               \
  X(RTCStatsMember<int32_t>, encode_queue_size, "encodeQueueSize")             \
  X(RTCStatsMember<uint64_t>, enc_i_frame_nums, "encIFrameNums")               \
  X(RTCStatsMember<uint64_t>, enc_p_frame_nums, "encPFrameNums")               \
  X(RTCStatsMember<uint64_t>, sp_count, "sp_count")                            \
  X(RTCStatsMember<uint32_t>, sp_max_size, "sp_max_size")                      \
  X(RTCStatsMember<uint32_t>, enc_gop_size, "enc_gop_size")                    \
  X(RTCStatsMember<int32_t>, encode_err_count, "encode_err_count")             \
  X(RTCStatsMember<int32_t>, enc_i_frame_qp, "encIFrameQP")                    \
  X(RTCStatsMember<int32_t>, enc_p_frame_qp, "encPFrameQP")                    \
  X(RTCStatsMember<int32_t>, sim1_enc_iframe_qp, "sim1_enc_iframe_qp")         \
  X(RTCStatsMember<int32_t>, sim1_enc_pframe_qp, "sim1_enc_pframe_qp")         \
  X(RTCStatsMember<int32_t>, sim2_enc_iframe_qp, "sim2_enc_iframe_qp")         \
  X(RTCStatsMember<int32_t>, sim2_enc_pframe_qp, "sim2_enc_pframe_qp")         \
  X(RTCStatsMember<int32_t>, sim3_enc_iframe_qp, "sim3_enc_iframe_qp")         \
  X(RTCStatsMember<int32_t>, sim3_enc_pframe_qp, "sim3_enc_pframe_qp")         \
  X(RTCStatsMember<double>, enc_qp_variance, "enc_qp_variance")                \
  X(RTCStatsMember<double>, sim1_enc_qp_variance, "sim1_enc_qp_variance")      \
  X(RTCStatsMember<double>, sim2_enc_qp_variance, "sim2_enc_qp_variance")      \
  X(RTCStatsMember<double>, sim3_enc_qp_variance, "sim3_enc_qp_variance")      \
  X(RTCStatsMember<uint32_t>, iframe_psnr, "iframe_psnr")                      \
  X(RTCStatsMember<uint32_t>, sim1_iframe_psnr, "sim1_iframe_psnr")            \
  X(RTCStatsMember<uint32_t>, sim2_iframe_psnr, "sim2_iframe_psnr")            \
  X(RTCStatsMember<uint32_t>, sim3_iframe_psnr, "sim3_iframe_psnr")            \
  X(RTCStatsMember<uint32_t>, pframe_psnr, "pframe_psnr")                      \
  X(RTCStatsMember<uint32_t>, sim1_pframe_psnr, "sim1_pframe_psnr")            \
  X(RTCStatsMember<uint32_t>, sim2_pframe_psnr, "sim2_pframe_psnr")            \
  X(RTCStatsMember<uint32_t>, sim3_pframe_psnr, "sim3_pframe_psnr")            \
  X(RTCStatsMember<uint32_t>, sim0_packets_sent, "sim0_packets_sent")          \
  X(RTCStatsMember<uint32_t>, sim1_packets_sent, "sim1_packets_sent")          \
  X(RTCStatsMember<uint32_t>, sim2_packets_sent, "sim2_packets_sent")          \
  X(RTCStatsMember<uint32_t>, sim3_packets_sent, "sim3_packets_sent")          \
  X(RTCStatsMember<uint32_t>, sim0_fec_bitrate, "sim0_fec_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim1_fec_bitrate, "sim1_fec_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim2_fec_bitrate, "sim2_fec_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim3_fec_bitrate, "sim3_fec_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim0_rtx_bitrate, "sim0_rtx_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim1_rtx_bitrate, "sim1_rtx_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim2_rtx_bitrate, "sim2_rtx_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim3_rtx_bitrate, "sim3_rtx_bitrate")            \
  X(RTCStatsMember<uint32_t>, sim0_media_bitrate, "sim0_media_bitrate")        \
  X(RTCStatsMember<uint32_t>, sim1_media_bitrate, "sim1_media_bitrate")        \
  X(RTCStatsMember<uint32_t>, sim2_media_bitrate, "sim2_media_bitrate")        \
  X(RTCStatsMember<uint32_t>, sim3_media_bitrate, "sim3_media_bitrate")        \
  X(RTCStatsMember<uint32_t>, sim0_request_height, "sim0_request_height")      \
  X(RTCStatsMember<uint32_t>, sim1_request_height, "sim1_request_height")      \
  X(RTCStatsMember<uint32_t>, sim2_request_height, "sim2_request_height")      \
  X(RTCStatsMember<uint32_t>, sim3_request_height, "sim3_request_height")      \
  X(RTCStatsMember<uint32_t>, sim0_request_width, "sim0_request_width")        \
  X(RTCStatsMember<uint32_t>, sim1_request_width, "sim1_request_width")        \
  X(RTCStatsMember<uint32_t>, sim2_request_width, "sim2_request_width")        \
  X(RTCStatsMember<uint32_t>, sim3_request_width, "sim3_request_width")        \
  X(RTCStatsMember<uint32_t>, sim0_transmitted_key_frames,                     \
    "sim0_transmitted_key_frames")                                             \
  X(RTCStatsMember<uint32_t>, sim1_transmitted_key_frames,                     \
    "sim1_transmitted_key_frames")                                             \
  X(RTCStatsMember<uint32_t>, sim2_transmitted_key_frames,                     \
    "sim2_transmitted_key_frames")                                             \
  X(RTCStatsMember<uint32_t>, sim3_transmitted_key_frames,                     \
    "sim3_transmitted_key_frames")                                             \
  X(RTCStatsMember<uint32_t>, sim0_requested_key_frames,                       \
    "sim0_requested_key_frames")                                               \
  X(RTCStatsMember<uint32_t>, sim1_requested_key_frames,                       \
    "sim1_requested_key_frames")                                               \
  X(RTCStatsMember<uint32_t>, sim2_requested_key_frames,                       \
    "sim2_requested_key_frames")                                               \
  X(RTCStatsMember<uint32_t>, sim3_requested_key_frames,                       \
    "sim3_requested_key_frames")                                               \
  X(RTCStatsMember<uint32_t>, sim0_enc_ms, "sim0_enc_ms")                      \
  X(RTCStatsMember<uint32_t>, sim1_enc_ms, "sim1_enc_ms")                      \
  X(RTCStatsMember<uint32_t>, sim2_enc_ms, "sim2_enc_ms")                      \
  X(RTCStatsMember<uint32_t>, sim3_enc_ms, "sim3_enc_ms")                      \
  X(RTCStatsMember<uint32_t>, iframe_sr_psnr, "iframe_sr_psnr")                \
  X(RTCStatsMember<uint32_t>, pframe_sr_psnr, "pframe_sr_psnr")                \
  X(RTCStatsMember<uint32_t>, iframe_bicubic_psnr, "iframe_bicubic_psnr")      \
  X(RTCStatsMember<uint32_t>, pframe_bicubic_psnr, "pframe_bicubic_psnr")      \
  X(RTCStatsMember<uint64_t>, video_strategy_status_send,                      \
    "video_strategy_status_send")                                              \
  X(RTCStatsMember<std::string>, denoise_model_info, "denoise_model_info")     \
  X(RTCStatsMember<uint32_t>, video_denoise_node_state,                        \
    "video_denoise_node_state")                                                \
  X(RTCStatsMember<uint32_t>, video_denoise_node_speed,                        \
    "video_denoise_node_speed")                                                \
  X(RTCStatsMember<uint32_t>, video_noise_level, "video_noise_level")          \
  X(RTCStatsMember<std::string>, high_dynamic_range_model_info,                \
    "high_dynamic_range_model_info")                                           \
  X(RTCStatsMember<uint32_t>, video_high_dynamic_range_node_state,             \
    "video_high_dynamic_range_node_state")                                     \
  X(RTCStatsMember<uint32_t>, video_high_dynamic_range_node_speed,             \
    "video_high_dynamic_range_node_speed")                                     \
  X(RTCStatsMember<double>, video_high_dynamic_range_node_inluma,              \
    "video_high_dynamic_range_node_inluma")                                    \
  X(RTCStatsMember<double>, video_high_dynamic_range_node_outluma,             \
    "video_high_dynamic_range_node_outluma")                                   \
  X(RTCStatsMember<uint32_t>, vsa_node_state, "vsa_node_state")                \
  X(RTCStatsMember<uint32_t>, vsa_node_speed, "vsa_node_speed")                \
  X(RTCStatsMember<uint32_t>, auto_target_fps, "auto_target_fps")              \
  X(RTCStatsMember<uint32_t>, auto_target_pixel, "auto_target_pixel")          \
  X(RTCStatsMember<uint32_t>, auto_scc, "auto_scc")                            \
  X(RTCStatsMember<int32_t>, encoder_reconfigured_times,                       \
    "encoderReconfiguredTimes")                                                \
  X(RTCStatsMember<int32_t>, roi_status, "roi_status")                         \
  X(RTCStatsMember<int32_t>, bitrate_adapt_fps, "bitrate_adapt_fps")           \
  X(RTCStatsMember<uint32_t>, enc_i_frame_max, "encIFrameMax")                 \
  X(RTCStatsMember<uint32_t>, enc_i_frame_min, "encIFrameMin")                 \
  X(RTCStatsMember<uint32_t>, enc_p_frame_max, "encPFrameMax")                 \
  X(RTCStatsMember<uint32_t>, enc_p_frame_min, "encPFrameMin")                 \
  X(RTCStatsMember<std::string>, codec_implementation_name,                    \
    "codecImplementationName")                                                 \
  X(RTCStatsMember<std::string>, content_type, "content_type")                 \
  X(RTCStatsMember<std::string>, codec_name, "codecName")                      \
  X(RTCStatsMember<uint32_t>, cpu_cores, "cpuCores")                           \
  X(RTCStatsMember<uint32_t>, orignal_input_framerate,                         \
    "orignal_input_framerate")                                                 \
  X(RTCStatsMember<uint32_t>, cap_stall_200, "cap_stall_200")                  \
  X(RTCStatsMember<uint32_t>, cap_stall_300, "cap_stall_300")                  \
  X(RTCStatsMember<uint32_t>, cap_stall_400, "cap_stall_400")                  \
  X(RTCStatsMember<uint32_t>, cap_stall_500, "cap_stall_500")                  \
  X(RTCStatsMember<uint32_t>, cap_stall, "cap_stall")                          \
  X(RTCStatsMember<uint32_t>, cap_width, "capWidth")                           \
  X(RTCStatsMember<uint32_t>, cap_height, "capHeight")                         \
  X(RTCStatsMember<uint32_t>, codec_change_sucess, "codecChangeSucess")        \
  X(RTCStatsMember<uint32_t>, codec_change_invalid_name,                       \
    "codecChangeInvalidName")                                                  \
  X(RTCStatsMember<uint32_t>, codec_change_same_name, "codecChangeSameName")   \
  X(RTCStatsMember<uint64_t>, codec_change_time_consume_ms,                    \
    "codecChangeTimeConsumeMs")                                                \
  X(RTCStatsMember<uint32_t>, encode_max_delay_ms, "encodeMaxDelayMs")         \
  X(RTCStatsMember<std::string>, room_codec, "roomCodec")                      \
  X(RTCStatsMember<std::string>, gear_pos, "gear_pos")                         \
  X(RTCStatsMember<std::string>, video_callbak_event, "video_callbak_event")   \
  X(RTCStatsMember<uint32_t>, pre_enc_delay, "preEncDelay")                    \
  X(RTCStatsMember<uint32_t>, enc_elapse_per_frame, "encElapsePerFrame")       \
  X(RTCStatsMember<uint32_t>, net_send_delay, "netSendDelay")                  \
  X(RTCStatsMember<uint32_t>, pre_enc_stall_500, "pre_enc_stall_500")          \
  X(RTCStatsMember<std::vector<uint32_t>>, pre_enc_stall, "pre_enc_stall")     \
  X(RTCStatsMember<uint32_t>, post_enc_stall_500, "post_enc_stall_500")        \
  X(RTCStatsMember<std::vector<uint32_t>>, post_enc_stall, "post_enc_stall")   \
  X(RTCStatsMember<bool>, play_started, "play_started")                        \
  X(RTCStatsMember<uint32_t>, playout_sample_rate, "playoutSampleRate")        \
  X(RTCStatsMember<uint32_t>, playout_channels, "playoutChannels")             \
  X(RTCStatsMember<int32_t>, play_out_gain, "play_out_gain")                   \
  X(RTCStatsMember<int32_t>, post_filter_input_level,                          \
    "post_filter_input_level")                                                 \
  X(RTCStatsMember<double>, post_filter_rtf, "post_filter_rtf")                \
  X(RTCStatsMember<bool>, post_enable_eq, "post_enable_eq")                    \
  X(RTCStatsMember<bool>, post_enable_drc, "post_enable_drc")                  \
  X(RTCStatsMember<uint32_t>, post_sample_rate, "post_sample_rate")            \
  X(RTCStatsMember<uint32_t>, post_channel_num, "post_channel_num")            \
  X(RTCStatsMember<int32_t>, post_filter_output_level,                         \
    "post_filter_output_level")                                                \
  X(RTCStatsMember<double>, premix_filter_rtf, "premix_filter_rtf")            \
  X(RTCStatsMember<double>, premix_filter_input_level,                         \
    "premix_filter_input_level")                                               \
  X(RTCStatsMember<double>, premix_filter_output_level,                        \
    "premix_filter_output_level")                                              \
  X(RTCStatsMember<int32_t>, headset_monitor_gain, "headset_monitor_gain")     \
  X(RTCStatsMember<uint32_t>, decoding_muted_output, "decodingMutedOutput")    \
  X(RTCStatsMember<double>, total_samples_duration_2, "totalSamplesDuration")  \
  X(RTCStatsMember<uint32_t>, dec_sample_rate, "decSampleRate")                \
  X(RTCStatsMember<uint32_t>, dec_channels, "decChannels")                     \
  X(RTCStatsMember<uint32_t>, dec_frame_length, "decFrameLength")              \
  X(RTCStatsMember<uint32_t>, dec_duration, "decDuration")                     \
  X(RTCStatsMember<uint32_t>, dec_output_sample, "decOutputSample")            \
  X(RTCStatsMember<uint32_t>, dec_dtx_cnt, "decDtxCnt")                        \
  X(RTCStatsMember<uint32_t>, post_delay, "post_delay")                        \
  X(RTCStatsMember<int32_t>, jb_target_level, "jbTargetLevel")                 \
  X(RTCStatsMember<uint32_t>, delay_estimate_ms, "delayEstimateMs")            \
  X(RTCStatsMember<double>, second_dec_rate, "secondDecRate")                  \
  X(RTCStatsMember<double>, second_discard_rate, "secondDiscardRate")          \
  X(RTCStatsMember<double>, accelerate_rate, "accelerateRate")                 \
  X(RTCStatsMember<double>, preemptive_expand_rate, "preemptiveExpandRate")    \
  X(RTCStatsMember<uint32_t>, decoding_silence_generator,                      \
    "decodingSilenceGenerator")                                                \
  X(RTCStatsMember<uint32_t>, decoding_neteq_count, "decodingNeteqCount")      \
  X(RTCStatsMember<uint32_t>, decoding_normal_count, "decodingNormalCount")    \
  X(RTCStatsMember<uint32_t>, decoding_plc_count, "decodingPlcCount")          \
  X(RTCStatsMember<uint32_t>, decoding_inbandfec_count,                        \
    "decodingInbandfecCount")                                                  \
  X(RTCStatsMember<uint32_t>, tarsi_dec1_stream_cnt, "tarsiDec1StreamCnt")     \
  X(RTCStatsMember<uint32_t>, tarsi_dec2_stream_cnt, "tarsiDec2StreamCnt")     \
  X(RTCStatsMember<double>, expand_rate, "expandRate")                         \
  X(RTCStatsMember<double>, speech_expand_rate, "speechExpandRate")            \
  X(RTCStatsMember<uint32_t>, decoding_cng, "decodingCng")                     \
  X(RTCStatsMember<uint32_t>, decoding_plc_cng, "decodingPlcCng")              \
  X(RTCStatsMember<double>, recv_audio_level, "recvAudioLevel")                \
  X(RTCStatsMember<double>, recv_audio_energy, "recvAudioEnergy")              \
  X(RTCStatsMember<double>, recv_audio_duration, "recvAudioDuration")          \
  X(RTCStatsMember<double>, avg_jitter_buffer_delay_ms,                        \
    "avgJitterBufferDelayMs")                                                  \
  X(RTCStatsMember<double>, fec_decoded_rate, "fecDecodedRate")                \
  X(RTCStatsMember<double>, fec_discarded_rate, "fecDiscardedRate")            \
  X(RTCStatsMember<double>, rtx_decoded_rate, "rtxDecodedRate")                \
  X(RTCStatsMember<double>, rtx_discarded_rate, "rtxDiscardedRate")            \
  X(RTCStatsMember<double>, decoder_rtf, "decoder_rtf")                        \
  X(RTCStatsMember<double>, playout_frame_rate, "playout_frame_rate")          \
  X(RTCStatsMember<uint32_t>, audio_jb_min_delay, "audioJbMinDelay")           \
  X(RTCStatsMember<int32_t>, playback_volume, "playback_volume")               \
  X(RTCStatsMember<uint32_t>, jb_base_delay, "jb_base_delay")                  \
  X(RTCStatsMember<uint32_t>, jb_max_peak_delay, "jb_max_peak_delay")          \
  X(RTCStatsMember<uint32_t>, jb_disorder_delay, "jb_disorder_delay")          \
  X(RTCStatsMember<double>, jb_pkt_lost_ratio, "jb_pkt_lost_ratio")            \
  X(RTCStatsMember<double>, jb_pkt_late_ratio, "jb_pkt_late_ratio")            \
  X(RTCStatsMember<uint64_t>, jb_overflows, "jb_overflows")                    \
  X(RTCStatsMember<uint32_t>, jb_starvation_cnt, "jb_starvation_cnt")          \
  X(RTCStatsMember<uint64_t>, conceal_ms, "conceal_ms")                        \
  X(RTCStatsMember<uint64_t>, accelerate_ms, "accelerate_ms")                  \
  X(RTCStatsMember<uint64_t>, preemptive_ms, "preemptive_ms")                  \
  X(RTCStatsMember<bool>, local_long_term_mute, "local_long_term_mute")        \
  X(RTCStatsMember<int32_t>, aux_level, "aux_level")                           \
  X(RTCStatsMember<double>, aux_duration, "aux_duration")                      \
  X(RTCStatsMember<int32_t>, boot_enc_state, "boot_enc_state")                 \
  X(RTCStatsMember<uint32_t>, iframes_jb_input, "iframesJbInput")              \
  X(RTCStatsMember<uint32_t>, pframes_jb_input, "pframesJbInput")              \
  X(RTCStatsMember<uint32_t>, frame_seen, "frameSeen")                         \
  X(RTCStatsMember<uint32_t>, iframes_jitterbuffer_out,                        \
    "iframesJitterbufferOut")                                                  \
  X(RTCStatsMember<uint32_t>, pframes_jitterbuffer_out,                        \
    "pframesJitterbufferOut")                                                  \
  X(RTCStatsMember<uint32_t>, received_sp_count, "received_sp_count")          \
  X(RTCStatsMember<uint32_t>, video_jb_min_delay, "videoJbMinDelay")           \
  X(RTCStatsMember<uint32_t>, dec_input_p_frames, "decInputPFrames")           \
  X(RTCStatsMember<uint32_t>, dec_input_i_frames, "decInputIFrames")           \
  X(RTCStatsMember<uint32_t>, dec_frames_failed_count, "decFramesFailedCount") \
  X(RTCStatsMember<uint64_t>, dec_frames_detailed_failed_count,                \
    "decFramesDetailedFailedCount")                                            \
  X(RTCStatsMember<uint32_t>, dec_delay_ms, "decDelayMs")                      \
  X(RTCStatsMember<uint32_t>, pre_dec_stall_500, "pre_dec_stall_500")          \
  X(RTCStatsMember<uint32_t>, pre_dec_stall, "pre_dec_stall")                  \
  X(RTCStatsMember<uint32_t>, post_dec_stall_500, "post_dec_stall_500")        \
  X(RTCStatsMember<uint32_t>, post_dec_stall, "post_dec_stall")                \
  X(RTCStatsMember<uint32_t>, playout_delay_ms, "playoutDelayMs")              \
  X(RTCStatsMember<int32_t>, rtp_payload_type, "rtpPayloadType")               \
  X(RTCStatsMember<int32_t>, media_payload_type, "mediaPayloadType")           \
  X(RTCStatsMember<std::string>, room_target_codec, "roomTargetCodec")         \
  X(RTCStatsMember<std::string>, channel_target_codec, "channelTargetCodec")   \
  X(RTCStatsMember<uint32_t>, render_stall_200, "render_stall_200")            \
  X(RTCStatsMember<uint32_t>, render_stall_300, "render_stall_300")            \
  X(RTCStatsMember<uint32_t>, render_stall_400, "render_stall_400")            \
  X(RTCStatsMember<uint32_t>, render_stall_500, "render_stall_500")            \
  X(RTCStatsMember<uint32_t>, render_stall, "render_stall")                    \
  X(RTCStatsMember<uint32_t>, jitter_buffer_discard_packets,                   \
    "jitterBufferDiscardPackets")                                              \
  X(RTCStatsMember<uint32_t>, video_decoder_cache_frame_count,                 \
    "video_decoder_cache_frame_count")                                         \
  X(RTCStatsMember<int32_t>, decode_usage, "decode_usage")                     \
  X(RTCStatsMember<int32_t>, post_decode_elapse, "post_decode_elapse")         \
  X(RTCStatsMember<std::vector<uint32_t>>, video_dec_pixelformat,              \
    "video_dec_pixelformat")                                                   \
  X(RTCStatsMember<std::vector<uint32_t>>, video_dec_memorytype,               \
    "video_dec_memorytype")                                                    \
  X(RTCStatsMember<uint32_t>, video_dec_bitrate, "video_dec_bitrate")          \
  X(RTCStatsMember<std::string>, decoder_name, "decoder_name")                 \
  X(RTCStatsMember<uint32_t>, decode_elapse, "decode_elapse")                  \
  X(RTCStatsMember<std::string>, model_info, "model_info")                     \
  X(RTCStatsMember<uint32_t>, video_super_resolution_node_state,               \
    "video_super_resolution_node_state")                                       \
  X(RTCStatsMember<uint32_t>, video_super_resolution_node_speed,               \
    "video_super_resolution_node_speed")                                       \
  X(RTCStatsMember<uint64_t>, video_strategy_status_recv,                      \
    "video_strategy_status_recv")                                              \
  X(RTCStatsMember<int32_t>, video_mos_metric, "video_mos_metric")             \
  X(RTCStatsMember<uint32_t>, video_mos_node_state, "video_mos_node_state")    \
  X(RTCStatsMember<int32_t>, video_mos_speed, "video_mos_speed")               \
  X(RTCStatsMember<uint32_t>, video_abnormal_code, "video_abnormal_code")      \
  X(RTCStatsMember<int32_t>, sync_relative_delay_ms, "sync_relative_delay_ms") \
  X(RTCStatsMember<int32_t>, sync_audio_delay_ms, "sync_audio_delay_ms")       \
  X(RTCStatsMember<int32_t>, sync_video_delay_ms, "sync_video_delay_ms")       \
  X(RTCStatsMember<uint32_t>, sync_min_audio_delay_ms,                         \
    "sync_min_audio_delay_ms")                                                 \
  X(RTCStatsMember<uint32_t>, sync_min_video_delay_ms,                         \
    "sync_min_video_delay_ms")                                                 \
  X(RTCStatsMember<std::vector<int64_t>>, sync_ntp_offset_ms,                  \
    "sync_ntp_offset_ms")                                                      \
  X(RTCStatsMember<uint32_t>, jb_target_delay, "jb_target_delay")              \
  X(RTCStatsMember<uint32_t>, stuck_times, "stuck_times")                      \
  X(RTCStatsMember<uint32_t>, stuck_length, "stuck_length")                    \
  X(RTCStatsMember<uint32_t>, active_length, "active_length")                  \
  X(RTCStatsMember<uint32_t>, net_recv_delay, "netRecvDelay")                  \
  X(RTCStatsMember<uint32_t>, video_take_delay, "videoTakeDelay")              \
  X(RTCStatsMember<uint32_t>, dec_elapse_per_frame, "decElapsePerFrame")       \
  X(RTCStatsMember<std::vector<uint32_t>>, send_ltr_info, "send_ltr_info")     \
  X(RTCStatsMember<std::vector<uint32_t>>, send_ltr_info_ext,                  \
    "send_ltr_info_ext")                                                       \
  X(RTCStatsMember<std::string>, simulcast_streams, "simulcastStreams")        \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_enc_target_framerate,           \
    "sim_enc_target_framerate")                                                \
  X(RTCStatsMember<std::string>, simulcast_resolution, "simulcast_resolution") \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_enc_height, "sim_enc_height")   \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_enc_width, "sim_enc_width")     \
  X(RTCStatsMember<std::vector<int32_t>>, sim_cfg_encode_bps,                  \
    "sim_cfg_encode_bps")                                                      \
  X(RTCStatsMember<std::vector<int32_t>>, sim_cfg_analysis_enc_bps,            \
    "sim_cfg_analysis_enc_bps")                                                \
  X(RTCStatsMember<std::vector<int32_t>>, sim_enc_target_bps,                  \
    "sim_enc_target_bps")                                                      \
  X(RTCStatsMember<std::vector<int32_t>>, sim_enc_bps, "sim_enc_bps")          \
  X(RTCStatsMember<std::vector<int32_t>>, sim_enc_framerate,                   \
    "sim_enc_framerate")                                                       \
  X(RTCStatsMember<std::vector<int32_t>>, sim_hash_framerate,                  \
    "sim_hash_framerate")                                                      \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_iframe_psnr, "sim_iframe_psnr") \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_pframe_psnr, "sim_pframe_psnr") \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_enc_iframe_qp,                  \
    "sim_enc_iframe_qp")                                                       \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_enc_pframe_qp,                  \
    "sim_enc_pframe_qp")                                                       \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_packets_sent,                   \
    "sim_packets_sent")                                                        \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_fec_bitrate, "sim_fec_bitrate") \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_rtx_bitrate, "sim_rtx_bitrate") \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_media_bitrate,                  \
    "sim_media_bitrate")                                                       \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_request_height,                 \
    "sim_request_height")                                                      \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_request_width,                  \
    "sim_request_width")                                                       \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_transmitted_key_frames,         \
    "sim_transmitted_key_frames")                                              \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_requested_key_frames,           \
    "sim_requested_key_frames")                                                \
  X(RTCStatsMember<std::vector<uint32_t>>, sim_enc_ms, "sim_enc_ms")           \
  X(RTCStatsMember<std::vector<double>>, sim_enc_qp_variance,                  \
    "sim_enc_qp_variance")                                                     \
  X(RTCStatsMember<std::vector<int32_t>>, sim_rcquality_mode,                  \
    "sim_rcquality_mode")                                                      \
  X(RTCStatsMember<std::vector<uint32_t>>, e2e_feedback_subscribers,           \
    "e2e_feedback_subscribers")                                                \
  X(RTCStatsMember<std::vector<uint32_t>>, e2e_feedback_framerate,             \
    "e2e_feedback_framerate")                                                  \
  X(RTCStatsMember<std::vector<uint32_t>>, e2e_feedback_bitrate,               \
    "e2e_feedback_bitrate")                                                    \
  X(RTCStatsMember<uint32_t>, active_sim_streams, "active_sim_streams")        \
  X(RTCStatsMember<uint32_t>, on_demand_streams, "on_demand_streams")          \
  X(RTCStatsMember<uint32_t>, perf_active_streams, "perf_active_streams")      \
  X(RTCStatsMember<uint32_t>, sim0_ssrc, "sim0Ssrc")                           \
  X(RTCStatsMember<int32_t>, sim0_width, "sim0Width")                          \
  X(RTCStatsMember<int32_t>, sim0_height, "sim0Height")                        \
  X(RTCStatsMember<int32_t>, sim0_max_bitratebps, "sim0MaxBitratebps")         \
  X(RTCStatsMember<int32_t>, sim0_max_framerate, "sim0MaxFramerate")           \
  X(RTCStatsMember<int32_t>, sim0_enc_target_bitratebps,                       \
    "sim0EncTargetBitratebps")                                                 \
  X(RTCStatsMember<int32_t>, sim0_enc_bitratebps, "sim0EncBitratebps")         \
  X(RTCStatsMember<int32_t>, sim0_cfg_encodebps, "sim0CfgEncodebps")           \
  X(RTCStatsMember<int32_t>, sim0_analysis_encbps, "sim0AnalysisEncbps")       \
  X(RTCStatsMember<int32_t>, sim0_enc_framerate, "sim0EncFramerate")           \
  X(RTCStatsMember<int32_t>, sim0_hash_framerate, "sim0HashFramerate")         \
  X(RTCStatsMember<uint32_t>, sim1_ssrc, "sim1Ssrc")                           \
  X(RTCStatsMember<int32_t>, sim1_width, "sim1Width")                          \
  X(RTCStatsMember<int32_t>, sim1_height, "sim1Height")                        \
  X(RTCStatsMember<int32_t>, sim1_max_bitratebps, "sim1MaxBitratebps")         \
  X(RTCStatsMember<int32_t>, sim1_max_framerate, "sim1MaxFramerate")           \
  X(RTCStatsMember<int32_t>, sim1_enc_target_bitratebps,                       \
    "sim1EncTargetBitratebps")                                                 \
  X(RTCStatsMember<int32_t>, sim1_enc_bitratebps, "sim1EncBitratebps")         \
  X(RTCStatsMember<int32_t>, sim1_cfg_encodebps, "sim1CfgEncodebps")           \
  X(RTCStatsMember<int32_t>, sim1_analysis_encbps, "sim1AnalysisEncbps")       \
  X(RTCStatsMember<int32_t>, sim1_enc_framerate, "sim1EncFramerate")           \
  X(RTCStatsMember<int32_t>, sim1_hash_framerate, "sim1HashFramerate")         \
  X(RTCStatsMember<uint32_t>, sim2_ssrc, "sim2Ssrc")                           \
  X(RTCStatsMember<int32_t>, sim2_width, "sim2Width")                          \
  X(RTCStatsMember<int32_t>, sim2_height, "sim2Height")                        \
  X(RTCStatsMember<int32_t>, sim2_max_bitratebps, "sim2MaxBitratebps")         \
  X(RTCStatsMember<int32_t>, sim2_max_framerate, "sim2MaxFramerate")           \
  X(RTCStatsMember<int32_t>, sim2_enc_target_bitratebps,                       \
    "sim2EncTargetBitratebps")                                                 \
  X(RTCStatsMember<int32_t>, sim2_enc_bitratebps, "sim2EncBitratebps")         \
  X(RTCStatsMember<int32_t>, sim2_cfg_encodebps, "sim2CfgEncodebps")           \
  X(RTCStatsMember<int32_t>, sim2_analysis_encbps, "sim2AnalysisEncbps")       \
  X(RTCStatsMember<int32_t>, sim2_enc_framerate, "sim2EncFramerate")           \
  X(RTCStatsMember<int32_t>, sim2_hash_framerate, "sim2HashFramerate")         \
  X(RTCStatsMember<uint32_t>, sim3_ssrc, "sim3Ssrc")                           \
  X(RTCStatsMember<int32_t>, sim3_width, "sim3Width")                          \
  X(RTCStatsMember<int32_t>, sim3_height, "sim3Height")                        \
  X(RTCStatsMember<int32_t>, sim3_max_bitratebps, "sim3MaxBitratebps")         \
  X(RTCStatsMember<int32_t>, sim3_max_framerate, "sim3MaxFramerate")           \
  X(RTCStatsMember<int32_t>, sim3_enc_target_bitratebps,                       \
    "sim3EncTargetBitratebps")                                                 \
  X(RTCStatsMember<int32_t>, sim3_enc_bitratebps, "sim3EncBitratebps")         \
  X(RTCStatsMember<int32_t>, sim3_cfg_encodebps, "sim3CfgEncodebps")           \
  X(RTCStatsMember<int32_t>, sim3_analysis_encbps, "sim3AnalysisEncbps")       \
  X(RTCStatsMember<int32_t>, sim3_enc_framerate, "sim3EncFramerate")           \
  X(RTCStatsMember<int32_t>, sim3_hash_framerate, "sim3HashFramerate")         \
  X(RTCStatsMember<int32_t>, temporal_layer_nums, "temporal_layer_nums")       \
  X(RTCStatsMember<std::string>, external_cfg_params, "externalCfgParams")     \
  X(RTCStatsMember<double>, encode_score, "encode_score")                      \
  X(RTCStatsMember<double>, overall_score, "overall_score")

#define VEXO_PEER_CONNECTION_STATS_MEMBERS(X)                             \
  X(RTCStatsMember<uint32_t>, data_channels_opened, "dataChannelsOpened") \
  X(RTCStatsMember<uint32_t>, data_channels_closed, "dataChannelsClosed")

#define VEXO_RTP_STREAM_STATS_MEMBERS(X)                                 \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                              \
  X(RTCStatsMember<std::string>, associate_stats_id, "associateStatsId") \
  X(RTCStatsMember<bool>, is_remote, "isRemote")                         \
  X(RTCStatsMember<std::string>, media_type, "mediaType")                \
  X(RTCStatsMember<std::string>, kind, "kind")                           \
  X(RTCStatsMember<std::string>, track_id, "trackId")                    \
  X(RTCStatsMember<std::string>, transport_id, "transportId")            \
  X(RTCStatsMember<std::string>, codec_id, "codecId")                    \
  X(RTCStatsMember<uint32_t>, fir_count, "firCount")                     \
  X(RTCStatsMember<uint32_t>, pli_count, "pliCount")                     \
  X(RTCStatsMember<uint32_t>, nack_count, "nackCount")                   \
  X(RTCStatsMember<uint32_t>, sli_count, "sliCount")                     \
  X(RTCStatsMember<uint64_t>, qp_sum, "qpSum")

#define VEXO_TRANSPORT_STATS_MEMBERS(X)                                        \
  X(RTCStatsMember<uint64_t>, bytes_sent, "bytesSent")                         \
  X(RTCStatsMember<uint64_t>, bytes_received, "bytesReceived")                 \
  X(RTCStatsMember<std::string>, rtcp_transport_stats_id,                      \
    "rtcpTransportStatsId")                                                    \
  X(RTCStatsMember<std::string>, dtls_state, "dtlsState")                      \
  X(RTCStatsMember<std::string>, selected_candidate_pair_id,                   \
    "selectedCandidatePairId")                                                 \
  X(RTCStatsMember<std::string>, local_certificate_id, "localCertificateId")   \
  X(RTCStatsMember<std::string>, remote_certificate_id, "remoteCertificateId") \
  X(RTCStatsMember<uint32_t>, dtls_client_hellos, "dtlsClientHellos")          \
  X(RTCStatsMember<uint32_t>, dtls_server_hellos, "dtlsServerHellos")          \
  X(RTCStatsMember<uint32_t>, dtls_client_key_exchanges,                       \
    "dtlsClientKeyExchanges")                                                  \
  X(RTCStatsMember<uint32_t>, dtls_server_key_exchanges,                       \
    "dtlsServerKeyExchanges")                                                  \
  X(RTCStatsMember<uint32_t>, session_tickets, "session_tickets")              \
  X(RTCStatsMember<std::string>, transport_type, "transport_type")             \
  X(RTCStatsMember<uint32_t>, tx_cellular_kbitrate, "tx_cellular_kbitrate")    \
  X(RTCStatsMember<uint32_t>, rx_cellular_kbitrate, "rx_cellular_kbitrate")

#define VEXO_INBOUND_RTP_STREAM_STATS_MEMBERS(X)                              \
  X(RTCStatsMember<uint32_t>, total_bandwidth, "totalBandwidth")              \
  X(RTCStatsMember<uint32_t>, gcc_recv_bitrate, "gcc_recv_bitrate")           \
  X(RTCStatsMember<double>, bandwidth, "bandwidth")                           \
  X(RTCStatsMember<uint32_t>, packets_received, "packetsReceived")            \
  X(RTCStatsMember<uint64_t>, bytes_received, "bytesReceived")                \
  X(RTCStatsMember<int32_t>, packets_lost, "packetsLost")                     \
  X(RTCStatsMember<double>, jitter, "jitter")                                 \
  X(RTCStatsMember<double>, fraction_lost, "fractionLost")                    \
  X(RTCStatsMember<double>, fraction_net_loss_ratio,                          \
    "fraction_net_loss_ratio")                                                \
  X(RTCStatsMember<double>, round_trip_time, "roundTripTime")                 \
  X(RTCStatsMember<uint32_t>, rttms, "rttms")                                 \
  X(RTCStatsMember<uint32_t>, total_rtt_ms, "totalRttMS")                     \
  X(RTCStatsMember<double>, downlink_lostrate, "downlink_lostrate")           \
  X(RTCStatsMember<uint32_t>, packets_discarded, "packetsDiscarded")          \
  X(RTCStatsMember<uint32_t>, packets_repaired, "packetsRepaired")            \
  X(RTCStatsMember<uint32_t>, burst_packets_lost, "burstPacketsLost")         \
  X(RTCStatsMember<uint32_t>, burst_packets_discarded,                        \
    "burstPacketsDiscarded")                                                  \
  X(RTCStatsMember<uint32_t>, burst_loss_count, "burstLossCount")             \
  X(RTCStatsMember<uint32_t>, burst_discard_count, "burstDiscardCount")       \
  X(RTCStatsMember<double>, burst_loss_rate, "burstLossRate")                 \
  X(RTCStatsMember<double>, burst_discard_rate, "burstDiscardRate")           \
  X(RTCStatsMember<double>, gap_loss_rate, "gapLossRate")                     \
  X(RTCStatsMember<double>, gap_discard_rate, "gapDiscardRate")               \
  X(RTCStatsMember<uint32_t>, frames_decoded, "framesDecoded")                \
  X(RTCStatsMember<uint32_t>, framerate_rcvd, "framerateRcvd")                \
  X(RTCStatsMember<uint32_t>, framerate_decoded, "framerateDecoded")          \
  X(RTCStatsMember<uint32_t>, framerate_output, "framerateOutput")            \
  X(RTCStatsMember<uint32_t>, dec_bitrate_bps, "dec_bitrate_bps")             \
  X(RTCStatsMember<uint32_t>, decode_ms, "decodeMS")                          \
  X(RTCStatsMember<uint32_t>, max_decode_ms, "maxDecodeMS")                   \
  X(RTCStatsMember<uint32_t>, render_delay_ms, "renderDelayMS")               \
  X(RTCStatsMember<uint32_t>, net_recv_stall_500, "net_recv_stall_500")       \
  X(RTCStatsMember<uint32_t>, net_recv_stall, "net_recv_stall")               \
  X(RTCStatsMember<uint32_t>, jitter_buffer_ms, "jitterBufferMS")             \
  X(RTCStatsMember<uint32_t>, current_delay_ms, "currentDelayMS")             \
  X(RTCStatsMember<uint32_t>, e2e_delay_ms, "e2eDelayMS")                     \
  X(RTCStatsMember<uint32_t>, cap_to_enc_elapse, "cap_to_enc_elapse")         \
  X(RTCStatsMember<uint32_t>, post_proc_elapse, "post_proc_elapse")           \
  X(RTCStatsMember<uint32_t>, audio_stall_time, "audioStallTime")             \
  X(RTCStatsMember<uint32_t>, audio_stall_count, "audioStallCount")           \
  X(RTCStatsMember<std::vector<int64_t>>, stall_start_time,                   \
    "stall_start_time")                                                       \
  X(RTCStatsMember<std::vector<uint32_t>>, stall_segment_duration,            \
    "stall_segment_duration")                                                 \
  X(RTCStatsMember<uint32_t>, interval_frames_seen, "intervalFramesSeen")     \
  X(RTCStatsMember<uint32_t>, interval_frames_rendered,                       \
    "intervalFramesRendered")                                                 \
  X(RTCStatsMember<uint32_t>, recovered_fec_packets, "recovered_fec_packets") \
  X(RTCStatsMember<uint32_t>, interval_packets_insert,                        \
    "intervalPacketsInsert")                                                  \
  X(RTCStatsMember<uint32_t>, remb_bandwidth_bps, "rembBandwidthBps")         \
  X(RTCStatsMember<uint32_t>, recv_bitrate, "recv_bitrate")                   \
  X(RTCStatsMember<int32_t>, recv_retransmit_bitratebps,                      \
    "recvRetransmitBitratebps")                                               \
  X(RTCStatsMember<int32_t>, recv_fec_bitratebps, "recvFecBitratebps")        \
  X(RTCStatsMember<int32_t>, recv_media_bitratebps, "recvMediaBitratebps")    \
  X(RTCStatsMember<uint32_t>, packets_media_received, "packetsMediaReceived") \
  X(RTCStatsMember<uint32_t>, packets_fec_received, "packetsFecReceived")     \
  X(RTCStatsMember<uint32_t>, packets_retransmit_received,                    \
    "packetsRetransmitReceived")                                              \
  X(RTCStatsMember<uint32_t>, packets_disorder_received,                      \
    "packetsDisorderReceived")                                                \
  X(RTCStatsMember<int32_t>, frame_list_nums, "frameListNums")                \
  X(RTCStatsMember<int32_t>, packet_buffer_nums, "packetBufferNums")          \
  X(RTCStatsMember<int32_t>, nack_list_size, "nackListSize")                  \
  X(RTCStatsMember<int32_t>, nack_list_max, "nackListMax")                    \
  X(RTCStatsMember<uint32_t>, framerate_decoder_input,                        \
    "framerateDecoderInput")                                                  \
  X(RTCStatsMember<int32_t>, long_time_lost_rate, "longTimeLostRate")         \
  X(RTCStatsMember<double>, disorder_rate, "disorderRate")                    \
  X(RTCStatsMember<uint32_t>, disorder_seqno_max, "disorderSeqnoMax")         \
  X(RTCStatsMember<uint32_t>, consecutive_lost_max, "consecutiveLostMax")     \
  X(RTCStatsMember<uint32_t>, consecutive_lost_times, "consecutiveLostTimes") \
  X(RTCStatsMember<double>, fec_usage_rate, "fecUsageRate")                   \
  X(RTCStatsMember<uint32_t>, total_recv_bytes, "totalRecvBytes")             \
  X(RTCStatsMember<uint32_t>, downlink_media_br, "downlinkMediaBr")           \
  X(RTCStatsMember<uint32_t>, downlink_loss_rate, "downlinkLossRate")         \
  X(RTCStatsMember<uint32_t>, downlink_rtt, "downlinkRtt")                    \
  X(RTCStatsMember<uint32_t>, downlink_jitter, "downlinkJitter")              \
  X(RTCStatsMember<uint32_t>, downlink_capacity, "downlinkCapacity")          \
  X(RTCStatsMember<uint32_t>, downlink_loss_bwe, "downlinkLossBwe")           \
  X(RTCStatsMember<uint32_t>, downlink_tcc_bwe, "downlinkTccBwe")             \
  X(RTCStatsMember<uint32_t>, downlink_send_side_bwe, "downlinkSendSideBwe")  \
  X(RTCStatsMember<int32_t>, playout_delay_min, "playout_delay_min")          \
  X(RTCStatsMember<int32_t>, playout_delay_max, "playout_delay_max")          \
  X(RTCStatsMember<uint32_t>, retrans_cost_delay_infor,                       \
    "retrans_cost_delay_infor")                                               \
  X(RTCStatsMember<uint32_t>, retrans_recovered_packets_infor,                \
    "retrans_recovered_packets_infor")                                        \
  X(RTCStatsMember<uint32_t>, retrans_request_times_infor,                    \
    "retrans_request_times_infor")                                            \
  X(RTCStatsMember<uint32_t>, retrans_fec_lossrate_infor,                     \
    "retrans_fec_lossrate_infor")                                             \
  X(RTCStatsMember<uint32_t>, fec_group_packets_infor,                        \
    "fec_group_packets_infor")                                                \
  X(RTCStatsMember<uint32_t>, fec_cost_delay_infor, "fec_cost_delay_infor")   \
  X(RTCStatsMember<uint32_t>, fec_fail_group_packets_infor,                   \
    "fec_fail_group_packets_infor")                                           \
  X(RTCStatsMember<uint32_t>, fec_fail_group_nums, "fec_fail_group_nums")     \
  X(RTCStatsMember<uint32_t>, fec_recovered_reasons_infor,                    \
    "fec_recovered_reasons_infor")                                            \
  X(RTCStatsMember<uint32_t>, mlos, "mlos")                                   \
  X(RTCStatsMember<uint32_t>, retrans_fec_mix_recovered_frames,               \
    "retrans_fec_mix_recovered_frames")                                       \
  X(RTCStatsMember<uint32_t>, damaged_frames_recovered_infor,                 \
    "damaged_frames_recovered_infor")                                         \
  X(RTCStatsMember<uint32_t>, fec_group_recovered_infor,                      \
    "fec_group_recovered_infor")                                              \
  X(RTCStatsMember<uint32_t>, retrans_failed_infor, "retrans_failed_infor")   \
  X(RTCStatsMember<uint32_t>, encryption_time_spend, "encryption_time_spend") \
  X(RTCStatsMember<bool>, packet_trigger, "packet_trigger")                   \
  X(RTCStatsMember<int32_t>, remote_rx_quality, "remote_rx_quality")          \
  X(RTCStatsMember<int32_t>, remote_tx_quality, "remote_tx_quality")          \
  X(RTCStatsMember<int32_t>, remote_tx_qoe_quality, "remote_tx_qoe_quality")  \
  X(RTCStatsMember<int32_t>, local_rx_quality, "local_rx_quality")            \
  X(RTCStatsMember<int32_t>, recv_qoe_level, "recv_qoe_level")                \
  X(RTCStatsMember<int32_t>, network_quality, "network_quality")              \
  X(RTCStatsMember<int32_t>, local_rx_bwe_kbps, "local_rx_bwe_kbps")          \
  X(RTCStatsMember<int32_t>, local_rx_bwe_status, "local_rx_bwe_status")      \
  X(RTCStatsMember<int32_t>, qos_qdelay_jitter, "qos_qdelay_jitter")          \
  X(RTCStatsMember<bool>, remote_video_decreased, "remote_video_decreased")   \
  X(RTCStatsMember<bool>, local_downlink_decreased,                           \
    "local_downlink_decreased")                                               \
  X(RTCStatsMember<uint32_t>, frames_dropped_by_framebuffer,                  \
    "frames_dropped_by_framebuffer")                                          \
  X(RTCStatsMember<uint32_t>, nextframe_invoke_interval,                      \
    "nextframe_invoke_interval")                                              \
  X(RTCStatsMember<uint32_t>, recv_rtp_interval, "recv_rtp_interval")         \
  X(RTCStatsMember<uint32_t>, frame_buffer_in_interval,                       \
    "frame_buffer_in_interval")                                               \
  X(RTCStatsMember<uint64_t>, stuck_times, "stuck_times")                     \
  X(RTCStatsMember<uint64_t>, active_length, "active_length")                 \
  X(RTCStatsMember<uint64_t>, stuck_length, "stuck_length")                   \
  X(RTCStatsMember<uint32_t>, fec_recovered, "fec_recovered")                 \
  X(RTCStatsMember<uint32_t>, nack_recovered, "nack_recovered")               \
  X(RTCStatsMember<uint32_t>, playback_count, "playback_count")               \
  X(RTCStatsMember<uint64_t>, dtx_ms, "dtx_ms")                               \
  X(RTCStatsMember<uint32_t>, residual_loss_pr, "residual_loss_pr")           \
  X(RTCStatsMember<uint32_t>, srtp_unprotect_errors, "srtp_unprotect_errors") \
  X(RTCStatsMember<uint32_t>, srtcp_unprotect_errors,                         \
    "srtcp_unprotect_errors")                                                 \
  X(RTCStatsMember<uint32_t>, rtcp_recv_bitrate, "rtcp_recv_bitrate")         \
  X(RTCStatsMember<uint32_t>, jb_kf_theta0_inv, "jb_kf_theta0_inv")           \
  X(RTCStatsMember<int32_t>, jb_kf_theta1, "jb_kf_theta1")                    \
  X(RTCStatsMember<uint32_t>, jb_kf_est_noise, "jb_kf_est_noise")             \
  X(RTCStatsMember<uint32_t>, jb_kf_max_fs, "jb_kf_max_fs")                   \
  X(RTCStatsMember<uint32_t>, jb_kf_avg_fs, "jb_kf_avg_fs")                   \
  X(RTCStatsMember<uint32_t>, recvside_total_delay, "recvside_total_delay")   \
  X(RTCStatsMember<uint32_t>, video_stall_threshold, "video_stall_threshold") \
  X(RTCStatsMember<uint32_t>, frame_buffer_out_interval,                      \
    "frame_buffer_out_interval")                                              \
  X(RTCStatsMember<std::vector<uint32_t>>, rev_ltr_info, "rev_ltr_info")      \
  X(RTCStatsMember<std::vector<uint32_t>>, rev_rtp_info, "rev_rtp_info")      \
  X(RTCStatsMember<uint32_t>, frame_complete_delay, "frame_complete_delay")   \
  X(RTCStatsMember<uint32_t>, frame_relative_delay, "frame_relative_delay")   \
  X(RTCStatsMember<uint32_t>, frame_decode_delay, "frame_decode_delay")       \
  X(RTCStatsMember<uint32_t>, frame_trend_delay, "frame_trend_delay")         \
  X(RTCStatsMember<std::vector<uint32_t>>, frame_interval_changes,            \
    "frame_interval_changes")                                                 \
  X(RTCStatsMember<uint32_t>, receive_stream_sync_info_count,                 \
    "receive_stream_sync_info_count")

#define VEXO_OUTBOUND_RTP_STREAM_STATS_MEMBERS(X)                              \
  X(RTCStatsMember<uint32_t>, total_bandwidth, "totalBandwidth")               \
  X(RTCStatsMember<double>, bandwidth, "bandwidth")                            \
  X(RTCStatsMember<double>, gcc_send_bitrate, "gcc_send_bitrate")              \
  X(RTCStatsMember<uint32_t>, packets_sent, "packetsSent")                     \
  X(RTCStatsMember<uint64_t>, bytes_sent, "bytesSent")                         \
  X(RTCStatsMember<double>, target_bitratebps, "targetBitratebps")             \
  X(RTCStatsMember<uint32_t>, frames_encoded, "framesEncoded")                 \
  X(RTCStatsMember<int64_t>, rtt, "rtt")                                       \
  X(RTCStatsMember<uint32_t>, framerate_input, "framerateInput")               \
  X(RTCStatsMember<uint32_t>, framerate_sent, "framerateSent")                 \
  X(RTCStatsMember<uint32_t>, last_gop, "lastGop")                             \
  X(RTCStatsMember<double>, fraction_lost, "fractionLost")                     \
  X(RTCStatsMember<double>, fraction_net_loss_ratio,                           \
    "fraction_net_loss_ratio")                                                 \
  X(RTCStatsMember<double>, uplink_lostrate, "uplink_lostrate")                \
  X(RTCStatsMember<uint32_t>, avg_encode_ms, "avgEncodeMS")                    \
  X(RTCStatsMember<uint32_t>, interval_packets_sent, "intervalPacketsSent")    \
  X(RTCStatsMember<uint32_t>, interval_fec_packets_sent,                       \
    "intervalFecPacketsSent")                                                  \
  X(RTCStatsMember<uint32_t>, frames_dropped_by_capturer,                      \
    "framesDroppedByCapturer")                                                 \
  X(RTCStatsMember<std::vector<uint32_t>>, frames_dropby_capturer,             \
    "frames_dropby_capturer")                                                  \
  X(RTCStatsMember<uint32_t>, frames_dropped_by_encoder_queue,                 \
    "framesDroppedByEncoderQueue")                                             \
  X(RTCStatsMember<std::vector<uint32_t>>, frames_dropby_encoder_queue,        \
    "frames_dropby_encoder_queue")                                             \
  X(RTCStatsMember<uint32_t>, frames_dropped_by_rate_limiter,                  \
    "framesDroppedByRateLimiter")                                              \
  X(RTCStatsMember<std::vector<uint32_t>>, frames_dropby_rate_limiter,         \
    "frames_dropby_rate_limiter")                                              \
  X(RTCStatsMember<uint32_t>, frames_dropped_due_to_pacer,                     \
    "frames_dropped_due_to_pacer")                                             \
  X(RTCStatsMember<std::vector<uint32_t>>, frames_drop_feedback_by_pacer,      \
    "frames_drop_feedback_by_pacer")                                           \
  X(RTCStatsMember<uint32_t>, frames_dropped_by_encoder,                       \
    "framesDroppedByEncoder")                                                  \
  X(RTCStatsMember<std::vector<uint32_t>>, frames_dropby_encoder,              \
    "frames_dropby_encoder")                                                   \
  X(RTCStatsMember<uint32_t>, frames_dropped_by_enc_disabled,                  \
    "frames_dropped_by_enc_disabled")                                          \
  X(RTCStatsMember<std::vector<uint32_t>>, frames_dropby_enc_disabled,         \
    "frames_dropby_enc_disabled")                                              \
  X(RTCStatsMember<int32_t>, media_bitratebps, "mediaBitratebps")              \
  X(RTCStatsMember<uint32_t>, adapt_reason, "adaptReason")                     \
  X(RTCStatsMember<uint32_t>, api_quality_mode, "apiQualityMode")              \
  X(RTCStatsMember<int32_t>, enc_input_frame_rate, "encInputFrameRate")        \
  X(RTCStatsMember<int32_t>, enc_queue_size, "encQueueSize")                   \
  X(RTCStatsMember<int32_t>, encode_usage, "encodeUsage")                      \
  X(RTCStatsMember<int32_t>, enc_target_framerate, "encTargetFramerate")       \
  X(RTCStatsMember<int32_t>, target_enc_bitratebps, "targetEncBitratebps")     \
  X(RTCStatsMember<int32_t>, enc_bitratebps, "encBitratebps")                  \
  X(RTCStatsMember<int32_t>, sei_bitrate_bps, "sei_bitrate_bps")               \
  X(RTCStatsMember<int64_t>, push_stream_buffer_time, "pushStreamBufferTime")  \
  X(RTCStatsMember<int64_t>, push_packet_send_delay, "pushPacketSendDelay")    \
  X(RTCStatsMember<int32_t>, send_bwe, "sendBwe")                              \
  X(RTCStatsMember<int32_t>, target_transmit_bitratebps,                       \
    "targetTransmitBitratebps")                                                \
  X(RTCStatsMember<int32_t>, target_media_bitratebps, "targetMediaBitratebps") \
  X(RTCStatsMember<int32_t>, target_protection_bitratebps,                     \
    "targetProtectionBitratebps")                                              \
  X(RTCStatsMember<int32_t>, target_packetization_bitratebps,                  \
    "targetPacketizationBitratebps")                                           \
  X(RTCStatsMember<int32_t>, transmit_bitratebps, "transmitBitratebps")        \
  X(RTCStatsMember<int32_t>, retransmit_bitratebps, "retransmitBitratebps")    \
  X(RTCStatsMember<uint32_t>, net_send_stall_500, "net_send_stall_500")        \
  X(RTCStatsMember<std::vector<uint32_t>>, net_send_stall, "net_send_stall")   \
  X(RTCStatsMember<int32_t>, media_bitratebps_2, "mediaBitratebps")            \
  X(RTCStatsMember<int32_t>, fec_bitratebps, "fecBitratebps")                  \
  X(RTCStatsMember<int32_t>, packetization_bitratebps,                         \
    "packetizationBitratebps")                                                 \
  X(RTCStatsMember<int32_t>, send_queue_size, "sendQueueSize")                 \
  X(RTCStatsMember<int32_t>, send_queue_max, "sendQueueMax")                   \
  X(RTCStatsMember<uint32_t>, send_rtp_packets, "sendRtpPackets")              \
  X(RTCStatsMember<uint32_t>, packets_media_sent, "packetsMediaSent")          \
  X(RTCStatsMember<uint32_t>, packets_fec_sent, "packetsFecSent")              \
  X(RTCStatsMember<uint32_t>, packets_retransmit_sent,                         \
    "packetsRetransmitSent")                                                   \
  X(RTCStatsMember<int32_t>, fec_rate, "fecRate")                              \
  X(RTCStatsMember<int32_t>, fec_array_min, "fecArrayMin")                     \
  X(RTCStatsMember<int32_t>, fec_array_max, "fecArrayMax")                     \
  X(RTCStatsMember<int32_t>, protected_frames, "protectedFrames")              \
  X(RTCStatsMember<int32_t>, gcc_delay_base_bitratebps,                        \
    "gccDelayBaseBitratebps")                                                  \
  X(RTCStatsMember<int32_t>, gcc_bwe_incomingbps, "gccBweIncomingbps")         \
  X(RTCStatsMember<int32_t>, gcc_new_bitratebps, "gccNewBitratebps")           \
  X(RTCStatsMember<double>, net_jitter, "net_jitter")                          \
  X(RTCStatsMember<int32_t>, gcc_delay_base_net_state, "gccDelayBaseNetState") \
  X(RTCStatsMember<uint32_t>, receiver_count_based_on_qos_feedback,            \
    "receiver_count_based_on_qos_feedback")                                    \
  X(RTCStatsMember<int32_t>, net_est_capacity, "netEstCapacity")               \
  X(RTCStatsMember<int32_t>, net_est_rtt, "netEstRtt")                         \
  X(RTCStatsMember<int32_t>, net_est_loss_rate, "netEstLossRate")              \
  X(RTCStatsMember<int32_t>, net_est_jitter, "netEstJitter")                   \
  X(RTCStatsMember<int32_t>, net_est_scene_type, "netEstSceneType")            \
  X(RTCStatsMember<int32_t>, net_est_safe_sendbps, "netEstSafeSendbps")        \
  X(RTCStatsMember<int32_t>, encryption_time_spend, "encryption_time_spend")   \
  X(RTCStatsMember<uint32_t>, bandwidth_adjust_infor,                          \
    "bandwidth_adjust_infor")                                                  \
  X(RTCStatsMember<uint32_t>, bandwidth_stable_durations_infor,                \
    "bandwidth_stable_durations_infor")                                        \
  X(RTCStatsMember<uint32_t>, padding_sent_bps, "padding_sent_bps")            \
  X(RTCStatsMember<uint32_t>, active_prober_bandwidth,                         \
    "active_prober_bandwidth")                                                 \
  X(RTCStatsMember<double>, active_prober_use_infor,                           \
    "active_prober_use_infor")                                                 \
  X(RTCStatsMember<uint32_t>, uplink_loss_infor, "uplink_loss_infor")          \
  X(RTCStatsMember<uint32_t>, active_prober_sample_infor,                      \
    "active_prober_sample_infor")                                              \
  X(RTCStatsMember<uint32_t>, active_prober_rate_infor,                        \
    "active_prober_rate_infor")                                                \
  X(RTCStatsMember<uint32_t>, active_prober_sharp_down,                        \
    "active_prober_sharp_down")                                                \
  X(RTCStatsMember<int32_t>, local_tx_quality, "local_tx_quality")             \
  X(RTCStatsMember<int32_t>, send_qoe_level, "send_qoe_level")                 \
  X(RTCStatsMember<int32_t>, network_quality, "network_quality")               \
  X(RTCStatsMember<int32_t>, local_tx_bwe_kbps, "local_tx_bwe_kbps")           \
  X(RTCStatsMember<int32_t>, local_tx_bwe_status, "local_tx_bwe_status")       \
  X(RTCStatsMember<int32_t>, qos_qdelay_jitter, "qos_qdelay_jitter")           \
  X(RTCStatsMember<uint32_t>, probing_bps, "probing_bps")                      \
  X(RTCStatsMember<double>, residual_loss_ratio, "residual_loss_ratio")        \
  X(RTCStatsMember<double>, smoothed_delay, "smoothed_delay")                  \
  X(RTCStatsMember<uint32_t>, allocated_bitrate, "allocated_bitrate")          \
  X(RTCStatsMember<uint32_t>, gcc_request_bitrate, "gcc_request_bitrate")      \
  X(RTCStatsMember<uint32_t>, gcc_available_bandwidth,                         \
    "gcc_available_bandwidth")                                                 \
  X(RTCStatsMember<uint32_t>, gcc_ack_bitrate, "gcc_ack_bitrate")              \
  X(RTCStatsMember<uint32_t>, probe_count, "probe_count")                      \
  X(RTCStatsMember<uint32_t>, probe_success_count, "probe_success_count")      \
  X(RTCStatsMember<uint32_t>, padding_bitrate_cfg_bps,                         \
    "padding_bitrate_cfg_bps")                                                 \
  X(RTCStatsMember<uint32_t>, padding_bitrate_out_bps,                         \
    "padding_bitrate_out_bps")                                                 \
  X(RTCStatsMember<uint32_t>, pacer_drop_rate_bps, "pacer_drop_rate_bps")      \
  X(RTCStatsMember<uint32_t>, rtcp_send_bitrate, "rtcp_send_bitrate")          \
  X(RTCStatsMember<uint32_t>, gcc_min_req_bitrate, "gcc_min_req_bitrate")      \
  X(RTCStatsMember<uint64_t>, gcc_overuse_report, "gcc_overuse_report")        \
  X(RTCStatsMember<uint64_t>, gcc_passratio_report, "gcc_passratio_report")    \
  X(RTCStatsMember<uint32_t>, downlink_media_br, "downlink_media_br")          \
  X(RTCStatsMember<uint32_t>, video_stall_threshold, "video_stall_threshold")  \
  X(RTCStatsMember<uint32_t>, max_rtx_duration, "max_rtx_duration")            \
  X(RTCStatsMember<uint32_t>, max_rtx_times, "max_rtx_times")                  \
  X(RTCStatsMember<uint32_t>, sendside_total_delay, "sendside_total_delay")    \
  X(RTCStatsMember<uint32_t>, pacer_queue_delay, "pacer_queue_delay")          \
  X(RTCStatsMember<uint32_t>, stream_sync_info_count,                          \
    "stream_sync_info_count")                                                  \
  X(RTCStatsMember<uint32_t>, remb_request_bitrate, "remb_request_bitrate")    \
  X(RTCStatsMember<uint32_t>, bwa_input, "bwa_input")                          \
  X(RTCStatsMember<uint32_t>, bwa_result, "bwa_result")                        \
  X(RTCStatsMember<uint32_t>, input_media_bitrate, "input_media_bitrate")      \
  X(RTCStatsMember<uint32_t>, sent_bitrate, "sent_bitrate")

#define VEXO_AUDIO_LEVEL_INFO_MEMBERS(X)                              \
  X(RTCStatsMember<std::string>, track_id, "track_id")                \
  X(RTCStatsMember<double>, audio_level, "audio_level")               \
  X(RTCStatsMember<double>, audio_level_r, "audio_level_r")           \
  X(RTCStatsMember<double>, smooth_audio_level, "smooth_audio_level") \
  X(RTCStatsMember<double>, total_energy, "total_energy")             \
  X(RTCStatsMember<double>, total_duration, "total_duration")         \
  X(RTCStatsMember<bool>, pitch_vad, "pitch_vad")

#define VEXO_STREAM_HEADER_INFO_MEMBERS(X)                         \
  X(RTCStatsMember<std::string>, stream_user_id, "stream_user_id") \
  X(RTCStatsMember<std::string>, stream_id, "stream_id")           \
  X(RTCStatsMember<uint64_t>, timestamp, "timestamp")              \
  X(RTCStatsMember<uint32_t>, stats_interval, "stats_interval")    \
  X(RTCStatsMember<std::string>, media_type, "media_type")         \
  X(RTCStatsMember<std::string>, media_from, "media_from")         \
  X(RTCStatsMember<std::string>, direction, "direction")           \
  X(RTCStatsMember<std::string>, mime_type, "mime_type")           \
  X(RTCStatsMember<std::string>, codec_preset, "codec_preset")

#define VEXO_STREAM_RECEIVER_INFO_MEMBERS(X)                                  \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                                   \
  X(RTCStatsMember<std::string>, track_id, "track_id")                        \
  X(RTCStatsMember<std::string>, mime_type, "mime_type")                      \
  X(RTCStatsMember<uint64_t>, bytes_received, "bytesReceived")                \
  X(RTCStatsMember<int32_t>, net_work_quality, "netWorkQuality")              \
  X(RTCStatsMember<uint32_t>, packet_lost_count, "packet_lost_count")         \
  X(RTCStatsMember<double>, fraction_lost, "fraction_lost")                   \
  X(RTCStatsMember<double>, tcc_lost, "tcc_lost")                             \
  X(RTCStatsMember<double>, pb_lost, "pb_lost")                               \
  X(RTCStatsMember<int64_t>, rtt, "rtt")                                      \
  X(RTCStatsMember<int64_t>, net_e2e_rtt, "net_e2e_rtt")                      \
  X(RTCStatsMember<int64_t>, e2e_delay, "e2e_delay")                          \
  X(RTCStatsMember<double>, net_jitter, "net_jitter")                         \
  X(RTCStatsMember<uint32_t>, nack_req_sent_count, "nack_req_sent_count")     \
  X(RTCStatsMember<uint32_t>, nack_rtp_recv_count, "nack_rtp_recv_count")     \
  X(RTCStatsMember<uint32_t>, nack_rtp_recv_bitrate, "nack_rtp_recv_bitrate") \
  X(RTCStatsMember<uint32_t>, nack_rtp_recv_drop_count,                       \
    "nack_rtp_recv_drop_count")                                               \
  X(RTCStatsMember<uint32_t>, nack_rtp_recoverd_count,                        \
    "nack_rtp_recoverd_count")                                                \
  X(RTCStatsMember<int32_t>, recv_bitrate, "recv_bitrate")                    \
  X(RTCStatsMember<uint32_t>, stall_count, "stall_count")                     \
  X(RTCStatsMember<int64_t>, stall_duration, "stall_duration")                \
  X(RTCStatsMember<int64_t>, stall_interval, "stall_interval")                \
  X(RTCStatsMember<int32_t>, bandwidth, "bandwidth")                          \
  X(RTCStatsMember<uint64_t>, fec_rtp_recv_bitrate, "fec_rtp_recv_bitrate")   \
  X(RTCStatsMember<uint32_t>, fec_rtp_recover_count, "fec_rtp_recover_count") \
  X(RTCStatsMember<uint32_t>, frame_rate_received, "frame_rate_received")     \
  X(RTCStatsMember<uint32_t>, frame_rate_decoded, "frame_rate_decoded")       \
  X(RTCStatsMember<uint32_t>, frame_rate_output, "frame_rate_output")         \
  X(RTCStatsMember<uint32_t>, frame_buffer_delay, "frame_buffer_delay")       \
  X(RTCStatsMember<uint64_t>, avsync_relative_delay, "avsync_relative_delay") \
  X(RTCStatsMember<uint64_t>, avsync_target_audio_delay,                      \
    "avsync_target_audio_delay")                                              \
  X(RTCStatsMember<uint64_t>, avsync_target_video_delay,                      \
    "avsync_target_video_delay")                                              \
  X(RTCStatsMember<uint32_t>, decode_size_width, "decode_size_width")         \
  X(RTCStatsMember<uint32_t>, decode_size_height, "decode_size_height")       \
  X(RTCStatsMember<uint32_t>, render_size_width, "render_size_width")         \
  X(RTCStatsMember<uint32_t>, render_size_height, "render_size_height")       \
  X(RTCStatsMember<double>, audio_level, "audio_level")                       \
  X(RTCStatsMember<double>, audio_level_r, "audio_level_r")                   \
  X(RTCStatsMember<double>, total_audio_energy, "total_audio_energy")         \
  X(RTCStatsMember<double>, total_audio_duration, "total_audio_duration")     \
  X(RTCStatsMember<uint64_t>, concealed_samples, "concealedSamples")          \
  X(RTCStatsMember<uint64_t>, concealment_events, "concealmentEvents")        \
  X(RTCStatsMember<uint32_t>, dec_sample_rate, "decSampleRate")

#define VEXO_STREAM_SENDER_INFO_MEMBERS(X)                                    \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                                   \
  X(RTCStatsMember<std::string>, track_id, "track_id")                        \
  X(RTCStatsMember<std::string>, mime_type, "mime_type")                      \
  X(RTCStatsMember<uint64_t>, bytes_sent, "bytes_sent")                       \
  X(RTCStatsMember<int32_t>, net_work_quality, "netWorkQuality")              \
  X(RTCStatsMember<int32_t>, delay_base_version, "delayBaseVersion")          \
  X(RTCStatsMember<int32_t>, probe_cluster_fail_stats,                        \
    "probeClusterFailStats")                                                  \
  X(RTCStatsMember<int32_t>, probe_cluster_succ_stats,                        \
    "probeClusterSuccStats")                                                  \
  X(RTCStatsMember<int32_t>, probe_count, "probeCount")                       \
  X(RTCStatsMember<int32_t>, probe_success_count, "probeSuccessCount")        \
  X(RTCStatsMember<uint32_t>, packet_lost_count, "packet_lost_count")         \
  X(RTCStatsMember<double>, fraction_lost, "fraction_lost")                   \
  X(RTCStatsMember<double>, tcc_lost, "tcc_lost")                             \
  X(RTCStatsMember<double>, pb_lost, "pb_lost")                               \
  X(RTCStatsMember<int64_t>, rtt, "rtt")                                      \
  X(RTCStatsMember<int64_t>, net_jitter, "net_jitter")                        \
  X(RTCStatsMember<uint32_t>, nack_req_recv_count, "nack_req_recv_count")     \
  X(RTCStatsMember<uint32_t>, nack_rtp_sent_count, "nack_rtp_sent_count")     \
  X(RTCStatsMember<uint32_t>, nack_rtp_sent_bitrate, "nack_rtp_sent_bitrate") \
  X(RTCStatsMember<int32_t>, send_bitrate, "send_bitrate")                    \
  X(RTCStatsMember<int32_t>, bandwidth, "bandwidth")                          \
  X(RTCStatsMember<int32_t>, padding_bitrate, "padding_bitrate")              \
  X(RTCStatsMember<uint64_t>, fec_rtp_sent_bitrate, "fec_rtp_sent_bitrate")   \
  X(RTCStatsMember<uint32_t>, encode_size_width, "encode_size_width")         \
  X(RTCStatsMember<uint32_t>, encode_size_height, "encode_size_height")       \
  X(RTCStatsMember<int32_t>, delay_based_bwe, "delay_based_bwe")              \
  X(RTCStatsMember<int32_t>, capture_frame_rate, "capture_frame_rate")        \
  X(RTCStatsMember<int32_t>, encoder_drop_frame_rate,                         \
    "encoder_drop_frame_rate")                                                \
  X(RTCStatsMember<int32_t>, encode_frame_rate, "encode_frame_rate")          \
  X(RTCStatsMember<int32_t>, pre_process_delay, "pre_process_delay")          \
  X(RTCStatsMember<int32_t>, encode_delay, "encode_delay")                    \
  X(RTCStatsMember<int32_t>, pacer_delay, "pacer_delay")                      \
  X(RTCStatsMember<int32_t>, frame_rate_sent, "frame_rate_sent")              \
  X(RTCStatsMember<uint32_t>, capture_size_width, "capture_size_width")       \
  X(RTCStatsMember<uint32_t>, capture_size_height, "capture_size_height")     \
  X(RTCStatsMember<uint32_t>, enc_iframe_qp, "enc_iframe_qp")                 \
  X(RTCStatsMember<uint32_t>, enc_pframe_qp, "enc_pframe_qp")                 \
  X(RTCStatsMember<double>, audio_level, "audio_level")                       \
  X(RTCStatsMember<double>, audio_level_r, "audio_level_r")                   \
  X(RTCStatsMember<double>, total_audio_energy, "total_audio_energy")         \
  X(RTCStatsMember<double>, total_audio_duration, "total_audio_duration")

#define VEXO_TRANSPORT_INFO_MEMBERS(X)                                      \
  X(RTCStatsMember<std::string>, dtls_state, "dtls_state")                  \
  X(RTCStatsMember<std::string>, selected_candidate_pair_id,                \
    "selected_candidate_pair_id")                                           \
  X(RTCStatsMember<std::string>, selected_network_type,                     \
    "selected_network_type")                                                \
  X(RTCStatsMember<uint32_t>, dtls_client_hellos, "dtls_client_hellos")     \
  X(RTCStatsMember<uint32_t>, dtls_server_hellos, "dtls_server_hellos")     \
  X(RTCStatsMember<uint32_t>, dtls_clientkey_exchanges,                     \
    "dtls_clientkey_exchanges")                                             \
  X(RTCStatsMember<uint32_t>, dtls_serverkey_exchanges,                     \
    "dtls_serverkey_exchanges")                                             \
  X(RTCStatsMember<uint32_t>, dtls_session_ticket, "dtls_session_ticket")   \
  X(RTCStatsMember<std::string>, transport_type, "transport_type")          \
  X(RTCStatsMember<std::string>, goog_track_id, "googTrackId")              \
  X(RTCStatsMember<uint64_t>, recv_ping_requests, "recv_ping_requests")     \
  X(RTCStatsMember<uint64_t>, sent_ping_requests_total,                     \
    "sent_ping_requests_total")                                             \
  X(RTCStatsMember<uint64_t>, recv_ping_responses, "recv_ping_responses")   \
  X(RTCStatsMember<uint64_t>, sent_ping_responses, "sent_ping_responses")   \
  X(RTCStatsMember<uint64_t>, sent_ping_requests_before_first_response,     \
    "sent_ping_requests_before_first_response")                             \
  X(RTCStatsMember<double>, current_round_trip_time,                        \
    "current_round_trip_time")                                              \
  X(RTCStatsMember<uint32_t>, tx_cellular_kbitrate, "tx_cellular_kbitrate") \
  X(RTCStatsMember<uint32_t>, rx_cellular_kbitrate, "rx_cellular_kbitrate")

// The sender and receiver stream info types list only some of the members
// they hold; the *_UNLISTED_MEMBERS lists give the rest, which are held and
// copied but never written.
#define VEXO_AUDIO_SENDER_STREAM_INFO_MEMBERS(X)                  \
  X(RTCStatsMember<std::string>, track_id, "track_id")            \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                       \
  X(RTCStatsMember<uint32_t>, packets, "packets")                 \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")         \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")         \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")     \
  X(RTCStatsMember<uint32_t>, padding_bitrate, "padding_bitrate") \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")         \
  X(RTCStatsMember<std::string>, codec, "codec")                  \
  X(RTCStatsMember<uint32_t>, encoded_bitrate, "encoded_bitrate") \
  X(RTCStatsMember<uint32_t>, nack_requests, "nack_requests")

#define VEXO_AUDIO_SENDER_STREAM_INFO_UNLISTED_MEMBERS(X)                     \
  X(RTCStatsMember<uint32_t>, enc_target_bitrate, "enc_target_bitrate")       \
  X(RTCStatsMember<uint32_t>, enc_frame_size_ms, "enc_frame_size_ms")         \
  X(RTCStatsMember<uint32_t>, pacer_expect_queue_ms, "pacer_expect_queue_ms") \
  X(RTCStatsMember<uint32_t>, pacer_average_queue_ms,                         \
    "pacer_average_queue_ms")                                                 \
  X(RTCStatsMember<uint32_t>, pacer_input_bitrate, "pacer_input_bitrate")     \
  X(RTCStatsMember<uint32_t>, pacer_input_media_bitrate,                      \
    "pacer_input_media_bitrate")                                              \
  X(RTCStatsMember<uint32_t>, pacer_drop_bitrate, "pacer_drop_bitrate")

#define VEXO_VIDEO_SENDER_STREAM_INFO_MEMBERS(X)                              \
  X(RTCStatsMember<std::string>, track_id, "track_id")                        \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                                   \
  X(RTCStatsMember<uint32_t>, packets, "packets")                             \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")                     \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")                     \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")                 \
  X(RTCStatsMember<uint32_t>, padding_bitrate, "padding_bitrate")             \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")                     \
  X(RTCStatsMember<std::string>, codec, "codec")                              \
  X(RTCStatsMember<uint32_t>, requested_framerate, "requested_framerate")     \
  X(RTCStatsMember<uint32_t>, transmitted_framerate, "transmitted_framerate") \
  X(RTCStatsMember<uint32_t>, request_height, "request_height")               \
  X(RTCStatsMember<uint32_t>, request_width, "request_width")                 \
  X(RTCStatsMember<uint32_t>, transmitted_height, "transmitted_height")       \
  X(RTCStatsMember<uint32_t>, transmitted_width, "transmitted_width")         \
  X(RTCStatsMember<uint32_t>, transmitted_key_frames,                         \
    "transmitted_key_frames")                                                 \
  X(RTCStatsMember<uint32_t>, requested_key_frames, "requested_key_frames")   \
  X(RTCStatsMember<uint32_t>, encoded_bitrate, "encoded_bitrate")             \
  X(RTCStatsMember<uint32_t>, max_frame_size, "max_frame_size")               \
  X(RTCStatsMember<uint32_t>, enc_ms, "enc_ms")                               \
  X(RTCStatsMember<uint32_t>, nack_requests, "nack_requests")

#define VEXO_VIDEO_SENDER_STREAM_INFO_UNLISTED_MEMBERS(X)                     \
  X(RTCStatsMember<uint32_t>, pacer_request_keyframe_cnt,                     \
    "pacer_request_keyframe_cnt")                                             \
  X(RTCStatsMember<uint32_t>, pacer_expect_queue_ms, "pacer_expect_queue_ms") \
  X(RTCStatsMember<uint32_t>, pacer_average_queue_ms,                         \
    "pacer_average_queue_ms")                                                 \
  X(RTCStatsMember<uint32_t>, max_pacer_avg_queue_ms,                         \
    "max_pacer_avg_queue_ms")                                                 \
  X(RTCStatsMember<uint32_t>, min_pacer_avg_queue_ms,                         \
    "min_pacer_avg_queue_ms")                                                 \
  X(RTCStatsMember<uint32_t>, max_pacer_exp_queue_ms,                         \
    "max_pacer_exp_queue_ms")                                                 \
  X(RTCStatsMember<uint32_t>, min_pacer_exp_queue_ms,                         \
    "min_pacer_exp_queue_ms")                                                 \
  X(RTCStatsMember<uint32_t>, pacer_drop_bitrate, "pacer_drop_bitrate")       \
  X(RTCStatsMember<uint32_t>, pacer_drop_frame_cnt, "pacer_drop_frame_cnt")   \
  X(RTCStatsMember<uint32_t>, pacer_drop_keyframe_cnt,                        \
    "pacer_drop_keyframe_cnt")                                                \
  X(RTCStatsMember<uint32_t>, media_pause_times, "media_pause_times")         \
  X(RTCStatsMember<uint32_t>, media_pause_ms, "media_pause_ms")               \
  X(RTCStatsMember<uint32_t>, resend_period_ms, "resend_period_ms")           \
  X(RTCStatsMember<uint32_t>, unack_frame_cnt, "unack_frame_cnt")             \
  X(RTCStatsMember<uint32_t>, unack_packet_cnt, "unack_packet_cnt")           \
  X(RTCStatsMember<uint32_t>, mediapause_forward_resend_bps,                  \
    "mediapause_forward_resend_bps")                                          \
  X(RTCStatsMember<uint32_t>, pacerfree_forward_resend_bps,                   \
    "pacerfree_forward_resend_bps")                                           \
  X(RTCStatsMember<uint32_t>, iframe_psnr, "iframe_psnr")                     \
  X(RTCStatsMember<uint32_t>, pframe_psnr, "pframe_psnr")                     \
  X(RTCStatsMember<uint32_t>, iframe_sr_psnr, "iframe_sr_psnr")               \
  X(RTCStatsMember<uint32_t>, pframe_sr_psnr, "pframe_sr_psnr")               \
  X(RTCStatsMember<uint32_t>, iframe_bicubic_psnr, "iframe_bicubic_psnr")     \
  X(RTCStatsMember<uint32_t>, pframe_bicubic_psnr, "pframe_bicubic_psnr")     \
  X(RTCStatsMember<uint32_t>, enc_i_frame_qp, "encIFrameQP")                  \
  X(RTCStatsMember<uint32_t>, enc_p_frame_qp, "encPFrameQP")                  \
  X(RTCStatsMember<double>, enc_qp_variance, "enc_qp_variance")

#define VEXO_AUDIO_RECEIVER_STREAM_INFO_MEMBERS(X)                            \
  X(RTCStatsMember<std::string>, track_id, "track_id")                        \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                                   \
  X(RTCStatsMember<uint32_t>, packets, "packets")                             \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")                     \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")                     \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")                 \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")                     \
  X(RTCStatsMember<std::string>, codec, "codec")                              \
  X(RTCStatsMember<uint32_t>, stuck_times, "stuck_times")                     \
  X(RTCStatsMember<uint32_t>, stuck_length, "stuck_length")                   \
  X(RTCStatsMember<uint32_t>, active_length, "active_length")                 \
  X(RTCStatsMember<std::vector<int64_t>>, stall_start_time,                   \
    "stall_start_time")                                                       \
  X(RTCStatsMember<std::vector<uint32_t>>, stall_segment_duration,            \
    "stall_segment_duration")                                                 \
  X(RTCStatsMember<uint32_t>, interval_stuck_times, "interval_stuck_times")   \
  X(RTCStatsMember<uint32_t>, interval_stuck_length, "interval_stuck_length") \
  X(RTCStatsMember<uint32_t>, interval_active_length,                         \
    "interval_active_length")                                                 \
  X(RTCStatsMember<uint32_t>, jitter, "jitter")                               \
  X(RTCStatsMember<uint32_t>, fec_recovered, "fec_recovered")                 \
  X(RTCStatsMember<uint32_t>, rtx_recovered, "rtx_recovered")                 \
  X(RTCStatsMember<uint32_t>, e2e_delay, "e2e_delay")                         \
  X(RTCStatsMember<uint32_t>, audio_level, "audio_level")                     \
  X(RTCStatsMember<uint32_t>, audio_level_r, "audio_level_r")                 \
  X(RTCStatsMember<uint32_t>, jb_buffer_delay, "jb_buffer_delay")             \
  X(RTCStatsMember<uint32_t>, jb_target_delay, "jb_target_delay")             \
  X(RTCStatsMember<double>, jb_pkt_lost_ratio, "jb_pkt_lost_ratio")           \
  X(RTCStatsMember<double>, jb_pkt_late_ratio, "jb_pkt_late_ratio")           \
  X(RTCStatsMember<uint64_t>, jb_flushes, "jb_flushes")                       \
  X(RTCStatsMember<uint64_t>, jb_overflows, "jb_overflows")                   \
  X(RTCStatsMember<uint64_t>, conceal_events, "conceal_events")               \
  X(RTCStatsMember<uint64_t>, conceal_ms, "conceal_ms")                       \
  X(RTCStatsMember<uint64_t>, accelerate_ms, "accelerate_ms")                 \
  X(RTCStatsMember<uint64_t>, preemptive_ms, "preemptive_ms")                 \
  X(RTCStatsMember<uint32_t>, playback_count, "playback_count")               \
  X(RTCStatsMember<int32_t>, dtx_ms, "dtx_ms")                                \
  X(RTCStatsMember<uint32_t>, nack_requests, "nack_requests")                 \
  X(RTCStatsMember<uint32_t>, rtx_recovered_max_times,                        \
    "rtx_recovered_max_times")                                                \
  X(RTCStatsMember<uint32_t>, rtx_recovered_duration, "rtx_recovered_duration")

#define VEXO_AUDIO_RECEIVER_STREAM_INFO_UNLISTED_MEMBERS(X)           \
  X(RTCStatsMember<uint32_t>, jb_base_delay, "jb_base_delay")         \
  X(RTCStatsMember<uint32_t>, jb_max_peak_delay, "jb_max_peak_delay") \
  X(RTCStatsMember<uint32_t>, jb_disorder_delay, "jb_disorder_delay") \
  X(RTCStatsMember<int64_t>, continuous_dtx_time_ms, "continuous_dtx_time_ms")

#define VEXO_VIDEO_RECEIVER_STREAM_INFO_MEMBERS(X)                             \
  X(RTCStatsMember<std::string>, track_id, "track_id")                         \
  X(RTCStatsMember<uint32_t>, ssrc, "ssrc")                                    \
  X(RTCStatsMember<uint32_t>, packets, "packets")                              \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")                      \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")                      \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")                  \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")                      \
  X(RTCStatsMember<std::string>, codec, "codec")                               \
  X(RTCStatsMember<uint32_t>, stuck_times, "stuck_times")                      \
  X(RTCStatsMember<uint32_t>, stuck_length, "stuck_length")                    \
  X(RTCStatsMember<uint32_t>, active_length, "active_length")                  \
  X(RTCStatsMember<uint32_t>, interval_stuck_times, "interval_stuck_times")    \
  X(RTCStatsMember<uint32_t>, interval_stuck_length, "interval_stuck_length")  \
  X(RTCStatsMember<uint32_t>, interval_active_length,                          \
    "interval_active_length")                                                  \
  X(RTCStatsMember<uint32_t>, jitter, "jitter")                                \
  X(RTCStatsMember<uint32_t>, fec_recovered, "fec_recovered")                  \
  X(RTCStatsMember<uint32_t>, rtx_recovered, "rtx_recovered")                  \
  X(RTCStatsMember<uint32_t>, e2e_delay, "e2e_delay")                          \
  X(RTCStatsMember<uint32_t>, request_height, "request_height")                \
  X(RTCStatsMember<uint32_t>, request_width, "request_width")                  \
  X(RTCStatsMember<uint32_t>, received_height, "received_height")              \
  X(RTCStatsMember<uint32_t>, received_width, "received_width")                \
  X(RTCStatsMember<uint32_t>, request_frame_rate, "request_frame_rate")        \
  X(RTCStatsMember<uint32_t>, received_frame_rate, "received_frame_rate")      \
  X(RTCStatsMember<uint32_t>, rendered_frame_rate, "rendered_frame_rate")      \
  X(RTCStatsMember<uint32_t>, dec_in_frame_rate, "dec_in_frame_rate")          \
  X(RTCStatsMember<uint32_t>, dec_out_frame_rate, "dec_out_frame_rate")        \
  X(RTCStatsMember<uint32_t>, received_key_frames, "received_key_frames")      \
  X(RTCStatsMember<uint32_t>, requested_key_frames, "requested_key_frames")    \
  X(RTCStatsMember<bool>, is_active_speaker, "is_active_speaker")              \
  X(RTCStatsMember<int32_t>, h264_codec_profile, "h264_codec_profile")         \
  X(RTCStatsMember<uint32_t>, qp, "qp")                                        \
  X(RTCStatsMember<int32_t>, sync_relative_delay_ms, "sync_relative_delay_ms") \
  X(RTCStatsMember<int32_t>, sync_target_audio_delay_ms,                       \
    "sync_target_audio_delay_ms")                                              \
  X(RTCStatsMember<int32_t>, sync_target_video_delay_ms,                       \
    "sync_target_video_delay_ms")                                              \
  X(RTCStatsMember<int32_t>, max_pb_delay, "max_pb_delay")                     \
  X(RTCStatsMember<uint32_t>, decode_delay, "decode_delay")                    \
  X(RTCStatsMember<uint32_t>, jb_target_delay, "jb_target_delay")              \
  X(RTCStatsMember<uint32_t>, jb_buffer_delay, "jb_buffer_delay")              \
  X(RTCStatsMember<uint32_t>, jb_jitter, "jb_jitter")                          \
  X(RTCStatsMember<uint32_t>, nack_requests, "nack_requests")                  \
  X(RTCStatsMember<uint32_t>, rtx_recovered_max_times,                         \
    "rtx_recovered_max_times")                                                 \
  X(RTCStatsMember<uint32_t>, rtx_recovered_duration, "rtx_recovered_duration")

#define VEXO_META_NETWORK_MEMBERS(X)                                          \
  X(RTCStatsMember<double>, smoothed_delay, "smoothed_delay")                 \
  X(RTCStatsMember<uint32_t>, gcc_request_bitrate, "gcc_request_bitrate")     \
  X(RTCStatsMember<uint32_t>, gcc_availalbe_bitrate, "gcc_availalbe_bitrate") \
  X(RTCStatsMember<uint32_t>, gcc_ack_bitrate, "gcc_ack_bitrate")             \
  X(RTCStatsMember<int32_t>, probe_count, "probe_count")                      \
  X(RTCStatsMember<int32_t>, probe_success_count, "probe_success_count")      \
  X(RTCStatsMember<uint32_t>, rtcp_send_bitrate, "rtcp_send_bitrate")         \
  X(RTCStatsMember<uint32_t>, rtcp_recv_bitrate, "rtcp_recv_bitrate")         \
  X(RTCStatsMember<uint32_t>, drop_rtp_packets, "drop_rtp_packets")           \
  X(RTCStatsMember<bool>, is_p2p, "is_p2p")                                   \
  X(RTCStatsMember<uint32_t>, gcc_min_req_bitrate, "gcc_min_req_bitrate")     \
  X(RTCStatsMember<uint64_t>, overuse_report, "overuse_report")               \
  X(RTCStatsMember<uint64_t>, passratio_report, "passratio_report")           \
  X(RTCStatsMember<uint32_t>, video_stall_threshold, "video_stall_threshold")

#define VEXO_META_NETWORK_UNLISTED_MEMBERS(X)                             \
  X(RTCStatsMember<uint32_t>, padding_bitrate_cfg_bps,                    \
    "padding_bitrate_cfg_bps")                                            \
  X(RTCStatsMember<uint32_t>, padding_bitrate_out_bps,                    \
    "padding_bitrate_out_bps")                                            \
  X(RTCStatsMember<uint32_t>, pacer_drop_rate_bps, "pacer_drop_rate_bps") \
  X(RTCStatsMember<uint32_t>, over_send_length, "over_send_length")

#define VEXO_AUDIO_SENDER_SESSION_INFO_MEMBERS(X)                       \
  X(RTCStatsMember<bool>, is_share, "is_share")                         \
  X(RTCStatsMember<int32_t>, network_quality, "network_quality")        \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")               \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")               \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")           \
  X(RTCStatsMember<uint32_t>, padding_bitrate, "padding_bitrate")       \
  X(RTCStatsMember<uint32_t>, total_rtcp_transmitted_bitrate,           \
    "total_rtcp_transmitted_bitrate")                                   \
  X(RTCStatsMember<uint32_t>, total_rtcp_received_bitrate,              \
    "total_rtcp_received_bitrate")                                      \
  X(RTCStatsMember<int32_t>, transport_type, "transport_type")          \
  X(RTCStatsMember<uint32_t>, max_bitrate, "max_bitrate")               \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")               \
  X(RTCStatsMember<uint32_t>, rtt_ms, "rtt_ms")                         \
  X(RTCStatsMember<uint32_t>, jitter, "jitter")                         \
  X(RTCStatsMember<double>, loss_ratio, "loss_ratio")                   \
  X(RTCStatsMember<double>, residual_loss_ratio, "residual_loss_ratio") \
  X(RTCStatsMember<uint32_t>, available_bitrate, "available_bitrate")   \
  X(RTCStatsMember<uint32_t>, downlink_media_bitrate,                   \
    "downlink_media_bitrate")                                           \
  X(RTCStatsMember<uint32_t>, bwa_input, "bwa_input")                   \
  X(RTCStatsMember<uint32_t>, bwa_result, "bwa_result")                 \
  X(RTCStatsMember<uint32_t>, input_media_bitrate, "input_media_bitrate")

#define VEXO_VIDEO_SENDER_SESSION_INFO_MEMBERS(X)                       \
  X(RTCStatsMember<bool>, is_share, "is_share")                         \
  X(RTCStatsMember<int32_t>, network_quality, "network_quality")        \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")               \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")               \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")           \
  X(RTCStatsMember<uint32_t>, padding_bitrate, "padding_bitrate")       \
  X(RTCStatsMember<uint32_t>, total_rtcp_transmitted_bitrate,           \
    "total_rtcp_transmitted_bitrate")                                   \
  X(RTCStatsMember<uint32_t>, total_rtcp_received_bitrate,              \
    "total_rtcp_received_bitrate")                                      \
  X(RTCStatsMember<int32_t>, transport_type, "transport_type")          \
  X(RTCStatsMember<uint32_t>, max_bitrate, "max_bitrate")               \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")               \
  X(RTCStatsMember<uint32_t>, rtt_ms, "rtt_ms")                         \
  X(RTCStatsMember<uint32_t>, jitter, "jitter")                         \
  X(RTCStatsMember<double>, loss_ratio, "loss_ratio")                   \
  X(RTCStatsMember<double>, residual_loss_ratio, "residual_loss_ratio") \
  X(RTCStatsMember<uint32_t>, available_bitrate, "available_bitrate")   \
  X(RTCStatsMember<uint32_t>, downlink_media_bitrate,                   \
    "downlink_media_bitrate")                                           \
  X(RTCStatsMember<uint32_t>, capture_width, "capture_width")           \
  X(RTCStatsMember<uint32_t>, capture_height, "capture_height")         \
  X(RTCStatsMember<uint32_t>, capture_framerate, "capture_framerate")   \
  X(RTCStatsMember<uint32_t>, bwa_input, "bwa_input")                   \
  X(RTCStatsMember<uint32_t>, bwa_result, "bwa_result")                 \
  X(RTCStatsMember<uint32_t>, input_media_bitrate, "input_media_bitrate")

// Audio and video receive sessions have the same members.
#define VEXO_RECEIVER_SESSION_INFO_MEMBERS(X)                                 \
  X(RTCStatsMember<bool>, is_share, "is_share")                               \
  X(RTCStatsMember<int32_t>, network_quality, "network_quality")              \
  X(RTCStatsMember<uint32_t>, fec_bitrate, "fec_bitrate")                     \
  X(RTCStatsMember<uint32_t>, rtx_bitrate, "rtx_bitrate")                     \
  X(RTCStatsMember<uint32_t>, media_bitrate, "media_bitrate")                 \
  X(RTCStatsMember<uint32_t>, total_rtcp_transmitted_bitrate,                 \
    "total_rtcp_transmitted_bitrate")                                         \
  X(RTCStatsMember<uint32_t>, total_rtcp_received_bitrate,                    \
    "total_rtcp_received_bitrate")                                            \
  X(RTCStatsMember<int32_t>, transport_type, "transport_type")                \
  X(RTCStatsMember<uint32_t>, max_bitrate, "max_bitrate")                     \
  X(RTCStatsMember<uint32_t>, rtp_bitrate, "rtp_bitrate")                     \
  X(RTCStatsMember<uint32_t>, round_trip_time, "round_trip_time")             \
  X(RTCStatsMember<uint32_t>, jitter, "jitter")                               \
  X(RTCStatsMember<double>, loss_ratio, "loss_ratio")                         \
  X(RTCStatsMember<double>, residual_loss_ratio, "residual_loss_ratio")       \
  X(RTCStatsMember<uint32_t>, fec_recovered, "fec_recovered")                 \
  X(RTCStatsMember<uint32_t>, rtx_recovered, "rtx_recovered")                 \
  X(RTCStatsMember<uint32_t>, srtp_unprotect_errors, "srtp_unprotect_errors") \
  X(RTCStatsMember<uint32_t>, srtcp_unprotect_errors, "srtcp_unprotect_errors")

#define VEXO_AUDIO_METADATA_INFO_MEMBERS(X)                                 \
  X(RTCStatsMember<bool>, is_sender, "is_sender")                           \
  X(RTCStatsMember<int32_t>, mic_volume, "mic_volume")                      \
  X(RTCStatsMember<int32_t>, speaker_sys_volume, "speaker_sys_volume")      \
  X(RTCStatsMember<int32_t>, speaker_app_volume, "speaker_app_volume")      \
  X(RTCStatsMember<int32_t>, mic_mute, "mic_mute")                          \
  X(RTCStatsMember<int32_t>, speaker_mute, "speaker_mute")                  \
  X(RTCStatsMember<int32_t>, aagc_volume, "AAGC_volume")                    \
  X(RTCStatsMember<double>, record_level, "record_level")                   \
  X(RTCStatsMember<double>, ns_outlevel, "NS_outlevel")                     \
  X(RTCStatsMember<double>, aec_outlevel, "AEC_outlevel")                   \
  X(RTCStatsMember<double>, agc_level, "AGC_level")                         \
  X(RTCStatsMember<double>, rnnoise_level, "RNNoise_level")                 \
  X(RTCStatsMember<double>, playback_level, "playback_level")               \
  X(RTCStatsMember<double>, mic_noise_level, "mic_noise_level")             \
  X(RTCStatsMember<double>, mic_noise_level_ns, "mic_noise_level_ns")       \
  X(RTCStatsMember<double>, mic_speech_level, "mic_speech_level")           \
  X(RTCStatsMember<double>, mic_snr, "mic_snr")                             \
  X(RTCStatsMember<uint32_t>, mic_aagc_type, "mic_aagc_type")               \
  X(RTCStatsMember<uint32_t>, mic_dagc_type, "mic_dagc_type")               \
  X(RTCStatsMember<int32_t>, ainr_type, "ainr_type")                        \
  X(RTCStatsMember<int32_t>, mic_aec_type, "mic_aec_type")                  \
  X(RTCStatsMember<bool>, echo_check, "echo_check")                         \
  X(RTCStatsMember<bool>, mic_anr, "mic_anr")                               \
  X(RTCStatsMember<int32_t>, declipper_count, "Declipper_count")            \
  X(RTCStatsMember<int32_t>, declipper_time, "Declipper_time")              \
  X(RTCStatsMember<bool>, howl_detect_switch, "howl_detect_switch")         \
  X(RTCStatsMember<int32_t>, howl_detect_nums, "howl_detect_nums")          \
  X(RTCStatsMember<bool>, howl_suppress_switch, "howl_suppress_switch")     \
  X(RTCStatsMember<int32_t>, howl_suppress_nums, "howl_suppress_nums")      \
  X(RTCStatsMember<bool>, aec_type_switch_enable, "aec_type_switch_enable") \
  X(RTCStatsMember<bool>, aec_type_switched, "aec_type_switched")           \
  X(RTCStatsMember<double>, adm_capture_duration, "adm_capture_duration")   \
  X(RTCStatsMember<double>, adm_capture_level, "adm_capture_level")         \
  X(RTCStatsMember<int32_t>, adm_capture_count, "adm_capture_count")        \
  X(RTCStatsMember<double>, adm_playback_duration, "adm_playback_duration") \
  X(RTCStatsMember<double>, adm_playback_level, "adm_playback_level")       \
  X(RTCStatsMember<int32_t>, adm_playback_count, "adm_playback_count")      \
  X(RTCStatsMember<double>, record_volume, "record_volume")                 \
  X(RTCStatsMember<double>, playback_volume, "playback_volume")             \
  X(RTCStatsMember<int32_t>, aux_level, "aux_level")                        \
  X(RTCStatsMember<double>, aux_duration, "aux_duration")                   \
  X(RTCStatsMember<bool>, adm_share_capture_started,                        \
    "adm_share_capture_started")                                            \
  X(RTCStatsMember<double>, adm_share_capture_duration,                     \
    "adm_share_capture_duration")                                           \
  X(RTCStatsMember<double>, adm_share_capture_level,                        \
    "adm_share_capture_level")                                              \
  X(RTCStatsMember<int32_t>, adm_share_capture_count,                       \
    "adm_share_capture_count")                                              \
  X(RTCStatsMember<double>, screen_volume, "screen_volume")                 \
  X(RTCStatsMember<double>, quality_score, "quality_score")                 \
  X(RTCStatsMember<double>, divergent_filter_fraction,                      \
    "divergent_filter_fraction")

// The entries of VexoAudioMetadataInfo::ToString, in text order: X(label,
// member field).
#define VEXO_AUDIO_METADATA_INFO_TEXT_ENTRIES(X)           \
  X("isSender", is_sender)                                 \
  X("micVolume", mic_volume)                               \
  X("spkSysVolume", speaker_sys_volume)                    \
  X("spkAppVolume", speaker_app_volume)                    \
  X("micMute", mic_mute)                                   \
  X("spkMute", speaker_mute)                               \
  X("AAGCVolume", aagc_volume)                             \
  X("recordLevel", record_level)                           \
  X("NSOutLevel", ns_outlevel)                             \
  X("AECOutLevel", aec_outlevel)                           \
  X("RNNoiseLevel", rnnoise_level)                         \
  X("AGCLevel", agc_level)                                 \
  X("playbackLevel", playback_level)                       \
  X("mic_noise_level", mic_noise_level)                    \
  X("mic_noise_level_ns", mic_noise_level_ns)              \
  X("mic_speech_level", mic_speech_level)                  \
  X("mic_snr", mic_snr)                                    \
  X("micAAGCType", mic_aagc_type)                          \
  X("micDAGCType", mic_dagc_type)                          \
  X("micAinrType", ainr_type)                              \
  X("micAECType", mic_aec_type)                            \
  X("echoCheckEnable", echo_check)                         \
  X("micAnrEnable", mic_anr)                               \
  X("DeclipperCount", declipper_count)                     \
  X("DeclipperTime", declipper_time)                       \
  X("admCaptureDuration", adm_capture_duration)            \
  X("admCaptureLevel", adm_capture_level)                  \
  X("admCaptureCount", adm_capture_count)                  \
  X("admPlaybackDuration", adm_playback_duration)          \
  X("admPlaybackLevel", adm_playback_level)                \
  X("admPlaybackCount", adm_playback_count)                \
  X("RecordVolume", record_volume)                         \
  X("PlaybackVolume", playback_volume)                     \
  X("admShareCaptureStarted", adm_share_capture_started)   \
  X("admShareCaptureDuration", adm_share_capture_duration) \
  X("admShareCaptureLevel", adm_share_capture_level)       \
  X("admShareCaptureCount", adm_share_capture_count)       \
  X("ShareInputVolume", screen_volume)                     \
  X("HowlDetectEnable", howl_detect_switch)                \
  X("HowlDetectNums", howl_detect_nums)                    \
  X("HowlSuppressEnable", howl_suppress_switch)            \
  X("HowlSuppressNums", howl_suppress_nums)                \
  X("AecTypeSwitchEnable", aec_type_switch_enable)         \
  X("AecTypeSwitched", aec_type_switched)                  \
  X("QualityScore", quality_score)                         \
  X("divergent_filter_fraction", divergent_filter_fraction)

#endif  // STATS_MODEL_RTCSTATS_MEMBER_LISTS_H_
