#include "DesktopSound.h"

namespace {
// Placeholder until the desktop service is wired: opens and plays nothing.
class TSilentService : public TSoundService
{
public:
    int Open(const QString &) override { return 0; }
    std::uint64_t Position() override { return 0; }
    std::uint64_t Length() override { return 1; }
    int SeekToStart() override { return 0; }
    int Play() override { return 0; }
    int Close() override { return 0; }
    QString Describe(int) override { return {}; }
};
} // namespace

std::unique_ptr<TSoundService> MakeDesktopSoundService()
{
    return std::make_unique<TSilentService>();
}
