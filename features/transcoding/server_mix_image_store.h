// The server-mix image JSON of the transcoding tasks of an engine, in its
// least form: the transcoding data manager's regions are not built yet, so
// the store keeps the text that was set for a task and hands it out.
#ifndef FEATURES_TRANSCODING_SERVER_MIX_IMAGE_STORE_H_
#define FEATURES_TRANSCODING_SERVER_MIX_IMAGE_STORE_H_

#include <cstddef>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

void SetServerMixImageJson(const EngineContextRef& engine,
                           const std::string& task_id,
                           const std::string& json);
// The text of the task, empty when there is none or when it is longer than
// `limit`.
std::string ServerMixImageJson(const EngineContextRef& engine,
                               const std::string& task_id,
                               size_t limit);

}  // namespace vexo

#endif  // FEATURES_TRANSCODING_SERVER_MIX_IMAGE_STORE_H_
