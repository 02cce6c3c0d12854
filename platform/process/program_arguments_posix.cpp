// The arguments are argv's, as the system handed them over.
#include "own_program.h"

#include <algorithm>

namespace zuvezuz {

std::vector<std::string> argumentsAfterProgram(int argc, char** argv)
{
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

} // namespace zuvezuz
