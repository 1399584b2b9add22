// Field lists of the media engine's per-track statistics records, one
// X-macro per record. A record field carries the quantity of the stats
// member of the same name; X(type, field, default) declares it. The
// *_COPIES lists pair each record field with the stats members that take
// its value unchanged, X(record field, stats member field); members whose
// value is computed are filled by the producers themselves.
#ifndef MEDIA_ENGINE_PERF_NBR_REPORT_RECORD_FIELDS_H_
#define MEDIA_ENGINE_PERF_NBR_REPORT_RECORD_FIELDS_H_

#define VEXO_AUDIO_SEND_RECORD_FIELDS(X)             \
  X(std::string, audio_layer, {})                    \
  X(int32_t, record_sample_rate, {})                 \
  X(uint32_t, record_channels, {})                   \
  X(double, audio_level, 127.0)                      \
  X(double, audio_level_right, 127.0)                \
  X(double, total_audio_energy, {})                  \
  X(bool, aec_enabled, {})                           \
  X(bool, agc_enabled, {})                           \
  X(bool, ns_enabled, {})                            \
  X(bool, loudnorm_enabled, {})                      \
  X(bool, aec_type_switch_enable, {})                \
  X(bool, aec_type_switched, {})                     \
  X(double, quality_score, {})                       \
  X(bool, record_started, {})                        \
  X(double, echo_return_loss, {})                    \
  X(double, echo_return_loss_enhancement, {})        \
  X(int32_t, echo_delay_median_ms, {})               \
  X(double, residual_echo_likelihood, {})            \
  X(double, residual_echo_likelihood_recent_max, {}) \
  X(int32_t, enc_input_sample_rate, {})              \
  X(uint32_t, enc_input_channels, {})                \
  X(int32_t, enc_frame_length, {})                   \
  X(int32_t, encoder_sample_rate, {})                \
  X(std::string, codec_name, "null")                 \
  X(uint32_t, encoder_channels, {})                  \
  X(int32_t, enc_target_bitratebps, {})              \
  X(uint32_t, enc_dtx_cnt, {})                       \
  X(uint32_t, enc_fec_offset, {})                    \
  X(double, total_samples_duration, {})              \
  X(uint32_t, aec_mode, {})                          \
  X(int32_t, agc_mode, {})                           \
  X(uint32_t, ans_mode, {})                          \
  X(double, denoise_db, {})                          \
  X(double, agc_db, {})                              \
  X(bool, enc_input_mute, {})                        \
  X(double, enc_input_gain, {})                      \
  X(std::string, input_stream_name, {})              \
  X(int32_t, input_stream_state, {})                 \
  X(bool, impact_device, {})                         \
  X(double, input_sink_rtf, {})                      \
  X(double, input_sink_frame_rate, {})               \
  X(uint32_t, mix_source, {})                        \
  X(int32_t, mix_out_level, {})                      \
  X(double, enc_input_level, {})                     \
  X(double, enc_input_duration, {})                  \
  X(double, enc_input_energy, {})                    \
  X(double, record_frame_rate, {})                   \
  X(double, prep_nolinear_process_suppression, {})   \
  X(int32_t, prep_sample_rate, {})                   \
  X(int32_t, prep_channel_number, {})                \
  X(bool, prep_vad_enable, {})                       \
  X(bool, prep_vad_enable_process, {})               \
  X(int32_t, prep_vad_level, {})                     \
  X(double, prep_vad_process_rate, {})               \
  X(double, prep_vad_process_power_rate, {})         \
  X(double, prep_aec_rtf, {})                        \
  X(double, prep_ans_rtf, {})                        \
  X(double, prep_agc_rtf, {})                        \
  X(double, vocal_loudnorm_rtf, {})                  \
  X(double, prep_vad_rtf, {})                        \
  X(int32_t, peltra_ns_model_state, {})              \
  X(double, enc_rtf, {})                             \
  X(double, enc_inband_fec_rate, {})                 \
  X(uint32_t, enc_inband_fec_lossrate, {})           \
  X(int32_t, select_mic, {})                         \
  X(int32_t, select_mic_input_level, {})             \
  X(int32_t, select_mic_output_level, {})            \
  X(std::string, audio_router, {})                   \
  X(uint32_t, aec_channel_mode, {})                  \
  X(bool, prep_front_aec_enable, {})                 \
  X(int32_t, prep_front_aec_mode, {})                \
  X(int32_t, prep_front_aec_delay_ms, {})            \
  X(int32_t, prep_front_aec_level, {})               \
  X(int32_t, prep_aec_scene, {})                     \
  X(int32_t, prep_front_filter_input_level, {})      \
  X(double, prep_front_filter_rtf, {})               \
  X(int32_t, prep_front_filter_output_level, {})     \
  X(int32_t, prep_back_filter_input_level, {})       \
  X(double, prep_back_filter_rtf, {})                \
  X(int32_t, prep_back_filter_output_level, {})      \
  X(double, aec_input_level, {})                     \
  X(double, aec_output_level, {})                    \
  X(double, ans_output_level, {})                    \
  X(double, agc_output_level, {})                    \
  X(double, vocal_loudnorm_input_level, {})          \
  X(double, vocal_loudnorm_output_level, {})         \
  X(double, screen_user_volume, {})                  \
  X(double, screen_level, {})                        \
  X(double, screen_total_energy, {})                 \
  X(double, screen_total_duration, {})               \
  X(std::string, audio_device_mode, {})              \
  X(int32_t, prep_channel_select, {})                \
  X(double, mic_noise_level, {})                     \
  X(double, mic_noise_level_ns, {})                  \
  X(double, mic_speech_level, {})                    \
  X(double, mic_snr, {})                             \
  X(int32_t, mic_volume, {})                         \
  X(int32_t, mic_mute, {})                           \
  X(bool, adm_share_capture_started, {})             \
  X(double, adm_share_capture_duration, {})          \
  X(double, screen_input_level, {})                  \
  X(int32_t, aagc_volume, {})                        \
  X(double, rnnoise_level, {})                       \
  X(double, playback_level, {})                      \
  X(bool, echo_check_enable, {})                     \
  X(bool, mic_anr_enable, {})                        \
  X(uint32_t, mic_ainr_type, {})                     \
  X(int32_t, declipper_count, {})                    \
  X(int32_t, declipper_time, {})                     \
  X(bool, prep_hs_enable, {})                        \
  X(int32_t, prep_hs_status_total, {})               \
  X(bool, prep_hs_suppress_enable, {})               \
  X(int32_t, prep_hs_suppress_status_total, {})      \
  X(uint32_t, mic_aagc_type, {})                     \
  X(uint32_t, mic_dagc_type, {})                     \
  X(int32_t, aec_delay_estimate, {})                 \
  X(int32_t, diagnose_delay, {})                     \
  X(int32_t, aec_delay_change, {})                   \
  X(int32_t, diagnose_delay_change, {})              \
  X(int32_t, delay_diff, {})                         \
  X(double, nlp_db, {})                              \
  X(int32_t, echo_delay_used, {})                    \
  X(int32_t, ref_duration, {})                       \
  X(int32_t, ref_miss_num, {})                       \
  X(double, divergent_filter_fraction, {})           \
  X(uint32_t, packets_sent, {})                      \
  X(int32_t, retransmit_bitratebps, {})              \
  X(int32_t, media_bitratebps, {})                   \
  X(int32_t, transmit_bitratebps, {})                \
  X(uint64_t, bytes_sent, {})                        \
  X(int64_t, rtt, {})                                \
  X(int32_t, send_bwe, {})                           \
  X(int32_t, fec_bitratebps, {})                     \
  X(double, uplink_lostrate, {})                     \
  X(double, bandwidth, {})                           \
  X(double, fraction_lost, {})                       \
  X(int32_t, local_tx_quality, {})                   \
  X(int32_t, send_qoe_level, {})                     \
  X(int32_t, network_quality, {})                    \
  X(int32_t, encryption_time_spend, {})              \
  X(uint32_t, nack_count, {})                        \
  X(uint32_t, allocated_bitrate, {})                 \
  X(uint32_t, downlink_media_br, {})                 \
  X(uint32_t, max_rtx_duration, {})                  \
  X(uint32_t, max_rtx_times, {})                     \
  X(uint32_t, pacer_queue_delay, {})                 \
  X(int32_t, sei_bitrate_bps, {})                    \
  X(uint32_t, stream_sync_info_count, {})            \
  X(uint32_t, input_media_bitrate, {})

