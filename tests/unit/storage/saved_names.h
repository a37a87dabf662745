#pragma once

#include "app/storage/save_report.h"

#include <string>
#include <vector>

namespace tarvo::storage::test {

// The saved items of a report as texts: the report keeps pointers, and the same name written in
// two places need not be one object.
inline std::vector<std::string> saved_names(const SaveReport& report) {
  return {report.saved.begin(), report.saved.end()};
}

}  // namespace tarvo::storage::test
