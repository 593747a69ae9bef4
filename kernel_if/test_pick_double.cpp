// The kernel interface's tests take the recording pick tests (testsupport/pick_double.h).
#define PICK_DOUBLE_ROUTINES
#include "testsupport/pick_double.h"
