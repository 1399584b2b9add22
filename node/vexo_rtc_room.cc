#include "node/vexo_rtc_room.h"

#include "node/not_available.h"

namespace {

const char kVexoNodeRoomMethods[] = "talvik_meeting_sdk";

}  // namespace

Napi::FunctionReference VexoRTCRoom::constructor;

#define VEXO_NODE_ROOM_METHOD_ENTRY(name, kind) \
  InstanceMethod(#name, &VexoRTCRoom::name),

Napi::Function VexoRTCRoom::DefineJsClass(Napi::Env env) {
  return DefineClass(env, "VexoRTCRoom",
                     {VEXO_RTC_ROOM_METHODS(VEXO_NODE_ROOM_METHOD_ENTRY)});
}

#undef VEXO_NODE_ROOM_METHOD_ENTRY

VexoRTCRoom::VexoRTCRoom(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<VexoRTCRoom>(info) {}

#define VEXO_NODE_ROOM_STANDIN(name, kind)                        \
  Napi::Value VexoRTCRoom::name(const Napi::CallbackInfo& info) { \
    return NotAvailable##kind(info, kVexoNodeRoomMethods, #name); \
  }

VEXO_RTC_ROOM_METHODS(VEXO_NODE_ROOM_STANDIN)
