/*
 * Every call into the sound service is posted to FThread as a task that returns a ticket, and the
 * player waits for a ticket only up to a deadline. OpenAhead fills a shared TOpening on the sound
 * thread, and Open reads it once its ticket is done. An opening that is replaced or times out gets
 * a posted close that acts only if it succeeded. Close sets FStalled when the service does not
 * answer, so the destructor does not wait at exit.
 */
#include "MediaPlayer.h"

// Written on the sound thread, read by the player once the ticket is done.
struct TMediaPlayer::TOpening
{
    QString FileName;
    // Returned by Post; WaitFor on it tells whether the task has run.
    std::uint64_t Ticket = 0;
    TSoundThread::TClock::time_point Deadline;
    int Code = 0;
    QString Description;
};

TMediaPlayer::TMediaPlayer(
    std::unique_ptr<TSoundService> service, std::shared_ptr<TWaitClock> clock)
    : FThread(std::move(service), std::move(clock))
{
}

TMediaPlayer::~TMediaPlayer()
{
    if (FAhead)
        CloseWhenOpened(FAhead);
    if (FOpen)
        FThread.Post([](TSoundService &service) { service.Close(); });
    // A service that already missed CloseWait in Close is given no further wait here.
    FThread.SetExitWait(FStalled ? std::chrono::milliseconds(0) : CloseWait);
}

void TMediaPlayer::OpenAhead(
    const QString &fileName, std::optional<TSoundThread::TClock::time_point> deadline)
{
    if (FAhead)
        CloseWhenOpened(FAhead);
    auto opening = std::make_shared<TOpening>();
    opening->FileName = fileName;
    // Without a deadline, the opening gets OpeningWait from now.
    opening->Deadline = deadline ? *deadline : FThread.Now() + OpeningWait;
    opening->Ticket = FThread.Post([opening](TSoundService &service) {
        opening->Code = service.Open(opening->FileName);
        if (opening->Code != 0)
            opening->Description = service.Describe(opening->Code);
    });
    FAhead = opening;
}

void TMediaPlayer::CloseWhenOpened(const std::shared_ptr<TOpening> &opening)
{
    FThread.Post([opening](TSoundService &service) {
        // Only a successful opening (Code 0) leaves a sound to close.
        if (opening->Code == 0)
            service.Close();
    });
}

void TMediaPlayer::Open()
{
    // A pending opening of another file is replaced: OpenAhead posts its close and starts
    // FileName.
    if (!FAhead || FAhead->FileName != FileName)
        OpenAhead(FileName);
    const std::shared_ptr<TOpening> opening = std::move(FAhead);
    // Cleared so that the destructor or a later OpenAhead does not post a close for this opening
    // too.
    FAhead.reset();
    if (!FThread.WaitFor(opening->Ticket, opening->Deadline)) {
        // Should the server wake later, the sound it then opens is not
        // kept: the program goes on as after any failed opening.
        CloseWhenOpened(opening);
        throw ESoundError(QStringLiteral("The sound server does not answer"));
    }
    if (opening->Code == 0) {
        FOpen = true;
        return;
    }
    QString text = opening->Description;
    if (text.isEmpty())
        text = QStringLiteral("Unknown error code");
    throw ESoundError(text);
}

void TMediaPlayer::Play()
{
    if (!FOpen)
        throw ESoundError(QStringLiteral("No MCI device open"));
    FThread.Post(
        [](TSoundService &service) {
            // A sound played to its end would not play again unless rewound first.
            if (service.Position() == service.Length())
                service.SeekToStart();
            service.Play();
        },
        PlayWait);
}

void TMediaPlayer::Close()
{
    if (!FOpen)
        return;
    // Stays -1 while the task has not run, so a timed-out close keeps FOpen true.
    auto code = std::make_shared<int>(-1);
    const std::uint64_t ticket
        = FThread.Post([code](TSoundService &service) { *code = service.Close(); });
    if (!FThread.WaitFor(ticket, FThread.Now() + CloseWait)) {
        FStalled = true;
        return;
    }
    if (*code == 0)
        FOpen = false;
}

bool TMediaPlayer::Settle(TSoundThread::TClock::time_point deadline)
{
    // An empty task, waited for as the mark that the requests posted before it are done.
    const std::uint64_t ticket = FThread.Post([](TSoundService &) {});
    return FThread.WaitFor(ticket, deadline);
}
