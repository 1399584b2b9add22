#include "engine/vexo_rtc_parameters.h"

#include <json/json.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "base/engine/engine_log.h"
#include "engine/process_parameter_table.h"
#include "engine/vexo_rtc_engine_factory.h"
#include "engine/vexo_rtc_engine_properties.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace {

using Store = std::shared_ptr<EngineProperties>;

// Writes the engine store when given one, the process-wide table otherwise.
#define VEXO_PUT(store, Name, value)   \
  ((store) ? (store)->Set##Name(value) \
           : ProcessParameterTable::Set##Name(value))

bool ReadText(const Json::Value& object, const char* key, std::string* out) {
  const Json::Value& value = object[key];
  if (!value.isString())
    return false;
  *out = value.asString();
  return true;
}

bool ReadBool(const Json::Value& object, const char* key, bool* out) {
  const Json::Value& value = object[key];
  if (!value.isBool())
    return false;
  *out = value.asBool();
  return true;
}

bool ReadInt(const Json::Value& object, const char* key, int* out) {
  const Json::Value& value = object[key];
  if (!value.isInt())
    return false;
  *out = value.asInt();
  return true;
}

std::string WriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// "scheme://host/" -> "host": cut after the first "://", strip trailing "/".
std::string CleanHost(std::string host) {
  size_t scheme = host.find("://");
  if (scheme != std::string::npos)
    host = host.substr(scheme + 3);
  while (!host.empty() && host.back() == '/')
    host.pop_back();
  return host;
}

void AppendHosts(const Json::Value& list, TextList* hosts) {
  if (!list.isArray())
    return;
  for (const Json::Value& entry : list) {
    if (!entry.isString())
      continue;
    std::string host = CleanHost(entry.asString());
    if (!host.empty())
      hosts->push_back(host);
  }
}

int CodecByName(const std::string& name) {
  if (name == "auto")
    return 0;
  if (name == "h264")
    return 1;
  if (name == "vexovc1")
    return 2;
  return -1;
}

int CodecModeByName(const std::string& name) {
  if (name == "auto")
    return 0;
  if (name == "hardware")
    return 1;
  if (name == "software")
    return 2;
  return -1;
}

// "codec_name" and "codec_mode" of `object`, a missing member counting as
// "auto"; false for a name the registry does not know.
bool ReadCodecPreference(const Json::Value& object,
                         VideoDecoderPreference* preference) {
  std::string codec_name;
  std::string codec_mode;
  int codec =
      ReadText(object, "codec_name", &codec_name) ? CodecByName(codec_name) : 0;
  int mode = ReadText(object, "codec_mode", &codec_mode)
                 ? CodecModeByName(codec_mode)
                 : 0;
  if (codec < 0 || mode < 0)
    return false;
  preference->codec = codec;
  preference->mode = mode;
  return true;
}

bool ReadProxy(const Json::Value& object,
               int32_t type,
               ParameterProxyInfo* proxy) {
  if (!object.isObject() || !object.isMember("ip") ||
      !object.isMember("port") || !object.isMember("username") ||
      !object.isMember("password"))
    return false;
  proxy->proxy_type = type;
  ReadText(object, "ip", &proxy->ip);
  int port = 0;
  if (ReadInt(object, "port", &port))
    proxy->port = static_cast<uint16_t>(port);
  ReadText(object, "username", &proxy->username);
  ReadText(object, "password", &proxy->password);
  ReadBool(object, "enable_dual_proxy", &proxy->enable_dual_proxy);
  return true;
}

using Handler =
    std::function<void(const Json::Value& value, const Store& store)>;

template <typename T>
bool ReadValue(const Json::Value& value, T* out);

template <>
bool ReadValue(const Json::Value& value, bool* out) {
  if (!value.isBool())
    return false;
  *out = value.asBool();
  return true;
}

template <>
bool ReadValue(const Json::Value& value, std::string* out) {
  if (!value.isString())
    return false;
  *out = value.asString();
  return true;
}

// A key whose value of JSON type T goes unchanged to one property: the
// engine store's setter when a store is given, the table's otherwise. With
// `non_empty`, an empty text is ignored.
template <typename T>
Handler SimpleKey(int32_t (EngineProperties::*store_setter)(const T&),
                  int32_t (*table_setter)(const T&),
                  bool non_empty = false) {
  return [store_setter, table_setter, non_empty](const Json::Value& v,
                                                 const Store& s) {
    T value;
    if (!ReadValue(v, &value) || (non_empty && value == T()))
      return;
    if (s)
      ((*s).*store_setter)(value);
    else
      table_setter(value);
  };
}

#define VEXO_SIMPLE_KEY(Type, Name)             \
  SimpleKey<Type>(&EngineProperties::Set##Name, \
                  &ProcessParameterTable::Set##Name)
#define VEXO_NON_EMPTY_TEXT_KEY(Name)                  \
  SimpleKey<std::string>(&EngineProperties::Set##Name, \
                         &ProcessParameterTable::Set##Name, true)

const std::map<std::string, Handler>& Handlers() {
  static const auto* handlers = new std::map<std::string, Handler>{
      {"rtc.enable_dead_assert", VEXO_SIMPLE_KEY(bool, DeadAssert)},
      {"rtc.post_processing_info",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         PostProcessingInfo info;
         ReadText(v, "role", &info.role);
         ReadText(v, "room_id", &info.room_id);
         ReadText(v, "user_id", &info.user_id);
         VEXO_PUT(s, PostProcessingInfo, &info);
       }},
      {"config_hosts",
       [](const Json::Value& v, const Store& s) {
         TextList hosts;
         AppendHosts(v, &hosts);
         if (!hosts.empty())
           VEXO_PUT(s, ConfigHosts, hosts);
       }},
      {"access_hosts",
       [](const Json::Value& v, const Store& s) {
         TextList hosts;
         AppendHosts(v, &hosts);
         if (!hosts.empty())
           VEXO_PUT(s, AccessHosts, hosts);
       }},
      {"rtc.domain_config",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         TextList config_hosts;
         AppendHosts(v["decision"], &config_hosts);
         if (!config_hosts.empty())
           VEXO_PUT(s, ConfigHosts, config_hosts);
         TextList access_hosts;
         AppendHosts(v["dispatch"], &access_hosts);
         AppendHosts(v["default_ip"], &access_hosts);
         if (!access_hosts.empty())
           VEXO_PUT(s, AccessHosts, access_hosts);
       }},
      {"rtc.debug_access_host", VEXO_NON_EMPTY_TEXT_KEY(DebugAccessHost)},
      {"rtc.custom_media_server_ip",
       VEXO_NON_EMPTY_TEXT_KEY(CustomMediaServerIp)},
      {"rtc.enable_nimbra_log_file", VEXO_SIMPLE_KEY(bool, MediaEngineLogFile)},
      {"rtc.video_encoder",
       [](const Json::Value& v, const Store& s) {
         VideoDecoderPreference preference;
         if (!v.isObject() || !ReadCodecPreference(v, &preference))
           return;
         VEXO_PUT(s, VideoEncoderPreference, preference.codec);
         VEXO_PUT(s, VideoEncoderMode, preference.mode);
       }},
      {"rtc.video_decoder",
       [](const Json::Value& v, const Store& s) {
         if (!v.isArray())
           return;
         VideoDecoderPreferenceList list;
         for (const Json::Value& element : v) {
           VideoDecoderPreference preference;
           if (!element.isObject() ||
               !ReadCodecPreference(element, &preference))
             continue;
           bool replaced = false;
           for (VideoDecoderPreference& pref : list) {
             if (pref.codec == preference.codec) {
               pref.mode = preference.mode;
               replaced = true;
             }
           }
           if (!replaced)
             list.push_back(preference);
         }
         VEXO_PUT(s, VideoDecoderPreferences, list);
       }},
      {"simulator_type", VEXO_NON_EMPTY_TEXT_KEY(AutoTestSimulatorType)},
      {"rtc.autoaudiocapture", VEXO_SIMPLE_KEY(bool, UseSharedAudioEngine)},
      {"rtc.aid", VEXO_SIMPLE_KEY(std::string, TelemetryAppId)},
      {"rtc.common_extra_info", VEXO_SIMPLE_KEY(std::string, CommonExtraInfo)},
      {"rtc.log_sdk_websocket_url",
       VEXO_SIMPLE_KEY(std::string, LogSdkWebsocketUrl)},
      {"rtc.proxy_info",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         ParameterProxyInfo proxy;
         if (ReadProxy(v["http"], 3, &proxy))
           VEXO_PUT(s, HttpProxyInfo, &proxy);
         proxy = ParameterProxyInfo();
         if (ReadProxy(v["https"], 1, &proxy))
           VEXO_PUT(s, HttpsProxyInfo, &proxy);
         proxy = ParameterProxyInfo();
         if (ReadProxy(v["socks5"], 2, &proxy))
           VEXO_PUT(s, Socks5ProxyInfo, &proxy);
       }},
      {"rtc.enable_auto_test",
       [](const Json::Value& v, const Store&) {
         if (v.isBool())
           ProcessParameterTable::SetAutoTest(v.asBool());
       }},
      {"rtc.log_location",
       [](const Json::Value& v, const Store&) {
         if (v.isString())
           ProcessParameterTable::SetLogLocation(v.asString());
       }},
      {"rtc.auto_test_params",
       [](const Json::Value& v, const Store& s) {
         if (v.isObject())
           VEXO_PUT(s, AutoTestParams, WriteCompact(v));
       }},
      {"rtc.expected_idc", VEXO_SIMPLE_KEY(std::string, ExpectedIdc)},
      {"webrtc.log_level",
       [](const Json::Value& v, const Store& s) {
         std::string level;
         if (v.isObject() && ReadText(v, "log_level", &level))
           VEXO_PUT(s, WebrtcLogLevel, level);
       }},
      {"rtc.ka_configure",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         std::string channel;
         ReadText(v, "kaChannel", &channel);
         VEXO_PUT(s, KaChannel, channel);
       }},
      {"rtc.nat64",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         Nat64Config config;
         ReadBool(v, "enable", &config.enable);
         ReadText(v, "prefix", &config.prefix);
         ReadText(v, "suffix", &config.suffix);
         VEXO_PUT(s, Nat64Config, &config);
       }},
      {"rtc.vendor_config",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         int vendor_type = 0;
         bool oversea = false;
         std::string service_type;
         ReadInt(v, "vendor_type", &vendor_type);
         ReadBool(v, "oversea", &oversea);
         ReadText(v, "service_type", &service_type);
         VEXO_PUT(s, VendorType, vendor_type);
         VEXO_PUT(s, Oversea, oversea);
         VEXO_PUT(s, ServiceType, service_type);
       }},
      {"rtc.fg_config",
       [](const Json::Value& v, const Store& s) {
         if (v.isString())
           VEXO_PUT(s, FgConfig, v.asString());
         else if (v.isObject())
           VEXO_PUT(s, FgConfig, WriteCompact(v));
       }},
      {"engine_whitelist_config",
       [](const Json::Value& v, const Store& s) {
         if (!s)
           return;
         if (v.isString())
           s->SetEngineWhitelistConfig(v.asString());
         else if (v.isObject())
           s->SetEngineWhitelistConfig(WriteCompact(v));
       }},
      {"rtc.enable_android_app_memory_rss",
       [](const Json::Value& v, const Store& s) {
         if (v.isBool())
           VEXO_PUT(s, ReportAppMemory, v.asBool() ? 1 : 0);
       }},
      {"rtc.ab_label", VEXO_NON_EMPTY_TEXT_KEY(AbLabel)},
      {"rtc.coverage_file_name",
       [](const Json::Value& v, const Store& s) {
         if (s && v.isString())
           s->SetCoverageFileName(v.asString());
       }},
      {"rtc.iceconnection_localportrange",
       [](const Json::Value& v, const Store& s) {
         int start = 0;
         int end = 0;
         if (!v.isObject() || !ReadInt(v, "start_port", &start) ||
             !ReadInt(v, "end_port", &end))
           return;
         if (start < 0 || end > 65535 || start > end)
           return;
         PortRange range{static_cast<uint16_t>(start),
                         static_cast<uint16_t>(end)};
         VEXO_PUT(s, LocalPortRange, &range);
       }},
      {"rtc.iceconnection_p2sportrange",
       [](const Json::Value& v, const Store& s) {
         int start = 0;
         int end = 0;
         if (!v.isObject() || !ReadInt(v, "start_port", &start) ||
             !ReadInt(v, "end_port", &end))
           return;
         P2sPortRange range;
         range.start_port = static_cast<uint16_t>(start);
         range.end_port = static_cast<uint16_t>(end);
         if (range.end_port < range.start_port)
           return;
         ReadText(v, "ip", &range.ip);
         VEXO_PUT(s, P2sPortRange, &range);
       }},
      {"rtc.persistent_cache_config",
       [](const Json::Value& v, const Store&) {
         if (!v.isObject())
           return;
         PersistentCacheConfig config;
         ReadBool(v, "enable_file_cache", &config.enable_file_cache);
         ReadText(v, "file_path", &config.file_path);
         ProcessParameterTable::SetPersistentCacheConfig(config);
       }},
      {"rtc.enable_ka_media", VEXO_SIMPLE_KEY(bool, KaMedia)},
      {"rtc.audio_source_numbers",
       [](const Json::Value& v, const Store& s) {
         if (v.isInt() && v.asInt() >= 1 && v.asInt() <= 100)
           VEXO_PUT(s, AudioSourceNumbers, v.asInt());
       }},
      {"rtc.video_encode_config",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         VideoEncodeConfig config;
         if (!ReadInt(v, "max_qp", &config.max_qp) ||
             !ReadInt(v, "min_qp", &config.min_qp))
           return;
         if (config.min_qp < 0 || config.max_qp < config.min_qp ||
             config.max_qp > 51)
           return;
         std::string mode;
         if (ReadText(v, "bitrate_mode", &mode))
           config.bitrate_mode = mode == "VBR" ? 1 : mode == "CBR" ? 2 : 0;
         VEXO_PUT(s, VideoEncodeConfig, &config);
       }},
      {"rtc.resource_manager_url",
       VEXO_SIMPLE_KEY(std::string, ResourceManagerUrl)},
      {"rtc.log_expire_params",
       [](const Json::Value& v, const Store&) {
         if (v.isObject())
           ProcessParameterTable::SetLogExpireParams(WriteCompact(v));
       }},
  };
  return *handlers;
}

