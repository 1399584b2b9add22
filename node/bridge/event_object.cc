#include "node/bridge/event_object.h"

void VexoSetNumber(Napi::Object object, const char* key, double value) {
  object.Set(key, Napi::Number::New(object.Env(), value));
}

void VexoSetString(Napi::Object object,
                   const char* key,
                   const std::string& value) {
  object.Set(key, Napi::String::New(object.Env(), value));
}

void VexoSetBool(Napi::Object object, const char* key, bool value) {
  object.Set(key, Napi::Boolean::New(object.Env(), value));
}

void VexoSetObject(Napi::Object object, const char* key, Napi::Object value) {
  object.Set(key, value);
}

void VexoSetBufferCopy(Napi::Object object,
                       const char* key,
                       const uint8_t* data,
                       size_t size) {
  // A zero-length copy needs no source octets.
  static const uint8_t kNothing = 0;
  object.Set(key, Napi::Buffer<uint8_t>::Copy(
                      object.Env(), size != 0 ? data : &kNothing, size));
}

VexoEventObject::VexoEventObject(Napi::Env env,
                                 const std::string& type,
                                 bool has_data)
    : env_(env), event_(Napi::Object::New(env)) {
  VexoSetString(event_, "Type", type);
  if (has_data) {
    data_ = Napi::Object::New(env);
    event_.Set("Object", data_);
  }
}

void VexoEventObject::Deliver(Napi::Function callback) {
  callback.Call(env_.Undefined(), {event_});
}
