#include "ResultsFormSrc.h"

#include "ResultsLayout.h"

TResultsForm::TResultsForm(QWidget *parent)
    : QWidget(parent)
{
    setProperty("Tag", ResultsWindowTag);
    setAttribute(Qt::WA_DeleteOnClose);
}