#define VEXO_AUDIO_SEND_RECORD_TRACK_COPIES(X)                                \
  X(audio_layer, audio_layer)                                                 \
  X(record_sample_rate, record_sample_rate)                                   \
  X(record_channels, record_channels)                                         \
  X(audio_level, audio_level)                                                 \
  X(audio_level_right, audio_level_right)                                     \
  X(total_audio_energy, total_audio_energy)                                   \
  X(aec_enabled, aec_enabled)                                                 \
  X(agc_enabled, agc_enabled)                                                 \
  X(ns_enabled, ns_enabled)                                                   \
  X(loudnorm_enabled, loudnorm_enabled)                                       \
  X(aec_type_switch_enable, aec_type_switch_enable)                           \
  X(aec_type_switch_enable, aec_type_switch_enable_2)                         \
  X(aec_type_switched, aec_type_switched)                                     \
  X(quality_score, quality_score)                                             \
  X(record_started, record_started)                                           \
  X(echo_return_loss, echo_return_loss)                                       \
  X(echo_return_loss_enhancement, echo_return_loss_enhancement)               \
  X(echo_delay_median_ms, echo_delay_median_ms)                               \
  X(residual_echo_likelihood, residual_echo_likelihood)                       \
  X(residual_echo_likelihood_recent_max, residual_echo_likelihood_recent_max) \
  X(enc_input_sample_rate, enc_input_sample_rate)                             \
  X(enc_input_channels, enc_input_channels)                                   \
  X(enc_frame_length, enc_frame_length)                                       \
  X(encoder_sample_rate, encoder_sample_rate)                                 \
  X(codec_name, codec_name)                                                   \
  X(encoder_channels, encoder_channels)                                       \
  X(enc_target_bitratebps, enc_target_bitratebps)                             \
  X(enc_dtx_cnt, enc_dtx_cnt)                                                 \
  X(enc_fec_offset, enc_fec_offset)                                           \
  X(total_samples_duration, total_samples_duration)                           \
  X(total_samples_duration, total_samples_duration_2)                         \
  X(aec_mode, aec_mode)                                                       \
  X(agc_mode, agc_mode)                                                       \
  X(agc_mode, agc_mode_2)                                                     \
  X(ans_mode, ans_mode)                                                       \
  X(denoise_db, denoise_db)                                                   \
  X(agc_db, agc_db)                                                           \
  X(enc_input_mute, enc_input_mute)                                           \
  X(enc_input_gain, enc_input_gain)                                           \
  X(input_stream_name, input_stream_name)                                     \
  X(input_stream_state, input_stream_state)                                   \
  X(impact_device, impact_device)                                             \
  X(input_sink_rtf, input_sink_rtf)                                           \
  X(input_sink_frame_rate, input_sink_frame_rate)                             \
  X(mix_source, mix_source)                                                   \
  X(mix_out_level, mix_out_level)                                             \
  X(enc_input_level, enc_input_level)                                         \
  X(enc_input_duration, enc_input_duration)                                   \
  X(enc_input_energy, enc_input_energy)                                       \
  X(record_frame_rate, record_frame_rate)                                     \
  X(prep_nolinear_process_suppression, prep_nolinear_process_suppression)     \
  X(prep_sample_rate, prep_sample_rate)                                       \
  X(prep_channel_number, prep_channel_number)                                 \
  X(prep_vad_enable, prep_vad_enable)                                         \
  X(prep_vad_enable_process, prep_vad_enable_process)                         \
  X(prep_vad_level, prep_vad_level)                                           \
  X(prep_vad_process_rate, prep_vad_process_rate)                             \
  X(prep_vad_process_power_rate, prep_vad_process_power_rate)                 \
  X(prep_aec_rtf, prep_aec_rtf)                                               \
  X(prep_ans_rtf, prep_ans_rtf)                                               \
  X(prep_agc_rtf, prep_agc_rtf)                                               \
  X(vocal_loudnorm_rtf, vocal_loudnorm_rtf)                                   \
  X(prep_vad_rtf, prep_vad_rtf)                                               \
  X(peltra_ns_model_state, peltra_ns_model_state)                             \
  X(enc_rtf, enc_rtf)                                                         \
  X(enc_inband_fec_rate, enc_inband_fec_rate)                                 \
  X(enc_inband_fec_lossrate, enc_inband_fec_lossrate)                         \
  X(select_mic, select_mic)                                                   \
  X(select_mic_input_level, select_mic_input_level)                           \
  X(select_mic_output_level, select_mic_output_level)                         \
  X(audio_router, audio_router)                                               \
  X(aec_channel_mode, aec_channel_mode)                                       \
  X(prep_front_aec_enable, prep_front_aec_enable)                             \
  X(prep_front_aec_mode, prep_front_aec_mode)                                 \
  X(prep_front_aec_delay_ms, prep_front_aec_delay_ms)                         \
  X(prep_front_aec_level, prep_front_aec_level)                               \
  X(prep_aec_scene, prep_aec_scene)                                           \
  X(prep_front_filter_input_level, prep_front_filter_input_level)             \
  X(prep_front_filter_rtf, prep_front_filter_rtf)                             \
  X(prep_front_filter_output_level, prep_front_filter_output_level)           \
  X(prep_back_filter_input_level, prep_back_filter_input_level)               \
  X(prep_back_filter_rtf, prep_back_filter_rtf)                               \
  X(prep_back_filter_output_level, prep_back_filter_output_level)             \
  X(aec_input_level, aec_input_level)                                         \
  X(aec_output_level, aec_output_level)                                       \
  X(ans_output_level, ans_output_level)                                       \
  X(agc_output_level, agc_output_level)                                       \
  X(vocal_loudnorm_input_level, vocal_loudnorm_input_level)                   \
  X(vocal_loudnorm_output_level, vocal_loudnorm_output_level)                 \
  X(screen_user_volume, screen_user_volume)                                   \
  X(screen_level, screen_level)                                               \
  X(screen_total_energy, screen_total_energy)                                 \
  X(screen_total_duration, screen_total_duration)                             \
  X(audio_device_mode, audio_device_mode)                                     \
  X(prep_channel_select, prep_channel_select)                                 \
  X(mic_noise_level, mic_noise_level)                                         \
  X(mic_noise_level_ns, mic_noise_level_ns)                                   \
  X(mic_speech_level, mic_speech_level)                                       \
  X(mic_snr, mic_snr)                                                         \
  X(mic_volume, mic_volume)                                                   \
  X(mic_mute, mic_mute)                                                       \
  X(adm_share_capture_started, adm_share_capture_started)                     \
  X(adm_share_capture_duration, adm_share_capture_duration)                   \
  X(screen_input_level, screen_input_level)                                   \
  X(aagc_volume, aagc_volume)                                                 \
  X(rnnoise_level, rnnoise_level)                                             \
  X(playback_level, playback_level)                                           \
  X(echo_check_enable, echo_check_enable)                                     \
  X(mic_anr_enable, mic_anr_enable)                                           \
  X(mic_ainr_type, mic_ainr_type)                                             \
  X(declipper_count, declipper_count)                                         \
  X(declipper_time, declipper_time)                                           \
  X(prep_hs_enable, prep_hs_enable)                                           \
  X(prep_hs_status_total, prep_hs_status_total)                               \
  X(prep_hs_suppress_enable, prep_hs_suppress_enable)                         \
  X(prep_hs_suppress_status_total, prep_hs_suppress_status_total)             \
  X(mic_aagc_type, mic_aagc_type)                                             \
  X(mic_dagc_type, mic_dagc_type)                                             \
  X(aec_delay_estimate, aec_delay_estimate)                                   \
  X(diagnose_delay, diagnose_delay)                                           \
  X(aec_delay_change, aec_delay_change)                                       \
  X(diagnose_delay_change, diagnose_delay_change)                             \
  X(delay_diff, delay_diff)                                                   \
  X(nlp_db, nlp_db)                                                           \
  X(echo_delay_used, echo_delay_used)                                         \
  X(ref_duration, ref_duration)                                               \
  X(ref_miss_num, ref_miss_num)                                               \
  X(divergent_filter_fraction, divergent_filter_fraction)

#define VEXO_AUDIO_SEND_RECORD_RTP_COPIES(X)        \
  X(packets_sent, packets_sent)                     \
  X(retransmit_bitratebps, retransmit_bitratebps)   \
  X(media_bitratebps, media_bitratebps)             \
  X(media_bitratebps, media_bitratebps_2)           \
  X(transmit_bitratebps, transmit_bitratebps)       \
  X(bytes_sent, bytes_sent)                         \
  X(rtt, rtt)                                       \
  X(send_bwe, send_bwe)                             \
  X(fec_bitratebps, fec_bitratebps)                 \
  X(uplink_lostrate, uplink_lostrate)               \
  X(bandwidth, bandwidth)                           \
  X(fraction_lost, fraction_lost)                   \
  X(local_tx_quality, local_tx_quality)             \
  X(send_qoe_level, send_qoe_level)                 \
  X(network_quality, network_quality)               \
  X(encryption_time_spend, encryption_time_spend)   \
  X(nack_count, nack_count)                         \
  X(allocated_bitrate, allocated_bitrate)           \
  X(downlink_media_br, downlink_media_br)           \
  X(max_rtx_duration, max_rtx_duration)             \
  X(max_rtx_times, max_rtx_times)                   \
  X(pacer_queue_delay, pacer_queue_delay)           \
  X(sei_bitrate_bps, sei_bitrate_bps)               \
  X(stream_sync_info_count, stream_sync_info_count) \
  X(input_media_bitrate, input_media_bitrate)

