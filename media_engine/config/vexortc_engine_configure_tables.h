/*
 * Small tables and blocks of the engine configuration record: grade modes,
 * QP control and quality mode blocks, PSNR measurement, encoder tiers,
 * threads tables and the bitrate-allocation strategy blocks. Plain values;
 * every member is optional unless stated, unset when built.
 */
#ifndef MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_TABLES_H_
#define MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_TABLES_H_

#include <stdint.h>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include <json/json.h>

namespace nbr {

using ConfigRow3 = std::array<int32_t, 3>;

// One grade mode (clear or smooth) of a stream type.
struct AdaptionModeConfig {
  float pixel_adaption_rate = 0.75f;
  float fps_adaption_rate = 0.8f;
  std::vector<ConfigRow3> table;
};

// Mode 0 is "clear_mode", 1 "smooth_mode".
using GradeModeMap = std::map<int32_t, AdaptionModeConfig>;

// A row of a bitrate or content table: unsigned first column.
struct QpTableRow {
  uint32_t key = 0;
  int32_t first = 0;
  int32_t second = 0;
};

struct QpControlConfig {
  std::optional<std::vector<QpTableRow>> bitrate_table;
  std::optional<std::vector<QpTableRow>> content_table;
  std::optional<int32_t> min_qp;
  std::optional<int32_t> max_qp;
  std::optional<int32_t> min_pixels;
  std::optional<int32_t> min_framerate;
  std::optional<int32_t> scaler_min_qp;
  std::optional<int32_t> scaler_max_qp;
};

// mode: 0 balance, 1 clear, 2 smooth, 4 any other text.
struct QualityModeConfig {
  std::optional<int32_t> mode;
  QpControlConfig balance;
  QpControlConfig clear;
  QpControlConfig smooth;
  std::optional<float> vc1_birate_ratio;
};

struct PsnrConfig {
  std::optional<bool> enable;
  std::optional<int32_t> maxDur;
  std::optional<int32_t> decNum;
  std::optional<int32_t> freq;
  std::optional<bool> align_ref;
  std::optional<int32_t> min_hwdec_resolution;
};

// One entry "enc_N" or "autoSim_N" of "enc_cfg".
struct EncoderTierConfig {
  std::optional<bool> enable;
  std::optional<float> brRatio;
  std::optional<float> resRatio;
  std::optional<float> fpsRatio;
  std::optional<float> captureRatio;
  std::optional<int32_t> maxQp;
  std::optional<int32_t> minQp;
  std::optional<int32_t> envalue;
  std::optional<int32_t> name;
  std::optional<bool> hwflag;
};

// An encoder tier table: engaged flag, used count, up to five slots (at
// most four are used, packed from the first).
struct EncoderTierTable {
  struct Slot {
    int32_t number = 0;  // N of enc_N / autoSim_N.
    EncoderTierConfig config;
  };
  bool engaged = false;
  int32_t count = 0;
  std::array<Slot, 5> slots;
};

using ThreadsTable = std::optional<std::vector<ConfigRow3>>;

struct BwaExperimentalConfig {
  std::optional<int16_t> max_resend_delay;
  std::optional<uint8_t> max_resend_times;
  std::optional<float> loss_increase;
  std::optional<float> update_factor;
  std::optional<float> loss_raise_update_factor;
  std::optional<float> recover_probability;
  std::optional<uint8_t> max_media_packet_nums;
  std::optional<int32_t> reserved;  // No key sets it.
  std::optional<float> max_redundant_ratio;
};

struct BwaStrategyConfig {
  std::optional<uint8_t> strategy_mode;
  std::optional<bool> enable_pacer_control;
  std::optional<bool> enable_qos_feedback_control;
  std::optional<bool> enable_min_bitrate_limit;
  std::optional<bool> enable_max_bitrate_limit;
  std::optional<float> encode_payload_ratio;
  std::optional<bool> enable_try_occupy_max_bitrate;
  std::optional<bool> enable_spare_bw_improvement;
  std::optional<int32_t> peak_rate_window_size_ms;
  std::optional<uint8_t> max_fec_times;
  std::optional<float> max_rtx_budget_ratio;
  std::optional<bool> enable_rtx_limit;
  std::optional<float> min_fec_ratio;
  std::optional<bool> reduant_ratio_limit;
  std::optional<int32_t> discount_fec_kbps;
  std::optional<BwaExperimentalConfig> experimental;
};

// Readers of the blocks above. None of them logs; absent or unconvertible
// keys leave fields as they were, malformed rows are skipped.
void ParseGradeModes(const Json::Value& object, GradeModeMap* modes);
void ParseAdaptionMode(const Json::Value& object, AdaptionModeConfig* mode);
void ParseQualityModeConfig(const Json::Value& object,
                            QualityModeConfig* config);
void ParseQpControlConfig(const Json::Value& object, QpControlConfig* config);
void ParsePsnrConfig(const Json::Value& object, PsnrConfig* config);
void ParseEncoderTierConfig(const Json::Value& object,
                            EncoderTierConfig* config);
void ParseThreadsTable(const Json::Value& codec_object, ThreadsTable* table);

namespace config_tables {
// A table element as a signed 32-bit integer: integers in range, reals in
// range (truncated toward zero), booleans and null (0). False otherwise.
bool ElementToInt(const Json::Value& element, int32_t* out);
}  // namespace config_tables

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_TABLES_H_
