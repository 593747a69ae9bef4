// The table through which the neutral store and the DXF writer reach the message catalogue.
#include "export/neutral/message_sink.h"

static constinit message_sink installed_sink = {};

void message_sink_install(const message_sink* sink) {
    installed_sink = sink ? *sink : message_sink{};
}

void message_sink_send_args(std::int32_t number, std::int32_t pause, const message_arg* args,
                            std::int32_t count) {
    if (installed_sink.message) installed_sink.message(number, pause, args, count);
}

char** message_sink_lines(std::int32_t number) {
    return installed_sink.lines_find ? installed_sink.lines_find(number) : nullptr;
}
