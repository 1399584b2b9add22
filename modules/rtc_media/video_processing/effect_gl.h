// The OpenGL declarations of the effect path: desktop OpenGL through glvnd
// with the prototypes of the functions past 1.1 (frame buffers, buffers,
// vertex arrays, shaders). Every effect source includes GL through here so
// that a unity batch sees the prototypes whichever file comes first.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_GL_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_GL_H_

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_GL_H_
