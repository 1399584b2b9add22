# Finds the system libraries. Every one of them is installed by
# scripts/install_deps.sh; a missing one stops the configuration with the name
# of the Debian package that provides it.
find_package(PkgConfig REQUIRED)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# vexo_require_pkg(<target> <pkg-config module> <debian package>)
# Makes the imported target Vexo::<target>.
function(vexo_require_pkg target module debian)
  pkg_check_modules(VEXO_PKG_${target} QUIET IMPORTED_TARGET GLOBAL ${module})
  if(NOT VEXO_PKG_${target}_FOUND)
    message(FATAL_ERROR "${module} not found: install the Debian package '${debian}' "
                        "(bash scripts/install_deps.sh)")
  endif()
  add_library(Vexo::${target} ALIAS PkgConfig::VEXO_PKG_${target})
endfunction()

find_package(OpenSSL 3 QUIET)
if(NOT OpenSSL_FOUND)
  message(FATAL_ERROR "OpenSSL 3 not found: install the Debian package 'libssl-dev'")
endif()

vexo_require_pkg(jsoncpp jsoncpp libjsoncpp-dev)
vexo_require_pkg(zlib zlib zlib1g-dev)
# Zip archives of the log SDK's upload jobs.
vexo_require_pkg(minizip minizip libminizip-dev)
vexo_require_pkg(swscale libswscale libswscale-dev)
vexo_require_pkg(avcodec libavcodec libavcodec-dev)
vexo_require_pkg(avutil libavutil libavutil-dev)
# Demuxing and resampling of the audio file reader.
vexo_require_pkg(avformat libavformat libavformat-dev)
vexo_require_pkg(swresample libswresample libswresample-dev)
vexo_require_pkg(opus opus libopus-dev)
# Software H.264 encoders of the send side.
vexo_require_pkg(openh264 openh264 libopenh264-dev)
vexo_require_pkg(x264 x264 libx264-dev)
# The sound server client library: audio devices of the Core Audio stand-in.
vexo_require_pkg(pulse libpulse libpulse-dev)
vexo_require_pkg(srtp libsrtp2 libsrtp2-dev)
# sd-bus: the sleep and wake observer listens to the login manager on D-Bus.
vexo_require_pkg(systemd libsystemd libsystemd-dev)
# SCTP association of the data channels (userland stack over DTLS).
vexo_require_pkg(usrsctp usrsctp libusrsctp-dev)
# X11 client libraries: displays, windows and their images for screen capture.
vexo_require_pkg(x11 x11 libx11-dev)
vexo_require_pkg(xrandr xrandr libxrandr-dev)
vexo_require_pkg(xcomposite xcomposite libxcomposite-dev)
vexo_require_pkg(xext xext libxext-dev)
vexo_require_pkg(xfixes xfixes libxfixes-dev)

# Boost.Asio (header-only) and Boost.System carry the HTTP client's I/O.
find_package(Boost 1.74 QUIET COMPONENTS system)
if(NOT Boost_FOUND)
  message(FATAL_ERROR "Boost not found: install the Debian packages 'libboost-dev' and 'libboost-system-dev'")
endif()
# The log SDK's upload websocket client (header-only, over Boost.Asio).
find_path(VEXO_WEBSOCKETPP_INCLUDE websocketpp/client.hpp)
if(NOT VEXO_WEBSOCKETPP_INCLUDE)
  message(FATAL_ERROR "websocketpp not found: install the Debian package 'libwebsocketpp-dev'")
endif()

find_package(absl QUIET)
if(NOT absl_FOUND)
  message(FATAL_ERROR "abseil not found: install the Debian package 'libabsl-dev'")
endif()

# Protocol buffers: protoc and the lite runtime (the log SDK's messages, made
# by cmake/VexoProto.cmake).
find_package(Protobuf 3.21 QUIET)
if(NOT Protobuf_FOUND OR NOT TARGET protobuf::libprotobuf-lite OR NOT TARGET protobuf::protoc)
  message(FATAL_ERROR "protobuf not found: install the Debian packages 'protobuf-compiler' and 'libprotobuf-dev'")
endif()

# nlohmann-json (header-only): the effect core's graph documents.
find_path(VEXO_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp)
if(NOT VEXO_NLOHMANN_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install the Debian package 'nlohmann-json3-dev'")
endif()

find_path(VEXO_LIBYUV_INCLUDE libyuv.h)
find_library(VEXO_LIBYUV_LIBRARY yuv)
if(NOT VEXO_LIBYUV_INCLUDE OR NOT VEXO_LIBYUV_LIBRARY)
  message(FATAL_ERROR "libyuv not found: install the Debian package 'libyuv-dev'")
endif()
add_library(Vexo::libyuv UNKNOWN IMPORTED GLOBAL)
set_target_properties(Vexo::libyuv PROPERTIES
  IMPORTED_LOCATION "${VEXO_LIBYUV_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VEXO_LIBYUV_INCLUDE}")

if(VEXO_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: install the Debian packages 'libgtest-dev' and 'libgmock-dev'")
  endif()
  include(GoogleTest)
endif()
if(VEXO_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(FATAL_ERROR "Google Benchmark not found: install the Debian package 'libbenchmark-dev'")
  endif()
  vexo_require_pkg(speexdsp speexdsp libspeexdsp-dev)
endif()
