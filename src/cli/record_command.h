#pragma once

#include <string_view>
#include <vector>

namespace velorin::cli {

// `velorin record`, given the arguments after "record": records the live chat of the
// channels while they are live until Ctrl-C (SIGINT) or SIGTERM. Answers the exit status.
int runRecord(const std::vector<std::string_view>& arguments);

}  // namespace velorin::cli
