// The feature system's message output: the switches decide where a line goes, and a line of any
// length is written whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/rebuild/rebuild.h"
#include "runtime/log.h"
#include "testsupport/capture.h"

namespace {

class MessageOutput : public testing::Test {
protected:
    void SetUp() override {
        stream_ = std::tmpfile();
        message_stream_set(stream_);
    }
    void TearDown() override {
        message_stream_set(stderr);
        std::fclose(stream_);
    }
    std::string logged() { return testsupport::stream_text(stream_); }
    FILE* stream_ = nullptr;
};

TEST_F(MessageOutput, SwitchesDecideWhereALineGoes) {
    message_output_init(0);
    message_format_emit("nothing %d", 1);
    EXPECT_EQ(logged(), "");
    std::int32_t enabled = -1, to_stdout = -1, to_log = -1, to_kernel = -1;
    message_output_get(&enabled, &to_stdout, &to_log, &to_kernel);
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(to_stdout, 0);
    EXPECT_EQ(to_log, 1);
    EXPECT_EQ(to_kernel, 1);

    // The message stream shows the line as formatted, a line feed in it included.
    message_output_set(1, 0, 1, 0);
    message_format_emit("node %d\nfailed", 7);
    EXPECT_EQ(logged(), "node 7\nfailed\n");
    message_output_set(1, 0, 0, 0);
    message_emit_two("not", "logged");
    EXPECT_EQ(logged(), "node 7\nfailed\n");
}

// A line longer than any fixed buffer the formatter might have used: written whole, and nothing
// past its end.
TEST_F(MessageOutput, ALongLineIsWrittenWhole) {
    message_output_set(1, 0, 1, 0);
    const std::string name(3000, 'n');
    message_emit_two("node", name.c_str());
    EXPECT_EQ(logged(), "node " + name + "\n");
}

}  // namespace