#define VEXO_AUDIO_RECEIVE_RECORD_FIELDS(X)            \
  X(std::string, audio_layer, {})                      \
  X(double, audio_level, 127.0)                        \
  X(double, audio_level_right, 127.0)                  \
  X(bool, play_started, {})                            \
  X(double, total_audio_energy, {})                    \
  X(double, total_samples_duration, {})                \
  X(uint32_t, playout_sample_rate, {})                 \
  X(uint32_t, playout_channels, {})                    \
  X(bool, post_enable_eq, {})                          \
  X(bool, post_enable_drc, {})                         \
  X(uint32_t, post_sample_rate, {})                    \
  X(uint32_t, post_channel_num, {})                    \
  X(int32_t, post_filter_input_level, {})              \
  X(int32_t, post_filter_output_level, {})             \
  X(double, post_filter_rtf, {})                       \
  X(double, premix_filter_rtf, {})                     \
  X(double, premix_filter_input_level, {})             \
  X(double, premix_filter_output_level, {})            \
  X(int32_t, headset_monitor_gain, {})                 \
  X(int32_t, play_out_gain, {})                        \
  X(uint32_t, decoding_muted_output, {})               \
  X(double, recv_audio_level, 127.0)                   \
  X(double, recv_audio_energy, {})                     \
  X(double, recv_audio_duration, {})                   \
  X(std::string, codec_name, "null")                   \
  X(uint32_t, dec_sample_rate, {})                     \
  X(uint32_t, dec_channels, {})                        \
  X(uint32_t, dec_frame_length, {})                    \
  X(uint32_t, dec_output_sample, {})                   \
  X(int32_t, jb_target_level, {})                      \
  X(uint32_t, audio_jb_min_delay, {})                  \
  X(uint32_t, delay_estimate_ms, {})                   \
  X(uint64_t, jitter_buffer_emitted_count, {})         \
  X(uint64_t, jitter_buffer_flushes, {})               \
  X(double, accelerate_rate, {})                       \
  X(double, preemptive_expand_rate, {})                \
  X(uint64_t, delayed_packet_outage_samples, {})       \
  X(uint32_t, decoding_normal_count, {})               \
  X(uint32_t, decoding_plc_count, {})                  \
  X(double, expand_rate, {})                           \
  X(double, speech_expand_rate, {})                    \
  X(uint32_t, decoding_cng, {})                        \
  X(uint32_t, decoding_plc_cng, {})                    \
  X(uint64_t, concealed_samples, {})                   \
  X(uint64_t, concealment_events, {})                  \
  X(uint64_t, total_samples_received, {})              \
  X(uint32_t, dec_dtx_cnt, {})                         \
  X(uint32_t, post_delay, {})                          \
  X(double, avg_jitter_buffer_delay_ms, {})            \
  X(double, fec_decoded_rate, {})                      \
  X(double, fec_discarded_rate, {})                    \
  X(double, rtx_decoded_rate, {})                      \
  X(double, rtx_discarded_rate, {})                    \
  X(double, playout_frame_rate, {})                    \
  X(double, decoder_rtf, {})                           \
  X(uint32_t, decoding_inbandfec_count, {})            \
  X(int32_t, aux_level, {})                            \
  X(double, aux_duration, {})                          \
  X(uint32_t, tarsi_dec1_stream_cnt, {})               \
  X(uint32_t, tarsi_dec2_stream_cnt, {})               \
  X(int32_t, speaker_sys_volume, {})                   \
  X(int32_t, speaker_app_volume, {})                   \
  X(int32_t, speaker_mute, {})                         \
  X(uint32_t, jb_base_delay, {})                       \
  X(uint32_t, jb_max_peak_delay, {})                   \
  X(uint32_t, jb_disorder_delay, {})                   \
  X(double, jb_pkt_lost_ratio, {})                     \
  X(double, jb_pkt_late_ratio, {})                     \
  X(uint64_t, jb_overflows, {})                        \
  X(uint32_t, jb_starvation_cnt, {})                   \
  X(bool, local_long_term_mute, {})                    \
  X(double, ducking_rtf, {})                           \
  X(int32_t, ducking_aux_input_level, {})              \
  X(int32_t, ducking_aux_output_level, {})             \
  X(int32_t, ducking_speech_input_level, {})           \
  X(int32_t, ducking_speech_output_level, {})          \
  X(bool, playback_post_enable, {})                    \
  X(bool, playback_downmix_enable, {})                 \
  X(int32_t, playback_post_input_level, {})            \
  X(int32_t, playback_post_output_level, {})           \
  X(uint32_t, jitter_buffer_ms, {})                    \
  X(double, bandwidth, {})                             \
  X(uint32_t, packets_received, {})                    \
  X(double, fraction_lost, {})                         \
  X(uint32_t, consecutive_lost_max, {})                \
  X(uint32_t, consecutive_lost_times, {})              \
  X(int32_t, nack_list_size, {})                       \
  X(uint64_t, bytes_received, {})                      \
  X(uint32_t, total_rtt_ms, {})                        \
  X(uint32_t, rttms, {})                               \
  X(int32_t, recv_fec_bitratebps, {})                  \
  X(int32_t, recv_retransmit_bitratebps, {})           \
  X(int32_t, recv_media_bitratebps, {})                \
  X(uint32_t, e2e_delay_ms, {})                        \
  X(uint32_t, downlink_media_br, {})                   \
  X(double, downlink_lostrate, {})                     \
  X(uint32_t, retrans_cost_delay_infor, {})            \
  X(uint32_t, retrans_recovered_packets_infor, {})     \
  X(uint32_t, retrans_request_times_infor, {})         \
  X(uint32_t, retrans_fec_lossrate_infor, {})          \
  X(uint32_t, fec_group_packets_infor, {})             \
  X(uint32_t, fec_cost_delay_infor, {})                \
  X(uint32_t, fec_fail_group_packets_infor, {})        \
  X(uint32_t, fec_fail_group_nums, {})                 \
  X(uint32_t, fec_recovered_reasons_infor, {})         \
  X(uint32_t, mlos, {})                                \
  X(uint32_t, retrans_fec_mix_recovered_frames, {})    \
  X(uint32_t, damaged_frames_recovered_infor, {})      \
  X(uint32_t, jitterbuffer_out_bitrate, {})            \
  X(uint32_t, fec_group_recovered_infor, {})           \
  X(uint32_t, retrans_failed_infor, {})                \
  X(uint32_t, encryption_time_spend, {})               \
  X(bool, packet_trigger, {})                          \
  X(int32_t, remote_rx_quality, {})                    \
  X(int32_t, remote_tx_quality, {})                    \
  X(int32_t, remote_tx_qoe_quality, {})                \
  X(int32_t, local_rx_quality, {})                     \
  X(int32_t, recv_qoe_level, {})                       \
  X(int32_t, network_quality, {})                      \
  X(uint32_t, audio_stall_time, {})                    \
  X(uint32_t, audio_stall_count, {})                   \
  X(std::vector<int64_t>, stall_start_time, {})        \
  X(std::vector<uint32_t>, stall_segment_duration, {}) \
  X(uint32_t, nack_count, {})                          \
  X(uint32_t, cap_to_enc_elapse, {})                   \
  X(uint64_t, stuck_times, {})                         \
  X(uint64_t, active_length, {})                       \
  X(uint64_t, stuck_length, {})                        \
  X(uint32_t, nack_recovered, {})                      \
  X(uint32_t, playback_count, {})                      \
  X(uint64_t, dtx_ms, {})                              \
  X(uint32_t, residual_loss_pr, {})                    \
  X(uint32_t, receive_stream_sync_info_count, {})

