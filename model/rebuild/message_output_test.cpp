// The feature system's message output: the switches decide where a line goes, and a line of any
// length is written whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "model/rebuild/rebuild.h"
#include "runtime/log.h"
#include "services/kernel/kernel.h"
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

// The journal is a text file of one line per entry: a line feed inside a message would break it
// into two entries, so the journal's copy has '_' in its place while the message stream shows the
// line as formatted. With output disabled the journal gets nothing either.
TEST_F(MessageOutput, TheJournalGetsACleanCopyOfEachLine) {
    char path[] = "/tmp/message_journal_XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    ASSERT_EQ(kernel_journal_open(path), KERNEL_OK);

    message_output_set(1, 0, 1, 1);
    message_format_emit("node %d\nfailed\tat\x01 %s", 7, "face");
    message_output_set(0, 0, 1, 1);
    message_format_emit("disabled %d", 8);
    message_output_set(1, 0, 1, 0);
    message_format_emit("not journalled %d", 9);
    kernel_journal_close();

    std::ifstream in(path);
    std::stringstream journal;
    journal << in.rdbuf();
    std::remove(path);
    EXPECT_EQ(journal.str(), "node 7_failed\tat_ face\n");
    EXPECT_EQ(logged(), "node 7\nfailed\tat\x01 face\nnot journalled 9\n");
}

}  // namespace
