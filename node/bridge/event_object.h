// The event object the application's callback receives, built on the
// JavaScript thread: {"Type": <event name>, "Object": {...}} with the data
// keys in the order they are set. Numbers are doubles, texts UTF-8 strings,
// flags booleans; no integer or big-integer values are made.
//
// Node-API failures follow node-addon-api without C++ exceptions: the failed
// step leaves a JavaScript exception pending and the later steps fail in
// turn, so the callback is not called for that event; nothing is caught.
#ifndef NODE_BRIDGE_EVENT_OBJECT_H_
#define NODE_BRIDGE_EVENT_OBJECT_H_

#include <napi.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

// Setters of one key of `object`, each making its value by the conversion
// rules above.
void VexoSetNumber(Napi::Object object, const char* key, double value);
void VexoSetString(Napi::Object object,
                   const char* key,
                   const std::string& value);
void VexoSetBool(Napi::Object object, const char* key, bool value);
void VexoSetObject(Napi::Object object, const char* key, Napi::Object value);
// A `Buffer` holding its own copy of `size` octets from `data`.
void VexoSetBufferCopy(Napi::Object object,
                       const char* key,
                       const uint8_t* data,
                       size_t size);

// One event object under construction.
class VexoEventObject {
 public:
  // Makes the object with its "Type"; with `has_data` also its "Object".
  VexoEventObject(Napi::Env env, const std::string& type, bool has_data = true);

  // The "Object" (an empty object value when the event carries no data).
  Napi::Object data() { return data_; }
  Napi::Env env() { return env_; }

  // Calls `callback` with `undefined` as receiver and the event object as
  // its one argument; its result is ignored.
  void Deliver(Napi::Function callback);

 private:
  Napi::Env env_;
  Napi::Object event_;
  Napi::Object data_;
};

#endif  // NODE_BRIDGE_EVENT_OBJECT_H_