#define VEXO_AUDIO_RECEIVE_RECORD_TRACK_COPIES(X)                 \
  X(audio_layer, audio_layer)                                     \
  X(audio_level, audio_level)                                     \
  X(audio_level_right, audio_level_right)                         \
  X(play_started, play_started)                                   \
  X(total_audio_energy, total_audio_energy)                       \
  X(total_samples_duration, total_samples_duration)               \
  X(total_samples_duration, total_samples_duration_2)             \
  X(playout_sample_rate, playout_sample_rate)                     \
  X(playout_channels, playout_channels)                           \
  X(post_enable_eq, post_enable_eq)                               \
  X(post_enable_drc, post_enable_drc)                             \
  X(post_sample_rate, post_sample_rate)                           \
  X(post_channel_num, post_channel_num)                           \
  X(post_filter_input_level, post_filter_input_level)             \
  X(post_filter_output_level, post_filter_output_level)           \
  X(post_filter_rtf, post_filter_rtf)                             \
  X(premix_filter_rtf, premix_filter_rtf)                         \
  X(premix_filter_input_level, premix_filter_input_level)         \
  X(premix_filter_output_level, premix_filter_output_level)       \
  X(headset_monitor_gain, headset_monitor_gain)                   \
  X(play_out_gain, play_out_gain)                                 \
  X(decoding_muted_output, decoding_muted_output)                 \
  X(recv_audio_level, recv_audio_level)                           \
  X(recv_audio_energy, recv_audio_energy)                         \
  X(recv_audio_duration, recv_audio_duration)                     \
  X(codec_name, codec_name)                                       \
  X(dec_sample_rate, dec_sample_rate)                             \
  X(dec_channels, dec_channels)                                   \
  X(dec_frame_length, dec_frame_length)                           \
  X(dec_output_sample, dec_output_sample)                         \
  X(jb_target_level, jb_target_level)                             \
  X(audio_jb_min_delay, audio_jb_min_delay)                       \
  X(delay_estimate_ms, delay_estimate_ms)                         \
  X(jitter_buffer_emitted_count, jitter_buffer_emitted_count)     \
  X(jitter_buffer_flushes, jitter_buffer_flushes)                 \
  X(accelerate_rate, accelerate_rate)                             \
  X(preemptive_expand_rate, preemptive_expand_rate)               \
  X(delayed_packet_outage_samples, delayed_packet_outage_samples) \
  X(decoding_normal_count, decoding_normal_count)                 \
  X(decoding_plc_count, decoding_plc_count)                       \
  X(expand_rate, expand_rate)                                     \
  X(speech_expand_rate, speech_expand_rate)                       \
  X(decoding_cng, decoding_cng)                                   \
  X(decoding_plc_cng, decoding_plc_cng)                           \
  X(concealed_samples, concealed_samples)                         \
  X(concealment_events, concealment_events)                       \
  X(total_samples_received, total_samples_received)               \
  X(dec_dtx_cnt, dec_dtx_cnt)                                     \
  X(post_delay, post_delay)                                       \
  X(avg_jitter_buffer_delay_ms, avg_jitter_buffer_delay_ms)       \
  X(fec_decoded_rate, fec_decoded_rate)                           \
  X(fec_discarded_rate, fec_discarded_rate)                       \
  X(rtx_decoded_rate, rtx_decoded_rate)                           \
  X(rtx_discarded_rate, rtx_discarded_rate)                       \
  X(playout_frame_rate, playout_frame_rate)                       \
  X(decoder_rtf, decoder_rtf)                                     \
  X(decoding_inbandfec_count, decoding_inbandfec_count)           \
  X(aux_level, aux_level)                                         \
  X(aux_duration, aux_duration)                                   \
  X(tarsi_dec1_stream_cnt, tarsi_dec1_stream_cnt)                 \
  X(tarsi_dec2_stream_cnt, tarsi_dec2_stream_cnt)                 \
  X(speaker_sys_volume, speaker_sys_volume)                       \
  X(speaker_app_volume, speaker_app_volume)                       \
  X(speaker_mute, speaker_mute)                                   \
  X(jb_base_delay, jb_base_delay)                                 \
  X(jb_max_peak_delay, jb_max_peak_delay)                         \
  X(jb_disorder_delay, jb_disorder_delay)                         \
  X(jb_pkt_lost_ratio, jb_pkt_lost_ratio)                         \
  X(jb_pkt_late_ratio, jb_pkt_late_ratio)                         \
  X(jb_overflows, jb_overflows)                                   \
  X(jb_starvation_cnt, jb_starvation_cnt)                         \
  X(local_long_term_mute, local_long_term_mute)                   \
  X(ducking_rtf, ducking_rtf)                                     \
  X(ducking_aux_input_level, ducking_aux_input_level)             \
  X(ducking_aux_output_level, ducking_aux_output_level)           \
  X(ducking_speech_input_level, ducking_speech_input_level)       \
  X(ducking_speech_output_level, ducking_speech_output_level)     \
  X(playback_post_enable, playback_post_enable)                   \
  X(playback_downmix_enable, playback_downmix_enable)             \
  X(playback_post_input_level, playback_post_input_level)         \
  X(playback_post_output_level, playback_post_output_level)

#define VEXO_AUDIO_RECEIVE_RECORD_RTP_COPIES(X)                         \
  X(jitter_buffer_ms, jitter_buffer_ms)                                 \
  X(bandwidth, bandwidth)                                               \
  X(packets_received, packets_received)                                 \
  X(fraction_lost, fraction_lost)                                       \
  X(consecutive_lost_max, consecutive_lost_max)                         \
  X(consecutive_lost_times, consecutive_lost_times)                     \
  X(nack_list_size, nack_list_size)                                     \
  X(bytes_received, bytes_received)                                     \
  X(total_rtt_ms, total_rtt_ms)                                         \
  X(rttms, rttms)                                                       \
  X(recv_fec_bitratebps, recv_fec_bitratebps)                           \
  X(recv_retransmit_bitratebps, recv_retransmit_bitratebps)             \
  X(recv_media_bitratebps, recv_media_bitratebps)                       \
  X(e2e_delay_ms, e2e_delay_ms)                                         \
  X(downlink_media_br, downlink_media_br)                               \
  X(downlink_lostrate, downlink_lostrate)                               \
  X(retrans_cost_delay_infor, retrans_cost_delay_infor)                 \
  X(retrans_recovered_packets_infor, retrans_recovered_packets_infor)   \
  X(retrans_request_times_infor, retrans_request_times_infor)           \
  X(retrans_fec_lossrate_infor, retrans_fec_lossrate_infor)             \
  X(fec_group_packets_infor, fec_group_packets_infor)                   \
  X(fec_cost_delay_infor, fec_cost_delay_infor)                         \
  X(fec_fail_group_packets_infor, fec_fail_group_packets_infor)         \
  X(fec_fail_group_nums, fec_fail_group_nums)                           \
  X(fec_recovered_reasons_infor, fec_recovered_reasons_infor)           \
  X(mlos, mlos)                                                         \
  X(retrans_fec_mix_recovered_frames, retrans_fec_mix_recovered_frames) \
  X(damaged_frames_recovered_infor, damaged_frames_recovered_infor)     \
  X(jitterbuffer_out_bitrate, jitterbuffer_out_bitrate)                 \
  X(fec_group_recovered_infor, fec_group_recovered_infor)               \
  X(retrans_failed_infor, retrans_failed_infor)                         \
  X(encryption_time_spend, encryption_time_spend)                       \
  X(packet_trigger, packet_trigger)                                     \
  X(remote_rx_quality, remote_rx_quality)                               \
  X(remote_tx_quality, remote_tx_quality)                               \
  X(remote_tx_qoe_quality, remote_tx_qoe_quality)                       \
  X(local_rx_quality, local_rx_quality)                                 \
  X(recv_qoe_level, recv_qoe_level)                                     \
  X(network_quality, network_quality)                                   \
  X(audio_stall_time, audio_stall_time)                                 \
  X(audio_stall_count, audio_stall_count)                               \
  X(stall_start_time, stall_start_time)                                 \
  X(stall_segment_duration, stall_segment_duration)                     \
  X(nack_count, nack_count)                                             \
  X(cap_to_enc_elapse, cap_to_enc_elapse)                               \
  X(stuck_times, stuck_times)                                           \
  X(active_length, active_length)                                       \
  X(stuck_length, stuck_length)                                         \
  X(nack_recovered, nack_recovered)                                     \
  X(playback_count, playback_count)                                     \
  X(dtx_ms, dtx_ms)                                                     \
  X(residual_loss_pr, residual_loss_pr)                                 \
  X(receive_stream_sync_info_count, receive_stream_sync_info_count)

