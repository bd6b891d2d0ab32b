// Bits and flags are inline in bits.h; this unit checks the header stands alone.
#include "support/bits.h"
