#include "models/pijAccelerator.h"

pijAccelerator::~pijAccelerator() = default;
