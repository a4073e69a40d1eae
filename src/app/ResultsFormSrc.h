#pragma once

#include <QWidget>

// One roll's window: opened by Roll, tagged ResultsWindowTag.
class TResultsForm : public QWidget
{
    Q_OBJECT

public:
    explicit TResultsForm(QWidget *parent = nullptr);
};
