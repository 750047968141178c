// The memory report of this machine and of this program.
#pragma once

#include <string>

// Lines of the memory report of this machine and of this program.
std::string memoryReport();
