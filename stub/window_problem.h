// Why the window program did not start, said in a few words.
#pragma once

#include <string>
#include <string_view>

namespace stub {

// `report`: what the program wrote on its report pipe; `errors`: its standard error before
// the report (the dynamic loader's complaint lands there); `status`: its wait status, or -1
// when it is still running.
std::string WhyWindowDidNotStart(std::string_view report, std::string_view errors, int status);

}  // namespace stub
