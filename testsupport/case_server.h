// The case server of a test executable: started by the case client (case_client.cpp) with the
// socket to serve in its environment, it waits for requests and forks one process for each test
// case. The protocol is in case_socket.h.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// True when this process was started to serve cases.
bool case_server_requested();

// Serves cases until no case has come for a while, then ends the process. Returns only in the
// process of one case: with its standard streams, working directory and file-creation mask
// those of the client, in a process group of its own, and `args` holding its arguments (the
// first the executable's path).
void case_server_run(std::vector<std::string>& args);

}  // namespace testsupport
