// Result codes of every Tarsi call: 0 success, negative errors.
#ifndef CODECS_TARSI_SRC_TARSI_DEFINES_H_
#define CODECS_TARSI_SRC_TARSI_DEFINES_H_

#define TARSI_OK 0
#define TARSI_BAD_ARG -1
#define TARSI_BUFFER_TOO_SMALL -2
#define TARSI_INTERNAL_ERROR -3
#define TARSI_INVALID_PACKET -4
#define TARSI_UNIMPLEMENTED -5
#define TARSI_INVALID_STATE -6
#define TARSI_ALLOC_FAIL -7

#endif  // CODECS_TARSI_SRC_TARSI_DEFINES_H_
