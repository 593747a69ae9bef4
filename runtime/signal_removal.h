// The file a run ended by a signal removes on its way out (the signal handling is in log.cpp): the
// temporary of a file being written, which would otherwise stay behind under its temporary name.
#pragma once

// One at a time; null (or a name too long to keep) leaves none. Set and cleared by the writer
// around the life of its temporary file.
void signal_removal_set(const char* path);