#define VEXO_VIDEO_SEND_RECORD_FIELDS(X)                \
  X(uint32_t, orignal_input_framerate, {})              \
  X(uint32_t, cap_width, {})                            \
  X(uint32_t, cap_height, {})                           \
  X(uint32_t, cap_stall_200, {})                        \
  X(uint32_t, cap_stall_300, {})                        \
  X(uint32_t, cap_stall_400, {})                        \
  X(uint32_t, cap_stall_500, {})                        \
  X(uint32_t, cap_stall, {})                            \
  X(uint64_t, cap_frame_nums, {})                       \
  X(uint64_t, screen_duplicate_framedrop_count, {})     \
  X(uint32_t, iframe_sr_psnr, {})                       \
  X(uint32_t, pframe_sr_psnr, {})                       \
  X(uint32_t, iframe_bicubic_psnr, {})                  \
  X(uint32_t, pframe_bicubic_psnr, {})                  \
  X(uint64_t, video_strategy_status_send, {})           \
  X(std::string, video_callbak_event, {})               \
  X(uint32_t, active_sim_streams, {})                   \
  X(uint32_t, on_demand_streams, {})                    \
  X(uint32_t, perf_active_streams, {})                  \
  X(double, encode_score, {})                           \
  X(double, overall_score, {})                          \
  X(std::string, content_type, {})                      \
  X(std::string, codec_name, "unknown")                 \
  X(std::string, room_codec, {})                        \
  X(std::string, gear_pos, {})                          \
  X(std::string, codec_implementation_name, {})         \
  X(std::vector<uint32_t>, encode_parse_stream, {})     \
  X(std::string, decoder_name, {})                      \
  X(uint32_t, video_decoder_cache_frame_count, {})      \
  X(std::vector<uint32_t>, video_dec_pixelformat, {})   \
  X(std::vector<uint32_t>, video_dec_memorytype, {})    \
  X(uint64_t, dec_frames_detailed_failed_count, {})     \
  X(uint32_t, video_dec_bitrate, {})                    \
  X(uint32_t, pre_dec_stall_500, {})                    \
  X(uint32_t, post_dec_stall_500, {})                   \
  X(uint32_t, decode_elapse, {})                        \
  X(int32_t, send_bwe, {})                              \
  X(int32_t, gcc_delay_base_bitratebps, {})             \
  X(int32_t, gcc_bwe_incomingbps, {})                   \
  X(int32_t, gcc_new_bitratebps, {})                    \
  X(uint32_t, probing_bps, {})                          \
  X(int32_t, target_transmit_bitratebps, {})            \
  X(int32_t, target_media_bitratebps, {})               \
  X(int32_t, target_packetization_bitratebps, {})       \
  X(int32_t, send_queue_size, {})                       \
  X(int32_t, send_queue_max, {})                        \
  X(int32_t, packetization_bitratebps, {})              \
  X(double, uplink_lostrate, {})                        \
  X(uint32_t, nack_count, {})                           \
  X(uint32_t, fir_count, {})                            \
  X(uint32_t, pli_count, {})                            \
  X(int64_t, rtt, {})                                   \
  X(double, fraction_lost, {})                          \
  X(int32_t, local_tx_quality, {})                      \
  X(int32_t, send_qoe_level, {})                        \
  X(int32_t, network_quality, {})                       \
  X(int32_t, fec_rate, {})                              \
  X(int32_t, fec_array_max, {})                         \
  X(int32_t, fec_array_min, {})                         \
  X(uint32_t, receiver_count_based_on_qos_feedback, {}) \
  X(int32_t, net_est_capacity, {})                      \
  X(int32_t, net_est_rtt, {})                           \
  X(int32_t, net_est_loss_rate, {})                     \
  X(int32_t, net_est_jitter, {})                        \
  X(int32_t, net_est_scene_type, {})                    \
  X(double, bandwidth, {})                              \
  X(uint32_t, remb_request_bitrate, {})                 \
  X(int32_t, encryption_time_spend, {})                 \
  X(uint32_t, bandwidth_adjust_infor, {})               \
  X(uint32_t, bandwidth_stable_durations_infor, {})     \
  X(uint32_t, padding_sent_bps, {})                     \
  X(uint32_t, active_prober_bandwidth, {})              \
  X(double, active_prober_use_infor, {})                \
  X(uint32_t, uplink_loss_infor, {})                    \
  X(uint32_t, active_prober_sample_infor, {})           \
  X(uint32_t, active_prober_rate_infor, {})             \
  X(uint32_t, active_prober_sharp_down, {})             \
  X(uint32_t, allocated_bitrate, {})                    \
  X(uint32_t, downlink_media_br, {})                    \
  X(uint32_t, input_media_bitrate, {})

#define VEXO_VIDEO_SEND_RECORD_TRACK_COPIES(X)                          \
  X(orignal_input_framerate, orignal_input_framerate)                   \
  X(cap_width, cap_width)                                               \
  X(cap_height, cap_height)                                             \
  X(cap_stall_200, cap_stall_200)                                       \
  X(cap_stall_300, cap_stall_300)                                       \
  X(cap_stall_400, cap_stall_400)                                       \
  X(cap_stall_500, cap_stall_500)                                       \
  X(cap_stall, cap_stall)                                               \
  X(cap_frame_nums, cap_frame_nums)                                     \
  X(screen_duplicate_framedrop_count, screen_duplicate_framedrop_count) \
  X(iframe_sr_psnr, iframe_sr_psnr)                                     \
  X(pframe_sr_psnr, pframe_sr_psnr)                                     \
  X(iframe_bicubic_psnr, iframe_bicubic_psnr)                           \
  X(pframe_bicubic_psnr, pframe_bicubic_psnr)                           \
  X(video_strategy_status_send, video_strategy_status_send)             \
  X(video_callbak_event, video_callbak_event)                           \
  X(active_sim_streams, active_sim_streams)                             \
  X(on_demand_streams, on_demand_streams)                               \
  X(perf_active_streams, perf_active_streams)                           \
  X(encode_score, encode_score)                                         \
  X(overall_score, overall_score)                                       \
  X(content_type, content_type)                                         \
  X(codec_name, codec_name)                                             \
  X(room_codec, room_codec)                                             \
  X(gear_pos, gear_pos)                                                 \
  X(codec_implementation_name, codec_implementation_name)               \
  X(encode_parse_stream, encode_parse_stream)

#define VEXO_VIDEO_SEND_RECORD_DECODER_COPIES(X)                        \
  X(decoder_name, decoder_name)                                         \
  X(video_decoder_cache_frame_count, video_decoder_cache_frame_count)   \
  X(video_dec_pixelformat, video_dec_pixelformat)                       \
  X(video_dec_memorytype, video_dec_memorytype)                         \
  X(dec_frames_detailed_failed_count, dec_frames_detailed_failed_count) \
  X(video_dec_bitrate, video_dec_bitrate)                               \
  X(pre_dec_stall_500, pre_dec_stall_500)                               \
  X(post_dec_stall_500, post_dec_stall_500)                             \
  X(decode_elapse, decode_elapse)

#define VEXO_VIDEO_SEND_RECORD_RTP_COPIES(X)                            \
  X(send_bwe, send_bwe)                                                 \
  X(gcc_delay_base_bitratebps, gcc_delay_base_bitratebps)               \
  X(gcc_bwe_incomingbps, gcc_bwe_incomingbps)                           \
  X(gcc_new_bitratebps, gcc_new_bitratebps)                             \
  X(probing_bps, probing_bps)                                           \
  X(target_transmit_bitratebps, target_transmit_bitratebps)             \
  X(target_media_bitratebps, target_media_bitratebps)                   \
  X(target_packetization_bitratebps, target_packetization_bitratebps)   \
  X(send_queue_size, send_queue_size)                                   \
  X(send_queue_max, send_queue_max)                                     \
  X(packetization_bitratebps, packetization_bitratebps)                 \
  X(uplink_lostrate, uplink_lostrate)                                   \
  X(nack_count, nack_count)                                             \
  X(fir_count, fir_count)                                               \
  X(pli_count, pli_count)                                               \
  X(rtt, rtt)                                                           \
  X(fraction_lost, fraction_lost)                                       \
  X(local_tx_quality, local_tx_quality)                                 \
  X(send_qoe_level, send_qoe_level)                                     \
  X(network_quality, network_quality)                                   \
  X(fec_rate, fec_rate)                                                 \
  X(fec_array_max, fec_array_max)                                       \
  X(fec_array_min, fec_array_min)                                       \
  X(receiver_count_based_on_qos_feedback,                               \
    receiver_count_based_on_qos_feedback)                               \
  X(net_est_capacity, net_est_capacity)                                 \
  X(net_est_rtt, net_est_rtt)                                           \
  X(net_est_loss_rate, net_est_loss_rate)                               \
  X(net_est_jitter, net_est_jitter)                                     \
  X(net_est_scene_type, net_est_scene_type)                             \
  X(bandwidth, bandwidth)                                               \
  X(remb_request_bitrate, remb_request_bitrate)                         \
  X(encryption_time_spend, encryption_time_spend)                       \
  X(bandwidth_adjust_infor, bandwidth_adjust_infor)                     \
  X(bandwidth_stable_durations_infor, bandwidth_stable_durations_infor) \
  X(padding_sent_bps, padding_sent_bps)                                 \
  X(active_prober_bandwidth, active_prober_bandwidth)                   \
  X(active_prober_use_infor, active_prober_use_infor)                   \
  X(uplink_loss_infor, uplink_loss_infor)                               \
  X(active_prober_sample_infor, active_prober_sample_infor)             \
  X(active_prober_rate_infor, active_prober_rate_infor)                 \
  X(active_prober_sharp_down, active_prober_sharp_down)                 \
  X(allocated_bitrate, allocated_bitrate)                               \
  X(downlink_media_br, downlink_media_br)                               \
  X(input_media_bitrate, input_media_bitrate)

