# Copies one telemetry .proto file for the full runtime: without the lite
# option, in the package "full" (so its classes live in namespace full and
# stand beside the lite ones in one program), importing the other copies.
#   cmake -DIN=<file> -DOUT=<file> -P full_runtime_copy.cmake
file(READ "${IN}" text)
string(REPLACE "option optimize_for = LITE_RUNTIME;" "package full;" text "${text}")
string(REPLACE "import \"rtc/" "import \"full/rtc/" text "${text}")
file(WRITE "${OUT}" "${text}")
