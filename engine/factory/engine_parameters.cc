#include "engine/factory/engine_parameters.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "base/engine/cached_config_lifetime.h"
#include "base/engine/engine_log.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/factory/vexo_rtc_engine_factory.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {
namespace engine_parameters {

using Store = EngineParameters::Store;
// Applies one key's value (never null) to the store or the defaults.
using KeyHandler = std::function<void(const Json::Value& value, const Store&)>;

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

bool ReadUint(const Json::Value& object, const char* key, uint32_t* out) {
  const Json::Value& value = object[key];
  if (!value.isUInt())
    return false;
  *out = value.asUInt();
  return true;
}

std::string WriteCompact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  // The compact form of the JSON library ends with one line feed.
  return Json::writeString(builder, value) + "\n";
}

// "scheme://host:port/" -> "host:port": cut after the first "://", then drop
// trailing "/" unless the text is nothing but slashes.
std::string NormalizeHost(std::string host) {
  size_t scheme = host.find("://");
  if (scheme != std::string::npos)
    host = host.substr(scheme + 3);
  if (host.find_first_not_of('/') == std::string::npos)
    return host;
  while (!host.empty() && host.back() == '/')
    host.pop_back();
  return host;
}

void AppendNormalizedHosts(const Json::Value& list, TextList* hosts) {
  for (const Json::Value& entry : list) {
    if (!entry.isString())
      continue;
    std::string host = NormalizeHost(entry.asString());
    if (!host.empty())
      hosts->push_back(host);
  }
}