#undef VEXO_NON_EMPTY_TEXT_KEY
#undef VEXO_SIMPLE_KEY

// The parameters with proxy passwords masked, for the log.
std::string RedactedText(const Json::Value& root) {
  Json::Value copy = root;
  Json::Value& proxies = copy["rtc.proxy_info"];
  if (proxies.isObject()) {
    for (const char* kind : {"http", "https", "socks5"}) {
      if (proxies[kind].isObject() && proxies[kind].isMember("password"))
        proxies[kind]["password"] = "******";
    }
  }
  return WriteCompact(copy);
}

}  // namespace

int32_t SetParameters(const char* parameters, const Store& store) {
  if (!parameters)
    return -1;
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(parameters);
    if (!Json::parseFromStream(builder, in, &root, &errors) ||
        !root.isObject()) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
          << "SetParameters: not a JSON object";
      return -1;
    }
    VEXO_ENGINE_LOG(kEngineLogInfo, "RtcApiCall")
        << "SetParameters: " << RedactedText(root);
    for (const auto& [key, handler] : Handlers()) {
      if (root.isMember(key))
        handler(root[key], store);
    }
  } catch (const std::exception& e) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "RtcApiCall")
        << "SetParameters: " << e.what();
    return -1;
  }
  return 0;
}

}  // namespace vexo

int setParameters(const char* parameters) {
  // Values for the process-wide table: let a pending engine release, which
  // may clear that table, finish first.
  vexo::EngineFactory::WaitForPendingReleasesBeforeNewState();
  return vexo::SetParameters(parameters, nullptr);
}
