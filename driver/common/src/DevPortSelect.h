// The port's choice of binding when none was installed (DevPort.h).
#pragma once

#include "DevPort.h"

// Chosen once per copy of the port, at its first use.
const tDevPort* DevPortSelected();
