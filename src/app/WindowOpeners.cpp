/*
 * Holds one program-wide TWindowOpeners table, empty until SetWindowOpeners replaces it whole.
 */
#include "WindowOpeners.h"

namespace {

TWindowOpeners &Table()
{
    static TWindowOpeners openers;
    return openers;
}

} // namespace

void SetWindowOpeners(TWindowOpeners Openers)
{
    Table() = std::move(Openers);
}

const TWindowOpeners &WindowOpeners()
{
    return Table();
}
