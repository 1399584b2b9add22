// The shared observer holder lives in base/engine so that every layer can
// guard its posted work with it; this name stays for the room's includes.
#ifndef ROOM_SHARED_OBSERVER_H_
#define ROOM_SHARED_OBSERVER_H_

#include "base/engine/shared_observer.h"

#endif  // ROOM_SHARED_OBSERVER_H_
