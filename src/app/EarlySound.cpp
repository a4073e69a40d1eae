#include "EarlySound.h"

#include "DesktopSound.h"
#include "EarlySoundService.h"

#include <QCoreApplication>

std::unique_ptr<TSoundService> StartOpeningRollSound()
{
    // The name that the main window gives when it opens the sound; were they
    // to differ, the sound would simply be opened again there.
    return std::make_unique<TEarlySoundService>(MakeDesktopSoundService(),
        QCoreApplication::applicationDirPath() + QStringLiteral("/diceroll.wav"));
}
