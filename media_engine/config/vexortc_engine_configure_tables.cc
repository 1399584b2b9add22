#include "media_engine/config/vexortc_engine_configure_tables.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "media_engine/config/vexortc_engine_configure_readers.h"

namespace nbr {
namespace config_tables {

// A table element as a signed 32-bit integer: integers in range, reals in
// range (truncated), booleans and null. Anything else fails, and the row
// holding it is skipped.
bool ElementToInt(const Json::Value& element, int32_t* out) {
  if (element.isNull()) {
    *out = 0;
    return true;
  }
  if (element.isBool()) {
    *out = element.asBool() ? 1 : 0;
    return true;
  }
  if (element.isInt64()) {
    const Json::Int64 value = element.asInt64();
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
  }
  if (element.isDouble() && !element.isUInt64()) {
    const double value = element.asDouble();
    if (!std::isfinite(value) || value <= -2147483649.0 ||
        value >= 2147483648.0) {
      return false;
    }
    *out = static_cast<int32_t>(value);
    return true;
  }
  return false;
}

bool ElementToUInt(const Json::Value& element, uint32_t* out) {
  if (element.isNull()) {
    *out = 0;
    return true;
  }
  if (element.isBool()) {
    *out = element.asBool() ? 1 : 0;
    return true;
  }
  if (element.isUInt64()) {
    const Json::UInt64 value = element.asUInt64();
    if (value > std::numeric_limits<uint32_t>::max())
      return false;
    *out = static_cast<uint32_t>(value);
    return true;
  }
  if (element.isDouble() && !element.isInt64()) {
    const double value = element.asDouble();
    if (!std::isfinite(value) || value <= -1.0 || value >= 4294967296.0)
      return false;
    *out = static_cast<uint32_t>(value);
    return true;
  }
  return false;
}

bool IsArrayOf(const Json::Value& value, Json::ArrayIndex size) {
  return value.isArray() && value.size() == size;
}

bool ReadRow3(const Json::Value& element, ConfigRow3* row) {
  if (!IsArrayOf(element, 3))
    return false;
  for (Json::ArrayIndex i = 0; i < 3; ++i) {
    if (!ElementToInt(element[i], &(*row)[i]))
      return false;
  }
  return true;
}

std::vector<QpTableRow> ReadQpTable(const Json::Value& array) {
  std::vector<QpTableRow> rows;
  for (const Json::Value& element : array) {
    QpTableRow row;
    if (IsArrayOf(element, 3) && ElementToUInt(element[0], &row.key) &&
        ElementToInt(element[1], &row.first) &&
        ElementToInt(element[2], &row.second)) {
      rows.push_back(row);
    }
  }
  return rows;
}

}  // namespace config_tables

void ParseGradeModes(const Json::Value& object, GradeModeMap* modes) {
  if (modes == nullptr)
    return;
  static const char* const kNames[] = {"clear_mode", "smooth_mode"};
  for (int32_t mode = 0; mode < 2; ++mode) {
    const Json::Value* member = config_readers::Member(object, kNames[mode]);
    if (member == nullptr)
      continue;
    AdaptionModeConfig config;
    ParseAdaptionMode(*member, &config);
    (*modes)[mode] = std::move(config);
  }
}

void ParseAdaptionMode(const Json::Value& object, AdaptionModeConfig* mode) {
  if (mode == nullptr)
    return;
  float value = 0.0f;
  if (config_readers::ReadRawFloat(object, "pixel_adaption_rate", &value))
    mode->pixel_adaption_rate = value;
  if (config_readers::ReadRawFloat(object, "fps_adaption_rate", &value))
    mode->fps_adaption_rate = value;
  const Json::Value* table = config_readers::Member(object, "table");
  if (table == nullptr || !table->isArray())
    return;
  for (const Json::Value& element : *table) {
    ConfigRow3 row;
    if (config_tables::ReadRow3(element, &row))
      mode->table.push_back(row);
  }
}

void ParseQualityModeConfig(const Json::Value& object,
                            QualityModeConfig* config) {
  if (config == nullptr)
    return;
  std::string mode;
  if (config_readers::ReadRawString(object, "mode", &mode)) {
    config->mode = mode == "balance"  ? 0
                   : mode == "clear"  ? 1
                   : mode == "smooth" ? 2
                                      : 4;
  }
  config_readers::ReadFloat(object, "vc1_birate_ratio",
                            &config->vc1_birate_ratio);
  struct Block {
    const char* name;
    QpControlConfig* block;
  } blocks[] = {{"balance", &config->balance},
                {"clear", &config->clear},
                {"smooth", &config->smooth}};
  for (const Block& entry : blocks) {
    const Json::Value* member = config_readers::Member(object, entry.name);
    if (member == nullptr)
      continue;
    QpControlConfig fresh;
    ParseQpControlConfig(*member, &fresh);
    *entry.block = std::move(fresh);
  }
}

void ParseQpControlConfig(const Json::Value& object, QpControlConfig* config) {
  if (config == nullptr)
    return;
  config_readers::ReadInt(object, "min_qp", &config->min_qp);
  config_readers::ReadInt(object, "max_qp", &config->max_qp);
  config_readers::ReadInt(object, "min_pixels", &config->min_pixels);
  config_readers::ReadInt(object, "min_framerate", &config->min_framerate);
  config_readers::ReadInt(object, "scaler_min_qp", &config->scaler_min_qp);
  config_readers::ReadInt(object, "scaler_max_qp", &config->scaler_max_qp);
  const Json::Value* bitrate = config_readers::Member(object, "bitrate_table");
  if (bitrate != nullptr && bitrate->isArray())
    config->bitrate_table = config_tables::ReadQpTable(*bitrate);
  const Json::Value* content = config_readers::Member(object, "content_table");
  if (content != nullptr && content->isArray())
    config->content_table = config_tables::ReadQpTable(*content);
}

void ParsePsnrConfig(const Json::Value& object, PsnrConfig* config) {
  config_readers::ReadBool(object, "enable", &config->enable);
  config_readers::ReadInt(object, "maxDur", &config->maxDur);
  config_readers::ReadInt(object, "decNum", &config->decNum);
  config_readers::ReadInt(object, "freq", &config->freq);
  config_readers::ReadBool(object, "align_ref", &config->align_ref);
  config_readers::ReadInt(object, "min_hwdec_resolution",
                          &config->min_hwdec_resolution);
}

void ParseEncoderTierConfig(const Json::Value& object,
                            EncoderTierConfig* config) {
  config_readers::ReadBool(object, "enable", &config->enable);
  config_readers::ReadFloat(object, "brRatio", &config->brRatio);
  config_readers::ReadFloat(object, "resRatio", &config->resRatio);
  config_readers::ReadFloat(object, "fpsRatio", &config->fpsRatio);
  config_readers::ReadFloat(object, "captureRatio", &config->captureRatio);
  config_readers::ReadInt(object, "maxQp", &config->maxQp);
  config_readers::ReadInt(object, "minQp", &config->minQp);
  const Json::Value* dy = config_readers::Member(object, "DyParam");
  if (dy == nullptr)
    return;
  config_readers::ReadInt(*dy, "envalue", &config->envalue);
  config_readers::ReadInt(*dy, "name", &config->name);
  config_readers::ReadBool(*dy, "hwflag", &config->hwflag);
}

void ParseThreadsTable(const Json::Value& codec_object, ThreadsTable* table) {
  const Json::Value* member =
      config_readers::Member(codec_object, "threads_table");
  if (member == nullptr || !member->isArray())
    return;
  table->emplace();
  for (const Json::Value& element : *member) {
    ConfigRow3 row;
    if (config_tables::ReadRow3(element, &row))
      (*table)->push_back(row);
  }
}

}  // namespace nbr
