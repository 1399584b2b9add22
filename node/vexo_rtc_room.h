// The native class of the JavaScript class "VexoRTCRoom" (exported as
// "zolvanRoom"). Its 36 methods exist in their places; the room side of the
// add-on is not written yet, so the constructor leaves the object without a
// room and every method answers through the not-available helper (-1, or the
// empty string for getRoomId). JavaScript thread only.
#ifndef NODE_VEXO_RTC_ROOM_H_
#define NODE_VEXO_RTC_ROOM_H_

#include <napi.h>

#include "node/vexo_darevuro.h"
#include "node/vexo_method_tables.h"

class VexoRTCRoom : public Napi::ObjectWrap<VexoRTCRoom> {
 public:
  // Defines the JavaScript class "VexoRTCRoom" with its 36 methods in the
  // order of VEXO_RTC_ROOM_METHODS.
  static Napi::Function DefineJsClass(Napi::Env env);

  // The JavaScript constructor (room id: string, callback: function); the
  // arguments are not read yet and the object holds no room.
  explicit VexoRTCRoom(const Napi::CallbackInfo& info);

  // The JavaScript methods: each answers -1 (getRoomId the empty string)
  // through the not-available helper for now.
  VEXO_RTC_ROOM_METHODS(VEXO_NODE_DECLARE)

  // Left empty and never released (suppress-destruct).
  static Napi::FunctionReference constructor;
};

#endif  // NODE_VEXO_RTC_ROOM_H_