#define VEXO_VIDEO_SEND_FRAME_LAYER_FIELDS(X) \
  X(uint64_t, enc_i_frame_nums, {})           \
  X(uint64_t, enc_p_frame_nums, {})           \
  X(uint64_t, sp_count, {})                   \
  X(uint32_t, sp_max_size, {})                \
  X(uint32_t, enc_gop_size, {})               \
  X(uint32_t, enc_i_frame_max, {})            \
  X(uint32_t, enc_i_frame_min, {})            \
  X(uint32_t, enc_p_frame_max, {})            \
  X(uint32_t, enc_p_frame_min, {})            \
  X(int32_t, encode_err_count, {})            \
  X(uint32_t, pre_enc_delay, {})              \
  X(uint32_t, net_send_delay, {})

#define VEXO_VIDEO_SEND_FRAME_LAYER_TRACK_COPIES(X) \
  X(enc_i_frame_nums, enc_i_frame_nums)             \
  X(enc_p_frame_nums, enc_p_frame_nums)             \
  X(sp_count, sp_count)                             \
  X(sp_max_size, sp_max_size)                       \
  X(enc_gop_size, enc_gop_size)                     \
  X(enc_i_frame_max, enc_i_frame_max)               \
  X(enc_i_frame_min, enc_i_frame_min)               \
  X(enc_p_frame_max, enc_p_frame_max)               \
  X(enc_p_frame_min, enc_p_frame_min)               \
  X(encode_err_count, encode_err_count)             \
  X(pre_enc_delay, pre_enc_delay)                   \
  X(net_send_delay, net_send_delay)

#define VEXO_VIDEO_SEND_ENCODER_LAYER_FIELDS(X)         \
  X(uint64_t, enc_input_frame_nums, {})                 \
  X(uint32_t, frame_width, {})                          \
  X(uint32_t, frame_height, {})                         \
  X(int32_t, encoder_reconfigured_times, {})            \
  X(int32_t, roi_status, {})                            \
  X(int32_t, bitrate_adapt_fps, {})                     \
  X(uint32_t, pre_enc_stall_500, {})                    \
  X(uint32_t, post_enc_stall_500, {})                   \
  X(uint32_t, enccallback_before_nums, {})              \
  X(uint32_t, enccallback_nums, {})                     \
  X(uint32_t, enccallback_after_nums, {})               \
  X(uint64_t, enccallback_enable_nums, {})              \
  X(int32_t, enc_cfg_width, {})                         \
  X(int32_t, enc_cfg_height, {})                        \
  X(std::vector<uint32_t>, adaptiveref_enable_info, {}) \
  X(std::vector<uint32_t>, adaptiveref_ltr_frames, {})  \
  X(std::vector<uint32_t>, adaptiveref_ltr_info, {})    \
  X(std::vector<uint32_t>, adaptiveref_list_info, {})   \
  X(std::vector<uint32_t>, adaptiveref_mark_info, {})   \
  X(std::vector<uint32_t>, send_ltr_info, {})           \
  X(std::vector<uint32_t>, send_ltr_info_ext, {})

#define VEXO_VIDEO_SEND_ENCODER_LAYER_TRACK_COPIES(X)       \
  X(enc_input_frame_nums, enc_input_frame_nums)             \
  X(frame_width, frame_width)                               \
  X(frame_height, frame_height)                             \
  X(encoder_reconfigured_times, encoder_reconfigured_times) \
  X(roi_status, roi_status)                                 \
  X(bitrate_adapt_fps, bitrate_adapt_fps)                   \
  X(pre_enc_stall_500, pre_enc_stall_500)                   \
  X(post_enc_stall_500, post_enc_stall_500)                 \
  X(enccallback_before_nums, enccallback_before_nums)       \
  X(enccallback_nums, enccallback_nums)                     \
  X(enccallback_after_nums, enccallback_after_nums)         \
  X(enccallback_enable_nums, enccallback_enable_nums)       \
  X(enc_cfg_width, enc_cfg_width)                           \
  X(enc_cfg_height, enc_cfg_height)                         \
  X(adaptiveref_enable_info, adaptiveref_enable_info)       \
  X(adaptiveref_ltr_frames, adaptiveref_ltr_frames)         \
  X(adaptiveref_ltr_info, adaptiveref_ltr_info)             \
  X(adaptiveref_list_info, adaptiveref_list_info)           \
  X(adaptiveref_mark_info, adaptiveref_mark_info)           \
  X(send_ltr_info, send_ltr_info)                           \
  X(send_ltr_info_ext, send_ltr_info_ext)

#define VEXO_VIDEO_RECEIVE_RECORD_FIELDS(X)           \
  X(std::string, codec_implementation_name, {})       \
  X(std::string, codec_name, "unknown")               \
  X(uint32_t, dec_frames_failed_count, {})            \
  X(uint64_t, dec_frames_detailed_failed_count, {})   \
  X(uint32_t, pre_dec_stall_500, {})                  \
  X(uint32_t, pre_dec_stall, {})                      \
  X(uint32_t, post_dec_stall_500, {})                 \
  X(uint32_t, post_dec_stall, {})                     \
  X(int32_t, temporal_layer_nums, {})                 \
  X(uint32_t, video_decoder_cache_frame_count, {})    \
  X(int32_t, decode_usage, {})                        \
  X(int32_t, post_decode_elapse, {})                  \
  X(std::vector<uint32_t>, video_dec_pixelformat, {}) \
  X(std::vector<uint32_t>, video_dec_memorytype, {})  \
  X(std::string, model_info, {})                      \
  X(uint32_t, video_super_resolution_node_state, {})  \
  X(uint32_t, video_super_resolution_node_speed, {})  \
  X(uint64_t, video_strategy_status_recv, {})         \
  X(int32_t, video_mos_metric, {})                    \
  X(uint32_t, video_mos_node_state, {})               \
  X(int32_t, video_mos_speed, {})                     \
  X(uint32_t, video_abnormal_code, {})                \
  X(uint32_t, frame_width, {})                        \
  X(uint32_t, frame_height, {})                       \
  X(uint32_t, render_stall_200, {})                   \
  X(uint32_t, render_stall_300, {})                   \
  X(uint32_t, render_stall_400, {})                   \
  X(uint32_t, render_stall_500, {})                   \
  X(uint32_t, render_stall, {})                       \
  X(int32_t, boot_enc_state, {})                      \
  X(uint32_t, iframes_jb_input, {})                   \
  X(uint32_t, pframes_jb_input, {})                   \
  X(uint32_t, iframes_jitterbuffer_out, {})           \
  X(uint32_t, pframes_jitterbuffer_out, {})           \
  X(uint32_t, received_sp_count, {})                  \
  X(uint32_t, video_jb_min_delay, {})                 \
  X(uint32_t, playout_delay_ms, {})                   \
  X(uint32_t, net_recv_delay, {})                     \
  X(uint32_t, video_dec_bitrate, {})                  \
  X(int32_t, sync_relative_delay_ms, {})              \
  X(int32_t, sync_audio_delay_ms, {})                 \
  X(int32_t, sync_video_delay_ms, {})                 \
  X(uint32_t, sync_min_audio_delay_ms, {})            \
  X(uint32_t, sync_min_video_delay_ms, {})            \
  X(uint32_t, jb_target_delay, {})                    \
  X(uint32_t, active_length, {})                      \
  X(uint32_t, remb_bandwidth_bps, {})                 \
  X(int32_t, recv_retransmit_bitratebps, {})          \
  X(int32_t, recv_fec_bitratebps, {})                 \
  X(int32_t, recv_media_bitratebps, {})               \
  X(uint32_t, jitterbuffer_out_bitrate, {})           \
  X(uint32_t, packets_received, {})                   \
  X(uint32_t, packets_media_received, {})             \
  X(uint32_t, packets_fec_received, {})               \
  X(uint32_t, packets_retransmit_received, {})        \
  X(uint32_t, pli_count, {})                          \
  X(uint32_t, fir_count, {})                          \
  X(uint32_t, jitter_buffer_ms, {})                   \
  X(uint32_t, interval_packets_insert, {})            \
  X(int32_t, frame_list_nums, {})                     \
  X(int32_t, packet_buffer_nums, {})                  \
  X(int32_t, nack_list_size, {})                      \
  X(uint32_t, nack_count, {})                         \
  X(uint32_t, frames_decoded, {})                     \
  X(uint32_t, framerate_decoded, {})                  \
  X(uint32_t, framerate_output, {})                   \
  X(uint32_t, dec_bitrate_bps, {})                    \
  X(uint32_t, interval_frames_rendered, {})           \
  X(uint32_t, render_delay_ms, {})                    \
  X(uint32_t, net_recv_stall_500, {})                 \
  X(uint32_t, net_recv_stall, {})                     \
  X(uint64_t, bytes_received, {})                     \
  X(double, downlink_lostrate, {})                    \
  X(uint32_t, current_delay_ms, {})                   \
  X(uint32_t, decode_ms, {})                          \
  X(uint32_t, total_rtt_ms, {})                       \
  X(uint32_t, rttms, {})                              \
  X(double, bandwidth, {})                            \
  X(double, fraction_lost, {})                        \
  X(double, jitter, {})                               \
  X(uint32_t, consecutive_lost_max, {})               \
  X(uint32_t, consecutive_lost_times, {})             \
  X(uint32_t, recovered_fec_packets, {})              \
  X(uint32_t, downlink_media_br, {})                  \
  X(uint32_t, downlink_loss_rate, {})                 \
  X(uint32_t, downlink_rtt, {})                       \
  X(uint32_t, downlink_jitter, {})                    \
  X(uint32_t, downlink_capacity, {})                  \
  X(uint32_t, downlink_loss_bwe, {})                  \
  X(uint32_t, downlink_tcc_bwe, {})                   \
  X(uint32_t, retrans_cost_delay_infor, {})           \
  X(uint32_t, retrans_recovered_packets_infor, {})    \
  X(uint32_t, retrans_request_times_infor, {})        \
  X(uint32_t, retrans_fec_lossrate_infor, {})         \
  X(uint32_t, fec_group_packets_infor, {})            \
  X(uint32_t, fec_cost_delay_infor, {})               \
  X(uint32_t, fec_fail_group_packets_infor, {})       \
  X(uint32_t, fec_fail_group_nums, {})                \
  X(uint32_t, fec_recovered_reasons_infor, {})        \
  X(uint32_t, mlos, {})                               \
  X(uint32_t, retrans_fec_mix_recovered_frames, {})   \
  X(uint32_t, damaged_frames_recovered_infor, {})     \
  X(uint32_t, fec_group_recovered_infor, {})          \
  X(uint32_t, retrans_failed_infor, {})               \
  X(uint32_t, frames_dropped_by_framebuffer, {})      \
  X(uint32_t, nextframe_invoke_interval, {})          \
  X(uint32_t, recv_rtp_interval, {})                  \
  X(uint32_t, frame_buffer_in_interval, {})           \
  X(uint32_t, frame_buffer_out_interval, {})          \
  X(uint32_t, e2e_delay_ms, {})                       \
  X(uint32_t, encryption_time_spend, {})              \
  X(bool, packet_trigger, {})                         \
  X(int32_t, remote_rx_quality, {})                   \
  X(int32_t, remote_tx_quality, {})                   \
  X(int32_t, remote_tx_qoe_quality, {})               \
  X(int32_t, local_rx_quality, {})                    \
  X(int32_t, recv_qoe_level, {})                      \
  X(int32_t, network_quality, {})                     \
  X(bool, remote_video_decreased, {})                 \
  X(bool, local_downlink_decreased, {})               \
  X(uint32_t, cap_to_enc_elapse, {})                  \
  X(uint32_t, post_proc_elapse, {})                   \
  X(uint32_t, residual_loss_pr, {})                   \
  X(uint32_t, fec_recovered, {})                      \
  X(uint32_t, jb_kf_theta0_inv, {})                   \
  X(int32_t, jb_kf_theta1, {})                        \
  X(uint32_t, jb_kf_est_noise, {})                    \
  X(uint32_t, jb_kf_max_fs, {})                       \
  X(uint32_t, jb_kf_avg_fs, {})                       \
  X(uint32_t, frame_complete_delay, {})               \
  X(uint32_t, frame_relative_delay, {})               \
  X(uint32_t, frame_decode_delay, {})                 \
  X(uint32_t, frame_trend_delay, {})

