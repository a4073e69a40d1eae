#pragma once

#include "SoundService.h"

#include <memory>

// The desktop's sound service for short event sounds.
std::unique_ptr<TSoundService> MakeDesktopSoundService();
