/*
 * Defines the virtual destructor out of line, which lets derived distributions be deleted through
 * the base pointer.
 */
#include "models/distribution.h"

distribution::~distribution() = default;
