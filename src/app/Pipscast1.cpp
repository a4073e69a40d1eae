#include "Pipscast1.h"

#include "AccessibleControls.h"
#include "ContextMenuKeys.h"
#include "DesktopSound.h"
#include "DiceClos1.h"
#include "FramePlacement.h"
#include "PipscastApplication.h"
#include "ProgramWindows.h"
#include "RandomSource.h"
#include "RestoreService.h"
#include "ResultsFormSrc.h"
#include "ResultsLayout.h"
#include "RollInfoMenu.h"
#include "SplashFormSrc.h"
#include "ui_Pipscast1.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalBlocker>

TMainForm *MainForm = nullptr;
std::chrono::steady_clock::time_point StartUpWaitsEnd;
bool StartUpBusSilent = false;

void DestroyProgramWindows()
{
    QList<QPointer<QWidget>> results;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->property("Tag").toInt() == ResultsWindowTag)
            results.append(window);
    }
    for (const QPointer<QWidget> &window : std::as_const(results))
        delete window.data();
    ProgramWindows().DestroyAll();
    delete DiceClose;
    DiceClose = nullptr;
    delete SplashForm;
    SplashForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
}

namespace {

// The roll sound lies beside the executable, whatever the working directory.
QString RollSoundFileName()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/diceroll.wav");
}

