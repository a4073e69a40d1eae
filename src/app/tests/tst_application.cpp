/*
 * Checks application-wide behaviour: the application's names, window icon and font substitutes,
 * the text of failure reports, how failures thrown from event handlers are reported while the
 * event loop keeps running, and the global tooltip switch. Each failure test creates a
 * TModalAnswerer before provoking a failure and then checks the title, text and icon in its Seen
 * list. TFailingWindow injects those failures by running test-supplied callables from inside its
 * mouse, show and close handlers.
 */
#include "ErrorReport.h"
#include "TestSupport.h"

#include <QMouseEvent>
#include <QPushButton>

namespace {

// A window whose handlers fail on request, the way a failure raised inside
// any event handler of the program would.
class TFailingWindow : public QWidget
{
public:
    // Each callable is run from the matching handler; an empty one means that handler does not
    // fail.
    std::function<void()> FailOnPress;
    std::function<void()> FailOnShow;
    std::function<void()> FailOnClose;
    // Incremented before the failure runs, so it also counts presses whose handler threw.
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        ++Presses;
        Fail(FailOnPress);
    }
    void showEvent(QShowEvent *) override { Fail(FailOnShow); }
    void closeEvent(QCloseEvent *event) override
    {
        std::function<void()> fail;
        // Swapping moves the callable into a local and empties the member, so only the first close
        // runs it. The event is accepted before the failure is raised.
        std::swap(fail, FailOnClose); // fails once
        event->accept();
        Fail(fail);
    }

private:
    static void Fail(const std::function<void()> &fail)
    {
        // Only a non-empty callable is invoked.
        if (fail)
            fail();
    }
};

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void applicationTitle();
    void reportText_data();
    void reportText();
    void abortIsSilent();
    void failureInHandlerIsReportedAndProgramRunsOn();
    void failureInShowAndCloseHandlers();
    void hintSwitch();
};

void TestApplication::applicationTitle()
{
    QCOMPARE(QApplication::applicationName(), "Pipscast");
    // A display name would be appended to every window title.
    QCOMPARE(QApplication::applicationDisplayName(), "Pipscast");
    QVERIFY(!QApplication::windowIcon().isNull());
    // value(0) yields a default QSize when no sizes exist, so an empty icon fails the comparison
    // instead of indexing out of range.
    QCOMPARE(QApplication::windowIcon().availableSizes().value(0), QSize(32, 32));
    // Both requested families must resolve to the same substitute family.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("MS Sans Serif"))).family(), "Liberation Sans");
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"))).family(), "Liberation Sans");
}

void TestApplication::reportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    // The rows show the rule: a full stop is added after a letter or digit ("Error 263" becomes
    // "Error 263."), text already ending in '.' or '!' is kept as is, and an empty message stays
    // empty.
    QTest::newRow("letter gets a full stop") << "No MCI device open"
                                             << "No MCI device open.";
    QTest::newRow("full stop kept") << "Done."
                                    << "Done.";
    QTest::newRow("mark before the full stop kept") << "Stop!"
                                                    << "Stop!";
    QTest::newRow("digit gets one") << "Error 263"
                                    << "Error 263.";
    QTest::newRow("empty message, empty box") << ""
                                              << "";
}

void TestApplication::reportText()
{
    QFETCH(QString, message);
    QFETCH(QString, text);

    TModalAnswerer answerer;
    TPipscastApplication::ReportFailure(EPipscastError(message));
    // Exactly one box is expected for each report.
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.at(0).Title, "Pipscast");
    QCOMPARE(answerer.Seen.at(0).Text, text);
    QCOMPARE(answerer.Seen.at(0).Icon, QMessageBox::Critical);
}

void TestApplication::abortIsSilent()
{
    TModalAnswerer answerer;
    // A silent abort reported directly must also produce no box.
    TPipscastApplication::ReportFailure(ESilentAbort());

    TFailingWindow window;
    window.FailOnPress = [] { throw ESilentAbort(); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(&window, Qt::LeftButton);
    // Gives the event loop time to show any box that might arrive late.
    QTest::qWait(50);
    QCOMPARE(answerer.Seen.size(), 0);
    // Confirms the handler did run and throw, rather than the click being lost.
    QCOMPARE(window.Presses, 1);
}

void TestApplication::failureInHandlerIsReportedAndProgramRunsOn()
{
    TModalAnswerer answerer;
    TFailingWindow window;
    window.FailOnPress = [] { throw EPipscastError(QStringLiteral("Dice fell off the table")); };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The click is delivered synchronously, so the report is already recorded when the check runs.
    QTest::mouseClick(&window, Qt::LeftButton);
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.at(0).Text, "Dice fell off the table.");

    // Other failures of the standard library reach the same box.
    window.FailOnPress = [] { throw std::runtime_error("out of range"); };
    QTest::mouseClick(&window, Qt::LeftButton);
    QCOMPARE(answerer.Seen.size(), 2);
    QCOMPARE(answerer.Seen.at(1).Text, "out of range.");

    // The program runs on: the next event is handled normally.
    window.FailOnPress = nullptr;
    QTest::mouseClick(&window, Qt::LeftButton);
    // Three presses: the two failing clicks plus the one handled normally.
    QCOMPARE(window.Presses, 3);
    QCOMPARE(answerer.Seen.size(), 2);
}

void TestApplication::failureInShowAndCloseHandlers()
{
    TModalAnswerer answerer;
    TFailingWindow window;
    window.FailOnShow = [] { throw EPipscastError(QStringLiteral("Cannot show")); };
    window.FailOnClose = [] { throw EPipscastError(QStringLiteral("Cannot close")); };

    window.show();
    QCOMPARE(answerer.Seen.size(), 1);
    QCOMPARE(answerer.Seen.at(0).Text, "Cannot show.");
    // Cleared so the later show does not report again.
    window.FailOnShow = nullptr;

    window.close();
    QCOMPARE(answerer.Seen.size(), 2);
    QCOMPARE(answerer.Seen.at(1).Text, "Cannot close.");

    // Still able to close once the handler no longer fails.
    window.show();
    QVERIFY(window.isVisible());
    // close() returns true because the first close already emptied FailOnClose.
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
}

void TestApplication::hintSwitch()
{
    QPushButton button(QStringLiteral("Roll"));
    button.setToolTip(QStringLiteral("Roll dice"));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));

    auto tooltipShown = [&button] {
        // Hides any earlier tip and waits until it is gone, so visibility afterwards reflects only
        // this help event.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return false;
        // The event targets local point (2, 2) inside the button and carries the matching global
        // position.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), button.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&button, &help);
        return QToolTip::isVisible();
    };

    // Off until the main window's creation switches it on.
    QVERIFY(!TPipscastApplication::TooltipsEnabled());
    QVERIFY(!tooltipShown());
    TPipscastApplication::SetTooltipsEnabled(true);
    QVERIFY(tooltipShown());
    TPipscastApplication::SetTooltipsEnabled(false);
    QVERIFY(!tooltipShown());
}

PIPSCAST_TEST_MAIN(TestApplication)
#include "tst_application.moc"
