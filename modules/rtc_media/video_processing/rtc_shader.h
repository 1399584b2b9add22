// The GL video view's shader building functions and its shader sources:
// GLSL 150 for an OpenGL 3.2 core context, a full-view quad of four
// vertices (position x, y and texture coordinate u, v as floats, 16 octets
// a vertex) drawn as a triangle fan, its texture coordinates following the
// frame's rotation. Every call expects the view's context to be current.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_SHADER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_SHADER_H_

#include <cstdint>

namespace vexo {

extern const char kRTCVertexShaderSource[];
extern const char kRTCI420FragmentShaderSource[];
extern const char kRTCNV12FragmentShaderSource[];
extern const char kRTCRGBFragmentShaderSource[];

// The shader name, or 0 with the info log as an error line.
uint32_t CompileShader(uint32_t type, const char* source);
// The linked program with "position" and "texcoord" pointed into the bound
// vertex buffer, or 0.
uint32_t BuildVideoProgram(const char* vertex_source,
                           const char* fragment_source);
uint32_t BuildVideoProgramWithDefaultVertexShader(const char* fragment_source);
// A vertex array and a buffer of 64 octets, both left bound; false (and
// nothing left) when either cannot be made.
bool CreateQuadVertexBuffer(uint32_t* vertex_buffer, uint32_t* vertex_array);
// Writes the quad for `rotation` (0, 90, 180, 270; others as 0) into the
// bound buffer.
void UploadQuadVertices(int32_t rotation);
// For tests: the quad's 16 floats for `rotation`.
void QuadVerticesForRotation(int32_t rotation, float out[16]);

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_SHADER_H_
