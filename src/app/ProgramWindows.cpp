#include "ProgramWindows.h"

#include "HistoryFormSrc.h"
#include "OddsFormSrc.h"
#include "ResultsFormSrc.h"

TWindowOpeners ProgramWindowOpeners()
{
    TWindowOpeners openers;
    openers.ShowRollHistory = [] { ShowRollHistory(); };
    openers.ShowRollOdds = [](const TRollRequest &Request, std::optional<std::uint32_t> Rolled) {
        ShowRollOdds(Request, Rolled);
    };
    // Like a window that Roll opens: it plays the sound and takes the next
    // draws of the one generator.
    openers.OpenResults = [](const TRollRequest &Request) {
        auto *form = new TResultsForm(Request);
        form->show();
    };
    openers.DestroyOpened = [] {
        qDeleteAll(OpenOddsWindows());
        delete HistoryForm;
        HistoryForm = nullptr;
    };
    return openers;
}
