// The benchmark's baseline of the event bridge: a bare thread-safe function
// fed from a native thread, with nothing of the add-on around it.
//   numbers(callback, count): `count` calls, each handing one number.
//   frames(callback, count, width, height, interval_us): `count` calls, one
//     every `interval_us` (0: at once), each handing an I420 frame of that
//     size, copied into a Buffer on the JavaScript thread.
// Both return at once; the callback receives the values in order.
#include <napi.h>

#include <stdint.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

Napi::Value ProbeNumbers(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int count = info[1].As<Napi::Number>().Int32Value();
  Napi::ThreadSafeFunction tsfn = Napi::ThreadSafeFunction::New(
      env, info[0].As<Napi::Function>(), "VexoProbeNumbers", 0, 1);
  std::thread([tsfn, count]() mutable {
    for (int i = 0; i < count; ++i) {
      tsfn.BlockingCall(new double(i),
                        [](Napi::Env env, Napi::Function cb, double* value) {
                          if (env != nullptr)
                            cb.Call({Napi::Number::New(env, *value)});
                          delete value;
                        });
    }
    tsfn.Release();
  }).detach();
  return env.Undefined();
}

Napi::Value ProbeFrames(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  int count = info[1].As<Napi::Number>().Int32Value();
  int width = info[2].As<Napi::Number>().Int32Value();
  int height = info[3].As<Napi::Number>().Int32Value();
  int interval_us =
      info[4].IsNumber() ? info[4].As<Napi::Number>().Int32Value() : 0;
  Napi::ThreadSafeFunction tsfn = Napi::ThreadSafeFunction::New(
      env, info[0].As<Napi::Function>(), "VexoProbeFrames", 0, 1);
  std::thread([tsfn, count, width, height, interval_us]() mutable {
    size_t size = static_cast<size_t>(width) * height * 3 / 2;
    auto source = std::make_shared<std::vector<uint8_t>>(size, 0x80);
    for (int i = 0; i < count; ++i) {
      // Each frame's pixels stay alive until JavaScript has copied them, as
      // the engine's copy of a frame does.
      auto* frame = new std::shared_ptr<std::vector<uint8_t>>(
          std::make_shared<std::vector<uint8_t>>(*source));
      tsfn.BlockingCall(frame, [](Napi::Env env, Napi::Function cb,
                                  std::shared_ptr<std::vector<uint8_t>>* f) {
        if (env != nullptr) {
          cb.Call(
              {Napi::Buffer<uint8_t>::Copy(env, (*f)->data(), (*f)->size())});
        }
        delete f;
      });
      if (interval_us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(interval_us));
    }
    tsfn.Release();
  }).detach();
  return env.Undefined();
}

}  // namespace

void VexoProbeAddBridge(Napi::Env env, Napi::Object exports) {
  exports.Set("numbers", Napi::Function::New(env, ProbeNumbers));
  exports.Set("frames", Napi::Function::New(env, ProbeFrames));
}