#define VEXO_VIDEO_RECEIVE_RECORD_TRACK_COPIES(X)                         \
  X(codec_implementation_name, codec_implementation_name)                 \
  X(codec_name, codec_name)                                               \
  X(dec_frames_failed_count, dec_frames_failed_count)                     \
  X(dec_frames_detailed_failed_count, dec_frames_detailed_failed_count)   \
  X(pre_dec_stall_500, pre_dec_stall_500)                                 \
  X(pre_dec_stall, pre_dec_stall)                                         \
  X(post_dec_stall_500, post_dec_stall_500)                               \
  X(post_dec_stall, post_dec_stall)                                       \
  X(temporal_layer_nums, temporal_layer_nums)                             \
  X(video_decoder_cache_frame_count, video_decoder_cache_frame_count)     \
  X(decode_usage, decode_usage)                                           \
  X(post_decode_elapse, post_decode_elapse)                               \
  X(video_dec_pixelformat, video_dec_pixelformat)                         \
  X(video_dec_memorytype, video_dec_memorytype)                           \
  X(model_info, model_info)                                               \
  X(video_super_resolution_node_state, video_super_resolution_node_state) \
  X(video_super_resolution_node_speed, video_super_resolution_node_speed) \
  X(video_strategy_status_recv, video_strategy_status_recv)               \
  X(video_mos_metric, video_mos_metric)                                   \
  X(video_mos_node_state, video_mos_node_state)                           \
  X(video_mos_speed, video_mos_speed)                                     \
  X(video_abnormal_code, video_abnormal_code)                             \
  X(frame_width, frame_width)                                             \
  X(frame_height, frame_height)                                           \
  X(render_stall_200, render_stall_200)                                   \
  X(render_stall_300, render_stall_300)                                   \
  X(render_stall_400, render_stall_400)                                   \
  X(render_stall_500, render_stall_500)                                   \
  X(render_stall, render_stall)                                           \
  X(boot_enc_state, boot_enc_state)                                       \
  X(iframes_jb_input, iframes_jb_input)                                   \
  X(pframes_jb_input, pframes_jb_input)                                   \
  X(iframes_jitterbuffer_out, iframes_jitterbuffer_out)                   \
  X(pframes_jitterbuffer_out, pframes_jitterbuffer_out)                   \
  X(received_sp_count, received_sp_count)                                 \
  X(video_jb_min_delay, video_jb_min_delay)                               \
  X(playout_delay_ms, playout_delay_ms)                                   \
  X(net_recv_delay, net_recv_delay)                                       \
  X(video_dec_bitrate, video_dec_bitrate)                                 \
  X(sync_relative_delay_ms, sync_relative_delay_ms)                       \
  X(sync_audio_delay_ms, sync_audio_delay_ms)                             \
  X(sync_video_delay_ms, sync_video_delay_ms)                             \
  X(sync_min_audio_delay_ms, sync_min_audio_delay_ms)                     \
  X(sync_min_video_delay_ms, sync_min_video_delay_ms)                     \
  X(jb_target_delay, jb_target_delay)                                     \
  X(active_length, active_length)