void AppendTexts(const Json::Value& list, TextList* texts) {
  if (!list.isArray())
    return;
  for (const Json::Value& entry : list) {
    if (entry.isString())
      texts->push_back(entry.asString());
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

// A proxy object with its four required members of the right types.
bool ReadProxy(const Json::Value& object,
               int32_t type,
               ParameterProxyInfo* proxy) {
  if (!object.isObject())
    return false;
  int port = 0;
  if (!ReadText(object, "ip", &proxy->ip) || !ReadInt(object, "port", &port) ||
      !ReadText(object, "username", &proxy->username) ||
      !ReadText(object, "password", &proxy->password))
    return false;
  if (port < 0 || port > std::numeric_limits<uint16_t>::max())
    return false;
  proxy->proxy_type = type;
  proxy->port = static_cast<uint16_t>(port);
  proxy->reserved_text3 = proxy->password;
  ReadBool(object, "enable_dual_proxy", &proxy->enable_dual_proxy);
  return true;
}

template <typename Setter, typename DefaultSetter>
void ApplyProxy(const Json::Value& object,
                int32_t type,
                const Store& store,
                Setter store_setter,
                DefaultSetter default_setter) {
  ParameterProxyInfo proxy;
  if (!ReadProxy(object, type, &proxy))
    return;
  if (store) {
    // An empty ip on an engine means "no proxy of this type".
    ((*store).*store_setter)(proxy.ip.empty() ? nullptr : &proxy);
  } else {
    default_setter(&proxy);
  }
}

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

// A key whose value of JSON type T goes unchanged to one property. With
// `non_empty`, an empty text is ignored.
template <typename T>
KeyHandler SimpleKey(int32_t (EngineProperties::*store_setter)(const T&),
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

void StoreHosts(const Json::Value& v, const Store& s, bool config) {
  if (!v.isArray() || v.empty())
    return;
  TextList hosts;
  AppendNormalizedHosts(v, &hosts);
  if (hosts.empty())
    return;
  if (config)
    VEXO_PUT(s, ConfigHosts, hosts);
  else
    VEXO_PUT(s, AccessHosts, hosts);
}

std::map<std::string, KeyHandler> KeyHandlers() {
  return {
      {"access_hosts",
       [](const Json::Value& v, const Store& s) { StoreHosts(v, s, false); }},
      {"config_hosts",
       [](const Json::Value& v, const Store& s) { StoreHosts(v, s, true); }},
      {"engine_whitelist_config",
       [](const Json::Value& v, const Store& s) {
         if (!s)
           return;
         Json::Value wrapped(Json::objectValue);
         wrapped["engine_whitelist_config"] = v;
         s->SetEngineWhitelistConfig(WriteCompact(wrapped));
       }},
      {"rtc.ab_label", VEXO_NON_EMPTY_TEXT_KEY(AbLabel)},
      {"rtc.aid", VEXO_SIMPLE_KEY(std::string, TelemetryAppId)},
      {"rtc.audio_source_numbers",
       [](const Json::Value& v, const Store& s) {
         if (v.isInt() && v.asInt() >= 1 && v.asInt() <= 100)
           VEXO_PUT(s, AudioSourceNumbers, v.asInt());
       }},
      {"rtc.auto_test_params",
       [](const Json::Value& v, const Store& s) {
         if (v.isObject())
           VEXO_PUT(s, AutoTestParams, WriteCompact(v));
       }},
      {"rtc.autoaudiocapture", VEXO_SIMPLE_KEY(bool, UseSharedAudioEngine)},
      {"rtc.common_extra_info", VEXO_SIMPLE_KEY(std::string, CommonExtraInfo)},
      {"rtc.config_expire_time",
       [](const Json::Value& v, const Store&) {
         if (v.isNumeric()) {
           SetCachedConfigLifetimeDays(v.asDouble());
         } else {
           VEXO_ENGINE_LOG(kEngineLogWarning, "EngineParameters")
               << "rtc.config_expire_time is not a number, keeping "
               << GetCachedConfigLifetimeDays() << " days";
         }
       }},
      {"rtc.coverage_file_name",
       [](const Json::Value& v, const Store& s) {
         if (s && v.isString())
           s->SetCoverageFileName(v.asString());
       }},
      {"rtc.custom_media_server_ip",
       VEXO_NON_EMPTY_TEXT_KEY(CustomMediaServerIp)},
      {"rtc.debug_access_host", VEXO_NON_EMPTY_TEXT_KEY(DebugAccessHost)},
      {"rtc.domain_config",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         TextList decision;
         AppendTexts(v["decision"], &decision);
         TextList dispatch;
         AppendTexts(v["dispatch"], &dispatch);
         AppendTexts(v["default_ip"], &dispatch);
         if (!decision.empty())
           VEXO_PUT(s, ConfigHosts, decision);
         if (!dispatch.empty())
           VEXO_PUT(s, AccessHosts, dispatch);
       }},
      {"rtc.enable_android_app_memory_rss",
       [](const Json::Value& v, const Store& s) {
         if (v.isBool())
           VEXO_PUT(s, ReportAppMemory, v.asBool() ? 1 : 0);
       }},
      {"rtc.enable_auto_test",
       [](const Json::Value& v, const Store&) {
         if (v.isBool())
           ProcessParameterTable::SetAutoTest(v.asBool());
       }},
      {"rtc.enable_dead_assert", VEXO_SIMPLE_KEY(bool, DeadAssert)},
      {"rtc.enable_ka_media", VEXO_SIMPLE_KEY(bool, KaMedia)},
      {"rtc.enable_nimbra_log_file", VEXO_SIMPLE_KEY(bool, MediaEngineLogFile)},
      {"rtc.expected_idc", VEXO_SIMPLE_KEY(std::string, ExpectedIdc)},
      {"rtc.fg_config", VEXO_SIMPLE_KEY(std::string, FgConfig)},
      {"rtc.iceconnection_localportrange",
       [](const Json::Value& v, const Store& s) {
         uint32_t start = 0;
         uint32_t end = 0;
         if (!v.isObject() || !ReadUint(v, "start_port", &start) ||
             !ReadUint(v, "end_port", &end))
           return;
         if (start > end || end > 65535)
           return;
         PortRange range{static_cast<uint16_t>(start),
                         static_cast<uint16_t>(end)};
         VEXO_PUT(s, LocalPortRange, &range);
       }},
      {"rtc.iceconnection_p2sportrange",
       [](const Json::Value& v, const Store& s) {
         uint32_t start = 0;
         uint32_t end = 0;
         if (!v.isObject() || !ReadUint(v, "start_port", &start) ||
             !ReadUint(v, "end_port", &end))
           return;
         // The range holds 16-bit ports: larger numbers are refused rather
         // than wrapped.
         if (end < start || end > 65535)
           return;
         P2sPortRange range;
         range.start_port = static_cast<uint16_t>(start);
         range.end_port = static_cast<uint16_t>(end);
         ReadText(v, "ip", &range.ip);
         VEXO_PUT(s, P2sPortRange, &range);
       }},
      {"rtc.ka_configure",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         std::string channel;
         ReadText(v, "kaChannel", &channel);
         VEXO_PUT(s, KaChannel, channel);
       }},
      {"rtc.log_expire_params",
       [](const Json::Value& v, const Store&) {
         if (v.isObject())
           ProcessParameterTable::SetLogExpireParams(WriteCompact(v));
       }},
      {"rtc.log_location",
       [](const Json::Value& v, const Store&) {
         if (v.isString())
           ProcessParameterTable::SetLogLocation(v.asString());
       }},
      {"rtc.log_path",
       [](const Json::Value& v, const Store&) {
         // Numbers and booleans read as their text; arrays and objects
         // have none and are ignored.
         if (v.isConvertibleTo(Json::stringValue))
           LogSdkEnv::Instance().SetLogPath(v.asString());
       }},
      {"rtc.log_sdk_websocket_url",
       VEXO_SIMPLE_KEY(std::string, LogSdkWebsocketUrl)},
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
      {"rtc.persistent_cache_config",
       [](const Json::Value& v, const Store& s) {
         PersistentCacheConfig config;
         if (!v.isObject() ||
             !ReadBool(v, "enable_file_cache", &config.enable_file_cache) ||
             !ReadText(v, "file_path", &config.file_path))
           return;
         ProcessParameterTable::SetPersistentCacheConfig(config);
         if (!s)
           return;
         SetPersistentStore(config.enable_file_cache &&
                                    !config.file_path.empty()
                                ? std::make_shared<FileStore>(config.file_path)
                                : nullptr);
       }},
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
      {"rtc.proxy_info",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         ApplyProxy(v["http"], 3, s, &EngineProperties::SetHttpProxyInfo,
                    &ProcessParameterTable::SetHttpProxyInfo);
         ApplyProxy(v["https"], 1, s, &EngineProperties::SetHttpsProxyInfo,
                    &ProcessParameterTable::SetHttpsProxyInfo);
         ApplyProxy(v["socks5"], 2, s, &EngineProperties::SetSocks5ProxyInfo,
                    &ProcessParameterTable::SetSocks5ProxyInfo);
       }},
      {"rtc.resource_manager_url",
       VEXO_SIMPLE_KEY(std::string, ResourceManagerUrl)},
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
      {"rtc.video_decoder",
       [](const Json::Value& v, const Store& s) {
         if (!v.isArray())
           return;
         VideoDecoderPreferenceList list;
         for (const Json::Value& element : v) {
           if (!element.isObject())
             continue;
           std::string codec_name;
           std::string codec_mode;
           ReadText(element, "codec_name", &codec_name);
           ReadText(element, "codec_mode", &codec_mode);
           int codec = CodecByName(codec_name);
           int mode = CodecModeByName(codec_mode);
           if (codec < 0 || mode < 0)
             continue;
           bool replaced = false;
           for (VideoDecoderPreference& pref : list) {
             if (pref.codec == codec) {
               pref.mode = mode;
               replaced = true;
             }
           }
           if (!replaced)
             list.push_back(VideoDecoderPreference{codec, mode});
         }
         VEXO_PUT(s, VideoDecoderPreferences, list);
       }},
      {"rtc.video_encode_config",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         uint32_t max_qp = 0;
         uint32_t min_qp = 0;
         if (!ReadUint(v, "max_qp", &max_qp) || !ReadUint(v, "min_qp", &min_qp))
           return;
         if (min_qp > max_qp || max_qp > 51)
           return;
         VideoEncodeConfig config;
         config.max_qp = static_cast<int32_t>(max_qp);
         config.min_qp = static_cast<int32_t>(min_qp);
         std::string mode;
         if (ReadText(v, "bitrate_mode", &mode))
           config.bitrate_mode = mode == "VBR" ? 1 : mode == "CBR" ? 2 : 0;
         VEXO_PUT(s, VideoEncodeConfig, &config);
       }},
      {"rtc.video_encoder",
       [](const Json::Value& v, const Store& s) {
         if (!v.isObject())
           return;
         std::string codec_name;
         std::string codec_mode;
         int codec = ReadText(v, "codec_name", &codec_name)
                         ? CodecByName(codec_name)
                         : 0;
         int mode = ReadText(v, "codec_mode", &codec_mode)
                        ? CodecModeByName(codec_mode)
                        : 0;
         if (codec < 0 || mode < 0)
           return;
         VEXO_PUT(s, VideoEncoderPreference, codec);
         VEXO_PUT(s, VideoEncoderMode, mode);
       }},
      {"simulator_type", VEXO_NON_EMPTY_TEXT_KEY(AutoTestSimulatorType)},
      {"webrtc.log_level",
       [](const Json::Value& v, const Store& s) {
         std::string level;
         if (v.isObject() && ReadText(v, "log_level", &level))
           VEXO_PUT(s, WebrtcLogLevel, level);
       }},
  };
}

