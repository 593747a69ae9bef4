// Socket wrappers: the start-up, the error texts by socket and by system error number, byte
// order, and a connection over the loopback interface through the wrappers alone.
#include "runtime/sockets.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <set>
#include <string>

namespace {

std::string text_for(int error) {
    errno = error;
    return socket_error_text();
}

constexpr std::int32_t LOOPBACK = 0x7f000001;  // 127.0.0.1

}  // namespace

TEST(Sockets, StartUpAnswersSuccess) {
    EXPECT_EQ(socket_startup(), 0);
}

TEST(Sockets, ErrorTextsByNumber) {
    const std::string unknown = text_for(0);
    struct {
        int error;    // what the error-number location holds
        int same_as;  // the socket number whose text it must give (0: the default text)
    } const cases[] = {
        {0, 0},
        {123456, 0},
        {10067, 10067},         // no system error stands for it
        {11004, 11004},         // nor for the name-service numbers
        {ECONNREFUSED, 10061},  // a system error number through its socket number
        {EWOULDBLOCK, 10035},
        {EINTR, 10004},
        {ENOENT, 0},  // no socket number for it
    };
    for (const auto& c : cases) {
        const std::string expected = c.same_as == 0 ? unknown : text_for(c.same_as);
        EXPECT_EQ(text_for(c.error), expected) << c.error;
    }
    // Every listed number has a text of its own.
    const int listed[] = {10004, 10009, 10013, 10014, 10022, 10024, 10035, 10036, 10037, 10038,
                          10039, 10040, 10041, 10042, 10043, 10044, 10045, 10046, 10047, 10048,
                          10049, 10050, 10051, 10052, 10053, 10054, 10055, 10056, 10057, 10058,
                          10059, 10060, 10061, 10062, 10063, 10064, 10065, 10066, 10067, 10068,
                          10069, 10070, 10071, 10091, 10092, 10093, 11001, 11002, 11003, 11004};
    std::set<std::string> texts;
    for (const int number : listed) {
        EXPECT_NE(text_for(number), unknown) << number;
        texts.insert(text_for(number));
    }
    EXPECT_EQ(texts.size(), std::size(listed));
}

TEST(Sockets, ByteOrderReversesOnThisMachine) {
    EXPECT_EQ(socket_htonl(0x01020304u), 0x04030201u);
    EXPECT_EQ(socket_ntohl(socket_htonl(0xdeadbeefu)), 0xdeadbeefu);
    EXPECT_EQ(socket_call_a(0x0102), 0x0201);
    EXPECT_EQ(socket_call_b(socket_call_a(0xbeef)), 0xbeef);
}

TEST(Sockets, LoopbackConnectionThroughTheWrappers) {
    const std::int32_t listener = socket_open(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(socket_call_h(listener, SO_REUSEADDR, 1), 0);
    EXPECT_EQ(socket_call_g(listener, SO_REUSEADDR), 1);
    ASSERT_EQ(socket_call_i(listener, LOOPBACK, 0), 0) << socket_error_text();
    ASSERT_EQ(socket_call_e(listener, 1), 0);
    unsigned char address[16] = {};
    std::int32_t length = sizeof address;
    ASSERT_EQ(socket_name_query(listener, address, &length), 0);
    const std::int32_t port = address[2] * 256 + address[3];  // network order in the record
    ASSERT_GT(port, 0);

    const std::int32_t client = socket_open(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(socket_call_j(client, LOOPBACK, port), 0) << socket_error_text();
    const std::int32_t served = socket_call_c(listener);
    ASSERT_GE(served, 0);
    EXPECT_EQ(socket_send(client, "ping", 4, 0), 4);
    EXPECT_EQ(socket_call_k(served, 1, 0, 5, 0), 1);
    char received[8] = {};
    EXPECT_EQ(socket_recv(served, received, sizeof received, 0), 4);
    EXPECT_EQ(std::string(received), "ping");
    EXPECT_EQ(socket_call_d(served), 0);
    ASSERT_EQ(socket_shutdown(client, SHUT_WR), 0);
    EXPECT_EQ(socket_recv(served, received, sizeof received, 0), 0);  // the client's end
    EXPECT_EQ(socket_close(client), 0);
    EXPECT_EQ(socket_close(served), 0);

    // Nobody listens once the listener is closed: the refusal reads through its socket text.
    EXPECT_EQ(socket_close_descriptor(listener), 0);
    const std::int32_t late = socket_open(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(socket_call_j(late, LOOPBACK, port), -1);
    EXPECT_EQ(std::string(socket_error_text()), text_for(10061));
    EXPECT_EQ(socket_close(late), 0);
    EXPECT_EQ(socket_close(late), -1);
    EXPECT_EQ(std::string(socket_error_text()), text_for(10009));
}
