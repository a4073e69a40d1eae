/*
 * Under an Arabic default locale, checks that the spin boxes of the main form and the caption and
 * total of the results window show only ASCII digits. The locale is set once for the whole run and
 * put back at the end; each test starts the program afresh and destroys its windows afterwards, so
 * no stepped value carries over.
 */
#include "Pipscast1.h"
#include "ResultsFormSrc.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>

// The program's texts are English whatever the user's locale: every number
// it shows uses ASCII digits without group separators. Run under an Arabic
// locale, whose own digits are the Arabic-Indic ones.
class TestDigits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void spinBoxesShowAsciiDigits_data();
    void spinBoxesShowAsciiDigits();
    void resultsWindowShowsAsciiDigits();

private:
    static bool AllAscii(const QString &text);
    QSpinBox *Spin(const char *name) const;

    // Default-constructed with the test object, before initTestCase changes the default, so it
    // holds the locale to put back.
    QLocale FSaved;
    TMainForm *FForm = nullptr;
};

void TestDigits::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // The locale really has digits of its own.
    QCOMPARE(QLocale().toString(25), QStringLiteral("\u0662\u0665"));
}

void TestDigits::cleanupTestCase()
{
    QLocale::setDefault(FSaved);
}

void TestDigits::init()
{
    StartTestProgram();
    FForm = MainForm;
}

void TestDigits::cleanup()
{
    DestroyProgramWindows();
    FForm = nullptr;
}

bool TestDigits::AllAscii(const QString &text)
{
    // Any character outside U+0000 to U+007F; static, so it is built once for every call.
    static const QRegularExpression nonAscii(QStringLiteral("[^\\x{0}-\\x{7f}]"));
    return !text.contains(nonAscii);
}

QSpinBox *TestDigits::Spin(const char *name) const
{
    return FForm->findChild<QSpinBox *>(QString::fromLatin1(name));
}

void TestDigits::spinBoxesShowAsciiDigits_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<int>("sides");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("shown");

    // The count starts at 1 and stops at 30: 40 steps from 1 still show 30.
    QTest::newRow("count at start") << "NumToRollSpin" << 6 << 0 << "1";
    QTest::newRow("count stepped up") << "NumToRollSpin" << 6 << 24 << "25";
    QTest::newRow("count at its top") << "NumToRollSpin" << 6 << 40 << "30";
    QTest::newRow("adjustment at start") << "AdjustTotalSpin" << 20 << 0 << "0";
    QTest::newRow("adjustment stepped up") << "AdjustTotalSpin" << 20 << 19 << "19";
}

void TestDigits::spinBoxesShowAsciiDigits()
{
    QFETCH(QString, spin);
    QFETCH(int, sides);
    QFETCH(int, steps);
    QFETCH(QString, shown);

    // Only the adjustment rows click the d20 button first; any other value of the sides column
    // leaves the form as started.
    if (sides == 20)
        FForm->D20ButtonClick();
    QSpinBox *box = Spin(qPrintable(spin));
    QVERIFY(box);
    for (int i = 0; i < steps; ++i)
        box->stepUp();
    const auto *edit = box->findChild<QLineEdit *>();
    QVERIFY(edit);
    QCOMPARE(box->text(), shown);
    QCOMPARE(edit->displayText(), shown);
    // Parsing the shown text gives the same number, so the text is plain ASCII digits.
    QCOMPARE(box->value(), shown.toInt());
    // Focus leaving the box reads its text back: the value stays.
    box->setFocus();
    box->clearFocus();
    QCOMPARE(box->value(), shown.toInt());
}

void TestDigits::resultsWindowShowsAsciiDigits()
{
    FForm->D20ButtonClick();
    // 11 steps from 1 make 12 dice and 15 steps from 0 make +15, hence the caption "12xd20+15".
    for (int i = 0; i < 11; ++i)
        Spin("NumToRollSpin")->stepUp();
    for (int i = 0; i < 15; ++i)
        Spin("AdjustTotalSpin")->stepUp();
    FForm->RollButtonClick();

    TResultsForm *results = nullptr;
    // The last results window found is kept.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TResultsForm *>(window))
            results = form;
    }
    QVERIFY(results);
    const QString caption = results->windowTitle();
    QVERIFY2(
        AllAscii(caption) && caption.endsWith(QStringLiteral("12xd20+15")), qPrintable(caption));
    const QString total = results->findChild<QLabel *>(QStringLiteral("TotalText"))->text();
    // Each of the 12 d20 gives at least 1, so the total is at least 12 + 15 = 27.
    QVERIFY2(AllAscii(total) && total.toInt() >= 27, qPrintable(total));
}

PIPSCAST_TEST_MAIN(TestDigits)
#include "tst_digits.moc"
