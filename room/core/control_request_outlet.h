// The room layer's side of the transcoding control messagers: it builds
// their "controlMessage" requests and masks the secrets of their bodies.
#ifndef ROOM_CORE_CONTROL_REQUEST_OUTLET_H_
#define ROOM_CORE_CONTROL_REQUEST_OUTLET_H_

namespace vexo {

// Installs the room's outlet for every control messager of the process;
// calling it again changes nothing.
void InstallControlRequestOutlet();

}  // namespace vexo

#endif  // ROOM_CORE_CONTROL_REQUEST_OUTLET_H_
