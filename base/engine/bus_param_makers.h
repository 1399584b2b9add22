// Makers of BusParam values whose text form is fixed by what reads it: the
// statistics records, the network probes and the network-type records.
#ifndef BASE_ENGINE_BUS_PARAM_MAKERS_H_
#define BASE_ENGINE_BUS_PARAM_MAKERS_H_

#include <cstdint>
#include <memory>

#include "base/engine/bus_param.h"

namespace vexo {

// A double with its decimal text, six digits after the point ("0.250000").
std::shared_ptr<BusParam> MakeDoubleParam(double value);
// An unsigned 64-bit value with its decimal text.
std::shared_ptr<BusParam> MakeUInt64Param(uint64_t value);
// A 32-bit integer with its decimal text: the one maker of the network-type
// values (the game engine's and the kits' "OnNetworkTypeChanged" records and
// the signaling manager's network notice), so readers of any of them see
// the same value and text.
std::shared_ptr<BusParam> MakeIntTextParam(int32_t value);

}  // namespace vexo

#endif  // BASE_ENGINE_BUS_PARAM_MAKERS_H_
