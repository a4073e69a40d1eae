#pragma once

#include "SoundService.h"

#include <memory>

// The roll sound beside the executable, already opening on a thread of its
// own through the desktop's sound service. Made once the application object
// exists; the main window takes it and opens it at its step for the sound.
std::unique_ptr<TSoundService> StartOpeningRollSound();
