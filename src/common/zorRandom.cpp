#include "common/zorRandom.h"

#include <ctime>

std::int64_t zorRandom::r = static_cast<std::int64_t>(std::time(nullptr));
