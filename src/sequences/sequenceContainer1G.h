#ifndef VANTREL_SEQUENCES_SEQUENCECONTAINER1G_H
#define VANTREL_SEQUENCES_SEQUENCECONTAINER1G_H

#include "sequences/sequenceContainer.h"

// The alignment type passed between the subsystems: a sequenceContainer of
// equal-length sequences (the readers check the lengths last).
class sequenceContainer1G : public sequenceContainer {};

#endif
