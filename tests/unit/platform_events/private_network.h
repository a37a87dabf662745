#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace tarvo::test {

// Runs `body` on a thread of its own inside a new network namespace, which every thread and
// process it starts shares and which goes with it. Gives an empty text when it ran, else why the
// namespace could not be made (not root, no network namespaces).
std::string run_in_private_network(const std::function<void()>& body);

// Runs `ip` with the arguments and gives its exit status.
int ip(std::initializer_list<const char*> args);

// A veth pair v0/v1, both up, in the current namespace; false when it could not be made.
bool add_veth_pair();

}  // namespace tarvo::test
