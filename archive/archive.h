// Model files and archives as the entity database calls them: the archive layer's stream and
// file callbacks handed to the object store and the modelling kernel before every container read
// or write.
#pragma once

void register_stream_callbacks();
void file_callbacks_register();
