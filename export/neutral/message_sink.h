// Messages by number from the rooms below the message catalogue: the neutral store and the DXF
// writer send their messages and look up the lines of a message through this table, which the
// catalogue's room above them provides and the run loop installs at start-up
// (exporter_links_install). Until a sink is installed a message goes nowhere and a lookup finds
// no lines.
#pragma once

#include <cstdint>

#include "export/neutral/message_format.h"

struct message_sink {
    // Shows message `number` with its arguments (the catalogue's exporter_message_args).
    void (*message)(std::int32_t number, std::int32_t pause, const message_arg* args,
                    std::int32_t count);
    // The message's lines, null when unknown (the catalogue's message_lines_find).
    char** (*lines_find)(std::int32_t number);
};

// Installs the table (copied); null removes it.
void message_sink_install(const message_sink* sink);

void message_sink_send_args(std::int32_t number, std::int32_t pause, const message_arg* args,
                            std::int32_t count);
char** message_sink_lines(std::int32_t number);

template <typename... Args>
void message_sink_send(std::int32_t number, std::int32_t pause, const Args&... args) {
    const message_arg list[] = {message_arg_from(args)..., message_arg{}};
    message_sink_send_args(number, pause, list, static_cast<std::int32_t>(sizeof...(Args)));
}
