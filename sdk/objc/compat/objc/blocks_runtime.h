// GNUstep's headers include this header of another Objective-C runtime when
// blocks are on; BlocksRuntime's <Block.h> declares the same calls here.
#include <Block.h>
