// A system bus of its own with logind's name taken by a stand-in, as a desktop has, for
// bench/measure.sh: the program's resume listener then waits for logind's signal instead of
// polling the clock.
//   tarvo_bench_system_bus
// Prints "ready ADDRESS" once the name is owned, and runs until standard input closes.

#include "private_bus.h"

#include <iostream>
#include <string>

int main() {
  tarvo::test::PrivateBus bus(tarvo::test::PrivateBus::Kind::System);
  if (!bus.failure().empty()) {
    std::cerr << "no system bus: " << bus.failure() << "\n";
    return 1;
  }
  tarvo::test::FakeLogind logind(bus.address());
  if (!logind.connected() || !logind.own_name()) {
    std::cerr << "cannot take org.freedesktop.login1 on " << bus.address() << "\n";
    return 1;
  }
  std::cout << "ready " << bus.address() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
