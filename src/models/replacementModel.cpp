#include "models/replacementModel.h"

replacementModel::~replacementModel() = default;