QFont PixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Qt hands the focus of a control being disabled to the next one in the tab
// chain: from the adjustment box that is Exit, where the next Enter would
// end the program through the closing window. The set-up rules never
// disable the count box, and Enter there rolls, so the focus goes to it.
void MoveFocusOffDisabled(
    QWidget *window, QWidget *home, std::initializer_list<std::pair<QWidget *, bool>> controls)
{
    QWidget *focus = window->focusWidget();
    for (const auto &[control, enabled] : controls) {
        if (!enabled && focus && (focus == control || control->isAncestorOf(focus))) {
            home->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

TMainForm::TMainForm(std::unique_ptr<TSoundService> soundService, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::TMainForm)
    , MediaPlayer(soundService ? std::move(soundService) : MakeDesktopSoundService())
{
    // Before any control exists: a screen reader may ask for one as soon
    // as it is made.
    InstallProgramAccessibility();
    // The roll sound starts opening on its own thread at once, while the
    // window is built; its creation takes the result at its step for it.
    std::optional<std::chrono::steady_clock::time_point> soundDeadline;
    if (StartUpWaitsEnd != std::chrono::steady_clock::time_point())
        soundDeadline = StartUpWaitsEnd;
    MediaPlayer.OpenAhead(RollSoundFileName(), soundDeadline);
    // So does the restore message's bus connection.
    FRestoreService = new TRestoreService([this] { RestoreFromMessage(); }, this);
    FRestoreService->StartAhead(TRestoreService::SessionBusAddress());
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ApplyFonts();

    // The client area below the menu bar keeps its pixel size; the window
    // cannot be resized.
    const int menuHeight = ui->MainMenu1->heightForWidth(ui->centralwidget->width());
    setFixedSize(ui->centralwidget->width(),
        ui->centralwidget->height()
            + (menuHeight > 0 ? menuHeight : ui->MainMenu1->sizeHint().height()));
    new TFramePlacement(this, QPoint(43, 63));

    // The menu titles carry these shortcuts but no command, so the keys are
    // taken and do nothing; in particular they open no menu.
    ui->FileMenu->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ui->OptionsMenu->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    connect(ui->D4Button, &QToolButton::clicked, this, &TMainForm::D4ButtonClick);
    connect(ui->D6Button, &QToolButton::clicked, this, &TMainForm::D6ButtonClick);
    connect(ui->D8Button, &QToolButton::clicked, this, &TMainForm::D8ButtonClick);
    connect(ui->D10Button, &QToolButton::clicked, this, &TMainForm::D10ButtonClick);
    connect(ui->D12Button, &QToolButton::clicked, this, &TMainForm::D12ButtonClick);
    connect(ui->D20Button, &QToolButton::clicked, this, &TMainForm::D20ButtonClick);
    connect(ui->D100Button, &QToolButton::clicked, this, &TMainForm::D100ButtonClick);
    connect(ui->NumToRollSpin, &QSpinBox::valueChanged, this, &TMainForm::NumToRollSpinChange);
    connect(ui->AdjustTotalSpin, &QSpinBox::valueChanged, this, &TMainForm::AdjustTotalSpinChange);
    connect(
        ui->IgnoringCombo, &QComboBox::currentIndexChanged, this, &TMainForm::IgnoringComboPick);
    connect(ui->IgnoringCombo, &QComboBox::activated, this, &TMainForm::IgnoringComboPick);
    connect(ui->IgnoringCombo->lineEdit(), &QLineEdit::textChanged, this,
        &TMainForm::IgnoringComboEdit);
    connect(ui->RollButton, &QPushButton::clicked, this, &TMainForm::RollButtonClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TMainForm::ExitButtonClick);
    connect(ui->CloseAllMenuItem, &QAction::triggered, this, &TMainForm::CloseAllMenuItemClick);
    connect(ui->AboutMenuItem, &QAction::triggered, this, &TMainForm::AboutMenuItemClick);
    connect(ui->SoundMenuItem, &QAction::triggered, this, &TMainForm::SoundMenuItemClick);
    connect(ui->HintsMenuItem, &QAction::triggered, this, &TMainForm::HintsMenuItemClick);
    // Roll History... and Odds... of the current set-up: the context menu
    // and Ctrl+H, Ctrl+D.
    AddRollInfoActions(this, [this] { return TOddsTarget { ReadRollRequest(), std::nullopt }; });
    AddDieChoice();

    // The selector's text field has the focus with it and is spoken with
    // it, so it carries the selector's name too.
    ui->IgnoringCombo->lineEdit()->setAccessibleName(ui->IgnoringCombo->accessibleName());
    // Named, the body and the two panels read as groups of the controls in
    // them rather than as anonymous fillers and frames.
    ui->centralwidget->setAccessibleName(QStringLiteral("Roll set-up"));
    ui->panel_dice->setAccessibleName(QStringLiteral("Dice"));
    ui->panel_modifiers->setAccessibleName(QStringLiteral("Count, adjustment and ignoring"));
    SettleAccessibility(this);
    InstallContextMenuKeys(this);

    // Enter is taken before any control sees it: it rolls from everywhere in
    // the window but the Exit button.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *child : children)
        child->installEventFilter(this);

    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
    delete ui;
}

void TMainForm::ApplyFonts()
{
    const QString arial = QStringLiteral("Arial");
    setFont(PixelFont(arial, 11));
    // The menu bar is the desktop's, in its own font, like the menus.
    ui->MainMenu1->setFont(QApplication::font(ui->MainMenu1));

    const QFont controlFont = PixelFont(arial, 13);
    const QList<QWidget *> controls { ui->RollCountLabel, ui->NumToRollSpin, ui->AdjustTotalLabel,
        ui->AdjustTotalSpin, ui->IgnoringLabel, ui->IgnoringCombo, ui->RollButton,
        ui->CloseButton };
    for (QWidget *control : controls)
        control->setFont(controlFont);

    QFont dieFont = PixelFont(arial, 13, true);
    dieFont.setFixedPitch(true);
    for (QAbstractButton *button : ui->DiceGroup->buttons())
        button->setFont(dieFont);
}

void TMainForm::AddDieChoice()
{
    // The die buttons take no focus and have no access key; these are the
    // keyboard's way to a die: Ctrl+1 to Ctrl+7 anywhere in the window, and
    // the context menu's Die submenu, the die chosen checked. Either does
    // exactly what a click on the button does.
    auto *menu = new QMenu(QStringLiteral("Die"), this);
    menu->setObjectName(QStringLiteral("DieMenu"));
    menu->menuAction()->setObjectName(QStringLiteral("DieMenuItem"));
    auto *group = new QActionGroup(menu);
    const QList<QAbstractButton *> buttons { ui->D4Button, ui->D6Button, ui->D8Button,
        ui->D10Button, ui->D12Button, ui->D20Button, ui->D100Button };
    int key = Qt::Key_1;
    for (QAbstractButton *button : buttons) {
        auto *item = new QAction(button->text(), group);
        item->setObjectName(button->objectName().replace(QLatin1String("Button"), QString())
            + QStringLiteral("MenuItem"));
        item->setCheckable(true);
        // Reached through the submenu's own item, which is the window's:
        // the keys work wherever the focus is in the window.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(key++)));
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, button, &QAbstractButton::click);
        menu->addAction(item);
        FDieChoices.emplace_back(button, item);
    }
    // After the windows of the roll's information, so that those keep their
    // places in the menu.
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    addAction(menu->menuAction());
}

void TMainForm::FormCreate()
{
    SeedRandomSource();

    // Answered from here on, unless the bus has not answered in time; then
    // the service takes its name whenever the bus does.
    if (!StartUpBusSilent)
        FRestoreService->WaitUntilStarted();

    MediaPlayer.FileName = RollSoundFileName();
    try {
        MediaPlayer.Open();
    } catch (const EPipscastError &error) {
        // Start-up goes on without the sound after one report.
        TPipscastApplication::ReportFailure(error);
    }

    TPipscastApplication::SetTooltipsEnabled(true);

    D6ButtonClick();

    FSetup.AddIgnoringEntry(QStringLiteral("none"));
    FSetup.SetIgnoringIndex(0);
    RefreshControls();

    // The first control in the tab order that can take the focus.
    ui->NumToRollSpin->setFocus();
}

void TMainForm::FormClose()
{
    if (DiceClose)
        DiceClose->exec();
}

void TMainForm::FormDestroy()
{
    if (FRestoreService)
        FRestoreService->Stop();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
    emit Closed();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Once the window is mapped, the restore asked for during start-up.
    if (FRestorePending) {
        FRestorePending = false;
        QMetaObject::invokeMethod(this, &TMainForm::RestoreFromMessage, Qt::QueuedConnection);
    }
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the ignoring selector, its field goes back to the start of
    // its words; not while its own drop-down list has the keyboard. The
    // selector holds the focus for its field and hands the field its focus
    // events itself, past any filter.
    if (event->type() == QEvent::FocusOut && watched == ui->IgnoringCombo
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        ui->IgnoringCombo->lineEdit()->setCursorPosition(0);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Once Alt or F10 has given the menu bar the keyboard, Enter opens
        // its highlighted menu, as on any desktop.
        if (watched == ui->MainMenu1)
            return QMainWindow::eventFilter(watched, event);
        // F10 opens the first menu, as the desktop's own programs do.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier && widget
            && widget->window() == this) {
            ui->MainMenu1->setActiveAction(ui->FileMenu->menuAction());
            return true;
        }
        // Drop-down lists are windows of their own and keep their Enter.
        if (enter && widget && widget->window() == this) {
            if (!plain) // with Shift, Ctrl or Alt not even the default button takes it
                return qobject_cast<QPushButton *>(widget) != nullptr;
            if (QApplication::focusWidget() == ui->CloseButton)
                ui->CloseButton->click();
            else if (ui->RollButton->isEnabled())
                ui->RollButton->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

std::uint32_t TMainForm::GetDiceSides() const
{
    return FSetup.GetDiceSides();
}

TRollRequest TMainForm::ReadRollRequest() const
{
    return FSetup.ReadRequest();
}

QString TMainForm::IgnoringText() const
{
    return FSetup.IgnoringText();
}

void TMainForm::PlayDiceRoll()
{
    if (!ui->SoundMenuItem->isChecked())
        return;
    try {
        MediaPlayer.Play();
    } catch (const EPipscastError &error) {
        // The roll that asked for the sound goes on as if it had played.
        TPipscastApplication::ReportFailure(error);
    }
}

bool TMainForm::SettleSound(std::chrono::milliseconds wait)
{
    return MediaPlayer.Settle(std::chrono::steady_clock::now() + wait);
}

void TMainForm::CloseAllMenuItemClick()
{
    // Released windows go later from the event loop, so the list holds
    // during the walk; they are not asked and get no close event.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto i = windows.size() - 1; i >= 0; --i) {
        QWidget *window = windows.at(i);
        if (window->property("Tag").toInt() == ResultsWindowTag)
            window->deleteLater();
    }
}

void TMainForm::ExitButtonClick()
{
    MediaPlayer.Close();
    close();
}

void TMainForm::RestoreFromMessage()
{
    // A call during start-up (while its error box is up) must not show a
    // window that is not set up yet.
    if (!FShownOnce) {
        FRestorePending = true;
        return;
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

bool TMainForm::AnswersRestoreMessage() const
{
    return FRestoreService && FRestoreService->IsAnswering();
}

void TMainForm::D4ButtonClick()
{
    FSetup.PressDie(4);
    RefreshControls();
}

void TMainForm::D6ButtonClick()
{
    FSetup.PressDie(6);
    RefreshControls();
}

void TMainForm::D8ButtonClick()
{
    FSetup.PressDie(8);
    RefreshControls();
}

void TMainForm::D10ButtonClick()
{
    FSetup.PressDie(10);
    RefreshControls();
}

void TMainForm::D12ButtonClick()
{
    FSetup.PressDie(12);
    RefreshControls();
}

void TMainForm::D20ButtonClick()
{
    FSetup.PressDie(20);
    RefreshControls();
}

void TMainForm::D100ButtonClick()
{
    FSetup.PressDie(100);
    RefreshControls();
}

void TMainForm::NumToRollSpinChange(int value)
{
    if (FRefreshing)
        return;
    FSetup.SetCount(value);
    RefreshControls();
}

void TMainForm::AdjustTotalSpinChange(int value)
{
    if (FRefreshing)
        return;
    FSetup.SetAdjust(value);
    RefreshControls();
}

void TMainForm::IgnoringComboPick(int index)
{
    if (FRefreshing)
        return;
    FSetup.ChooseIgnoring(index);
    RefreshControls();
}

void TMainForm::IgnoringComboEdit(const QString &text)
{
    if (FRefreshing)
        return;
    FSetup.TypeIgnoringText(text);
    RefreshControls();
}

void TMainForm::RefreshControls()
{
    FRefreshing = true;

    MoveFocusOffDisabled(this, ui->NumToRollSpin,
        { { ui->AdjustTotalSpin, FSetup.AdjustEnabled() },
            { ui->IgnoringCombo, FSetup.IgnoringEnabled() },
            { ui->RollButton, FSetup.RollEnabled() } });

    const std::pair<std::uint32_t, QToolButton *> dice[]
        = { { 4, ui->D4Button }, { 6, ui->D6Button }, { 8, ui->D8Button }, { 10, ui->D10Button },
              { 12, ui->D12Button }, { 20, ui->D20Button }, { 100, ui->D100Button } };
    for (const auto &[sides, button] : dice) {
        if (sides == FSetup.GetDiceSides() && !button->isChecked()) {
            const QSignalBlocker blocker(button);
            button->setChecked(true);
        }
    }
    for (const auto &[button, item] : FDieChoices)
        if (button->isChecked())
            item->setChecked(true);

    {
        const QSignalBlocker blocker(ui->NumToRollSpin);
        ui->NumToRollSpin->setValue(FSetup.Count());
    }
    {
        const QSignalBlocker blocker(ui->AdjustTotalSpin);
        ui->AdjustTotalSpin->setRange(0, FSetup.AdjustMax());
        ui->AdjustTotalSpin->setValue(FSetup.Adjust());
    }
    ui->AdjustTotalSpin->setEnabled(FSetup.AdjustEnabled());
    ui->AdjustTotalLabel->setEnabled(FSetup.AdjustEnabled());

    {
        QComboBox *combo = ui->IgnoringCombo;
        QLineEdit *edit = combo->lineEdit();
        const QSignalBlocker comboBlocker(combo);
        const QSignalBlocker editBlocker(edit);

        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown.append(combo->itemText(i));
        if (shown != FSetup.IgnoringList()) {
            combo->clear();
            combo->addItems(FSetup.IgnoringList());
        }
        // Typed text that names no entry is left as typed; the set-up then
        // chooses nothing.
        const int choice = FSetup.IgnoringChoice();
        if (choice >= 0 && combo->currentIndex() != choice)
            combo->setCurrentIndex(choice);
        if (edit->text() != FSetup.IgnoringText()) {
            const int cursor = edit->cursorPosition();
            edit->setText(FSetup.IgnoringText());
            edit->setCursorPosition(cursor);
        }
        // Without the keyboard the field shows the start of its words, not
        // the end a long entry scrolled it to.
        if (!edit->hasFocus())
            edit->setCursorPosition(0);
    }
    ui->IgnoringCombo->setEnabled(FSetup.IgnoringEnabled());
    ui->IgnoringLabel->setEnabled(FSetup.IgnoringEnabled());

    ui->RollButton->setText(FSetup.RollCaption());
    ui->RollButton->setToolTip(FSetup.RollHint());
    ui->RollButton->setAccessibleDescription(FSetup.RollHint());
    ui->RollButton->setEnabled(FSetup.RollEnabled());

    FRefreshing = false;
}

void TMainForm::RollButtonClick()
{
    auto *form = new TResultsForm;
    form->show();
}

void TMainForm::AboutMenuItemClick()
{
    if (SplashForm)
        SplashForm->exec();
}

void TMainForm::SoundMenuItemClick()
{
    // The check mark is the setting; the roll sound reads it at every roll.
}

void TMainForm::HintsMenuItemClick()
{
    TPipscastApplication::SetTooltipsEnabled(ui->HintsMenuItem->isChecked());
}
