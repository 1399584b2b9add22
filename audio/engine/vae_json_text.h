/*
 * Compact JSON objects whose members keep the order they were added in, for
 * the engine's reports and log forms (the JSON library sorts members by
 * name).
 */
#ifndef AUDIO_ENGINE_VAE_JSON_TEXT_H_
#define AUDIO_ENGINE_VAE_JSON_TEXT_H_

#include <stdint.h>

#include <string>

namespace vexo {

class VaeOrderedJson {
 public:
  VaeOrderedJson& add(const std::string& key, const std::string& value);
  VaeOrderedJson& add(const std::string& key, const char* value);
  VaeOrderedJson& add(const std::string& key, int64_t value);
  VaeOrderedJson& add(const std::string& key, int32_t value) {
    return add(key, static_cast<int64_t>(value));
  }
  VaeOrderedJson& add(const std::string& key, bool value);
  // `json` is already JSON text (an object, an array or a number).
  VaeOrderedJson& add_raw(const std::string& key, const std::string& json);
  bool empty() const { return body_.empty(); }
  // "{...}".
  std::string text() const { return "{" + body_ + "}"; }

  // A JSON string literal of `value`, quoted and escaped.
  static std::string quote(const std::string& value);

 private:
  void key(const std::string& name);
  std::string body_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_JSON_TEXT_H_