#define VEXO_VIDEO_RECEIVE_RECORD_RTP_COPIES(X)                         \
  X(remb_bandwidth_bps, remb_bandwidth_bps)                             \
  X(recv_retransmit_bitratebps, recv_retransmit_bitratebps)             \
  X(recv_fec_bitratebps, recv_fec_bitratebps)                           \
  X(recv_media_bitratebps, recv_media_bitratebps)                       \
  X(jitterbuffer_out_bitrate, jitterbuffer_out_bitrate)                 \
  X(packets_received, packets_received)                                 \
  X(packets_media_received, packets_media_received)                     \
  X(packets_fec_received, packets_fec_received)                         \
  X(packets_retransmit_received, packets_retransmit_received)           \
  X(pli_count, pli_count)                                               \
  X(fir_count, fir_count)                                               \
  X(jitter_buffer_ms, jitter_buffer_ms)                                 \
  X(interval_packets_insert, interval_packets_insert)                   \
  X(frame_list_nums, frame_list_nums)                                   \
  X(packet_buffer_nums, packet_buffer_nums)                             \
  X(nack_list_size, nack_list_size)                                     \
  X(nack_count, nack_count)                                             \
  X(frames_decoded, frames_decoded)                                     \
  X(framerate_decoded, framerate_decoded)                               \
  X(framerate_output, framerate_output)                                 \
  X(dec_bitrate_bps, dec_bitrate_bps)                                   \
  X(interval_frames_rendered, interval_frames_rendered)                 \
  X(render_delay_ms, render_delay_ms)                                   \
  X(net_recv_stall_500, net_recv_stall_500)                             \
  X(net_recv_stall, net_recv_stall)                                     \
  X(bytes_received, bytes_received)                                     \
  X(downlink_lostrate, downlink_lostrate)                               \
  X(current_delay_ms, current_delay_ms)                                 \
  X(decode_ms, decode_ms)                                               \
  X(total_rtt_ms, total_rtt_ms)                                         \
  X(rttms, rttms)                                                       \
  X(bandwidth, bandwidth)                                               \
  X(fraction_lost, fraction_lost)                                       \
  X(jitter, jitter)                                                     \
  X(consecutive_lost_max, consecutive_lost_max)                         \
  X(consecutive_lost_times, consecutive_lost_times)                     \
  X(recovered_fec_packets, recovered_fec_packets)                       \
  X(downlink_media_br, downlink_media_br)                               \
  X(downlink_loss_rate, downlink_loss_rate)                             \
  X(downlink_rtt, downlink_rtt)                                         \
  X(downlink_jitter, downlink_jitter)                                   \
  X(downlink_capacity, downlink_capacity)                               \
  X(downlink_loss_bwe, downlink_loss_bwe)                               \
  X(downlink_tcc_bwe, downlink_tcc_bwe)                                 \
  X(retrans_cost_delay_infor, retrans_cost_delay_infor)                 \
  X(retrans_recovered_packets_infor, retrans_recovered_packets_infor)   \
  X(retrans_request_times_infor, retrans_request_times_infor)           \
  X(retrans_fec_lossrate_infor, retrans_fec_lossrate_infor)             \
  X(fec_group_packets_infor, fec_group_packets_infor)                   \
  X(fec_cost_delay_infor, fec_cost_delay_infor)                         \
  X(fec_fail_group_packets_infor, fec_fail_group_packets_infor)         \
  X(fec_fail_group_nums, fec_fail_group_nums)                           \
  X(fec_recovered_reasons_infor, fec_recovered_reasons_infor)           \
  X(mlos, mlos)                                                         \
  X(retrans_fec_mix_recovered_frames, retrans_fec_mix_recovered_frames) \
  X(damaged_frames_recovered_infor, damaged_frames_recovered_infor)     \
  X(fec_group_recovered_infor, fec_group_recovered_infor)               \
  X(retrans_failed_infor, retrans_failed_infor)                         \
  X(frames_dropped_by_framebuffer, frames_dropped_by_framebuffer)       \
  X(nextframe_invoke_interval, nextframe_invoke_interval)               \
  X(recv_rtp_interval, recv_rtp_interval)                               \
  X(frame_buffer_in_interval, frame_buffer_in_interval)                 \
  X(frame_buffer_out_interval, frame_buffer_out_interval)               \
  X(e2e_delay_ms, e2e_delay_ms)                                         \
  X(encryption_time_spend, encryption_time_spend)                       \
  X(packet_trigger, packet_trigger)                                     \
  X(remote_rx_quality, remote_rx_quality)                               \
  X(remote_tx_quality, remote_tx_quality)                               \
  X(remote_tx_qoe_quality, remote_tx_qoe_quality)                       \
  X(local_rx_quality, local_rx_quality)                                 \
  X(recv_qoe_level, recv_qoe_level)                                     \
  X(network_quality, network_quality)                                   \
  X(remote_video_decreased, remote_video_decreased)                     \
  X(local_downlink_decreased, local_downlink_decreased)                 \
  X(cap_to_enc_elapse, cap_to_enc_elapse)                               \
  X(post_proc_elapse, post_proc_elapse)                                 \
  X(residual_loss_pr, residual_loss_pr)                                 \
  X(fec_recovered, fec_recovered)                                       \
  X(jb_kf_theta0_inv, jb_kf_theta0_inv)                                 \
  X(jb_kf_theta1, jb_kf_theta1)                                         \
  X(jb_kf_est_noise, jb_kf_est_noise)                                   \
  X(jb_kf_max_fs, jb_kf_max_fs)                                         \
  X(jb_kf_avg_fs, jb_kf_avg_fs)                                         \
  X(frame_complete_delay, frame_complete_delay)                         \
  X(frame_relative_delay, frame_relative_delay)                         \
  X(frame_decode_delay, frame_decode_delay)                             \
  X(frame_trend_delay, frame_trend_delay)

#define VEXO_NETWORK_META_RECORD_FIELDS(X) \
  X(int32_t, local_tx_bwe_kbps, {})        \
  X(int32_t, local_tx_bwe_status, {})      \
  X(int32_t, qos_qdelay_jitter, {})        \
  X(double, smoothed_delay, {})            \
  X(uint32_t, gcc_request_bitrate, {})     \
  X(uint32_t, gcc_available_bandwidth, {}) \
  X(uint32_t, gcc_ack_bitrate, {})         \
  X(uint32_t, probe_count, {})             \
  X(uint32_t, probe_success_count, {})     \
  X(uint32_t, padding_bitrate_cfg_bps, {}) \
  X(uint32_t, padding_bitrate_out_bps, {}) \
  X(uint32_t, pacer_drop_rate_bps, {})     \
  X(uint32_t, rtcp_send_bitrate, {})       \
  X(uint32_t, gcc_min_req_bitrate, {})     \
  X(uint64_t, gcc_overuse_report, {})      \
  X(uint64_t, gcc_passratio_report, {})    \
  X(uint32_t, video_stall_threshold, {})   \
  X(int32_t, local_rx_bwe_kbps, {})        \
  X(int32_t, local_rx_bwe_status, {})      \
  X(uint32_t, srtp_unprotect_errors, {})   \
  X(uint32_t, srtcp_unprotect_errors, {})  \
  X(uint32_t, rtcp_recv_bitrate, {})

#define VEXO_NETWORK_META_RECORD_OUTBOUND_COPIES(X)   \
  X(local_tx_bwe_kbps, local_tx_bwe_kbps)             \
  X(local_tx_bwe_status, local_tx_bwe_status)         \
  X(qos_qdelay_jitter, qos_qdelay_jitter)             \
  X(smoothed_delay, smoothed_delay)                   \
  X(gcc_request_bitrate, gcc_request_bitrate)         \
  X(gcc_available_bandwidth, gcc_available_bandwidth) \
  X(gcc_ack_bitrate, gcc_ack_bitrate)                 \
  X(probe_count, probe_count)                         \
  X(probe_success_count, probe_success_count)         \
  X(padding_bitrate_cfg_bps, padding_bitrate_cfg_bps) \
  X(padding_bitrate_out_bps, padding_bitrate_out_bps) \
  X(pacer_drop_rate_bps, pacer_drop_rate_bps)         \
  X(rtcp_send_bitrate, rtcp_send_bitrate)             \
  X(gcc_min_req_bitrate, gcc_min_req_bitrate)         \
  X(gcc_overuse_report, gcc_overuse_report)           \
  X(gcc_passratio_report, gcc_passratio_report)

#define VEXO_NETWORK_META_RECORD_OUTBOUND_VIDEO_COPIES(X) \
  X(local_tx_bwe_kbps, local_tx_bwe_kbps)                 \
  X(local_tx_bwe_status, local_tx_bwe_status)             \
  X(qos_qdelay_jitter, qos_qdelay_jitter)                 \
  X(smoothed_delay, smoothed_delay)                       \
  X(gcc_request_bitrate, gcc_request_bitrate)             \
  X(gcc_available_bandwidth, gcc_available_bandwidth)     \
  X(gcc_ack_bitrate, gcc_ack_bitrate)                     \
  X(probe_count, probe_count)                             \
  X(probe_success_count, probe_success_count)             \
  X(padding_bitrate_cfg_bps, padding_bitrate_cfg_bps)     \
  X(padding_bitrate_out_bps, padding_bitrate_out_bps)     \
  X(pacer_drop_rate_bps, pacer_drop_rate_bps)             \
  X(rtcp_send_bitrate, rtcp_send_bitrate)                 \
  X(gcc_min_req_bitrate, gcc_min_req_bitrate)             \
  X(gcc_overuse_report, gcc_overuse_report)               \
  X(gcc_passratio_report, gcc_passratio_report)           \
  X(video_stall_threshold, video_stall_threshold)

#define VEXO_NETWORK_META_RECORD_INBOUND_AUDIO_COPIES(X) \
  X(qos_qdelay_jitter, qos_qdelay_jitter)                \
  X(local_rx_bwe_kbps, local_rx_bwe_kbps)                \
  X(local_rx_bwe_status, local_rx_bwe_status)            \
  X(srtp_unprotect_errors, srtp_unprotect_errors)        \
  X(srtcp_unprotect_errors, srtcp_unprotect_errors)      \
  X(rtcp_recv_bitrate, rtcp_recv_bitrate)

#define VEXO_NETWORK_META_RECORD_INBOUND_VIDEO_COPIES(X) \
  X(qos_qdelay_jitter, qos_qdelay_jitter)                \
  X(local_rx_bwe_kbps, local_rx_bwe_kbps)                \
  X(local_rx_bwe_status, local_rx_bwe_status)            \
  X(srtp_unprotect_errors, srtp_unprotect_errors)        \
  X(srtcp_unprotect_errors, srtcp_unprotect_errors)      \
  X(rtcp_recv_bitrate, rtcp_recv_bitrate)                \
  X(video_stall_threshold, video_stall_threshold)

#endif  // MEDIA_ENGINE_PERF_NBR_REPORT_RECORD_FIELDS_H_
