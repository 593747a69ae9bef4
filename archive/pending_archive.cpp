// The archive layer until it is built: its stream and file callbacks are not there yet, so
// registering them leaves whatever stream callbacks the object store already holds.
#include "archive/archive.h"

void register_stream_callbacks() {}
void file_callbacks_register() {}
