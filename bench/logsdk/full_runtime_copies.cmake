# cmake -DSRC_DIR=<proto folder> -DOUT_DIR=<folder> -P full_runtime_copies.cmake
# Copies the telemetry schema's .proto files to OUT_DIR for the full runtime:
# the lite option gives way to the package "fullrt" (so both kinds of
# classes live in one program), and imports name the copies.
file(GLOB protos "${SRC_DIR}/telemetry_*.proto" "${SRC_DIR}/*_info_message.proto")
file(MAKE_DIRECTORY "${OUT_DIR}")
foreach(proto IN LISTS protos)
  get_filename_component(name "${proto}" NAME)
  file(READ "${proto}" text)
  string(REPLACE "option optimize_for = LITE_RUNTIME" "package fullrt" text "${text}")
  string(REPLACE "import \"rtc/util/logsdk/proto/" "import \"fullrt/" text "${text}")
  file(WRITE "${OUT_DIR}/${name}" "${text}")
endforeach()