#undef VEXO_NON_EMPTY_TEXT_KEY
#undef VEXO_SIMPLE_KEY
#undef VEXO_PUT

// Parses `text` (comments allowed); false unless the root is an object.
bool ParseObject(const char* text, Json::Value* root) {
  if (!text)
    return false;
  try {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    std::string errors;
    std::istringstream in(text);
    return Json::parseFromStream(builder, in, root, &errors) &&
           root->isObject();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace engine_parameters

EngineParameters& EngineParameters::Instance() {
  static EngineParameters* instance = new EngineParameters();
  return *instance;
}

EngineParameters::EngineParameters() {
  for (auto& [key, handler] : engine_parameters::KeyHandlers()) {
    handlers_.emplace(key, [key = key, handler = std::move(handler)](
                               const Json::Value& root, const Store& store) {
      const Json::Value& value = root[key];
      if (!value.isNull())
        handler(value, store);
    });
  }
}

std::vector<std::string> EngineParameters::Keys() const {
  std::vector<std::string> keys;
  for (const auto& entry : handlers_)
    keys.push_back(entry.first);
  return keys;
}

std::string EngineParameters::MaskedForLog(const char* parameters) {
  Json::Value root;
  if (!engine_parameters::ParseObject(parameters, &root)) {
    // The text may hold a password we cannot find: show only its length.
    return "<unparsable text of " +
           std::to_string(parameters ? std::strlen(parameters) : 0) +
           " octets>";
  }
  Json::Value& proxies = root["rtc.proxy_info"];
  if (proxies.isObject()) {
    for (const char* kind : {"http", "https", "socks5"}) {
      if (proxies[kind].isObject() && proxies[kind].isMember("password"))
        proxies[kind]["password"] = "******";
    }
  } else if (root.isMember("rtc.proxy_info")) {
    root["rtc.proxy_info"] = "******";
  }
  std::string text = engine_parameters::WriteCompact(root);
  text.pop_back();
  return text;
}

constexpr size_t EngineParameters::kMaxParametersLength;
constexpr size_t EngineParameters::kMaxHostsPerList;
constexpr size_t EngineParameters::kMaxHostLength;

const char* EngineParameters::BrokenBound(const char* parameters) {
  if (!parameters)
    return nullptr;
  if (strnlen(parameters, kMaxParametersLength + 1) > kMaxParametersLength)
    return "the parameter text is longer than 262144 octets";
  Json::Value root;
  if (!engine_parameters::ParseObject(parameters, &root))
    return nullptr;
  for (const char* key : {"config_hosts", "access_hosts"}) {
    const Json::Value& list = root[key];
    if (!list.isArray())
      continue;
    if (list.size() > kMaxHostsPerList)
      return "a host list has more than 64 hosts";
    for (const Json::Value& entry : list) {
      if (entry.isString() && entry.asString().size() > kMaxHostLength)
        return "a host is longer than 261 characters";
    }
  }
  return nullptr;
}

int32_t EngineParameters::SetParameters(const char* parameters,
                                        const Store& store) {
  if (const char* broken = BrokenBound(parameters)) {
    VEXO_ENGINE_LOG(kEngineLogError, "Talv")
        << "SetParameters refused: " << broken;
    return -1;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
      << "SetParameters: " << MaskedForLog(parameters);
  Json::Value root;
  if (!engine_parameters::ParseObject(parameters, &root))
    return -1;
  int32_t result = 0;
  // Member names in ascending order, compared octet by octet.
  std::vector<std::string> names = root.getMemberNames();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) {
      result = -1;
      continue;
    }
    it->second(root, store);
  }
  return result;
}

}  // namespace vexo

int setParameters(const char* parameters) {
  // Values for the process-wide table: let a pending engine release, which
  // may clear that table, finish first.
  vexo::EngineFactory::WaitForPendingReleasesBeforeNewState();
  return vexo::EngineParameters::Instance().SetParameters(parameters, nullptr);
}
