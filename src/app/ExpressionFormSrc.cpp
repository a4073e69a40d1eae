#include "ExpressionFormSrc.h"

#include "RollInfoMenu.h"
#include "RunHistory.h"
#include "WindowOpeners.h"
#include "ui_ExpressionFormSrc.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>

TExpressionForm *ExpressionForm = nullptr;

namespace {

// The item role that holds a roll's line as rich text, dropped dice struck
// through and greyed.
constexpr int MarkedLineRole = Qt::UserRole + 1;

QString MarkedLine(const TDiceExpression &expression, const TExpressionRoll &roll)
{
    QStringList terms;
    for (std::size_t t = 0; t < expression.Terms.size(); ++t) {
        const TExpressionTerm &term = expression.Terms[t];
        if (!term.IsDice)
            continue;
        const TTermRoll &values = roll.Terms[t];
        QStringList texts;
        for (std::size_t i = 0; i < values.Values.size(); ++i) {
            const QString text
                = ExpressionValueText(term, values.Values[i], values.Exploded[i]).toHtmlEscaped();
            texts.append(values.LeftOut[i]
                    ? QStringLiteral("<s><font color=\"#808080\">%1</font></s>").arg(text)
                    : text);
        }
        terms.append(texts.join(QStringLiteral(", ")));
    }
    QString line = expression.Text.toHtmlEscaped();
    if (!terms.isEmpty())
        line += QStringLiteral(": ") + terms.join(QStringLiteral(" | "));
    return line + QStringLiteral(" = <b>") + QString::number(roll.Total) + QStringLiteral("</b>");
}

// Draws a roll's marked line; the rest (selection, focus) as any item.
class TRollLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QStyle *style = plain.widget ? plain.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);

        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(2);
        const bool selected = option.state & QStyle::State_Selected;
        QString html = index.data(MarkedLineRole).toString();
        // Grey would vanish into the selection: struck through is enough there.
        if (selected)
            html.replace(QStringLiteral("<font color=\"#808080\">"), QStringLiteral("<font>"));
        document.setHtml(html);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        context.palette.setColor(QPalette::Text,
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, plain.widget);
        painter->save();
        painter->translate(area.topLeft());
        painter->setClipRect(area.translated(-area.topLeft()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QTextDocument document;
        document.setDefaultFont(option.font);
        document.setDocumentMargin(2);
        document.setHtml(index.data(MarkedLineRole).toString());
        return QSize(int(document.idealWidth()) + 4, int(document.size().height()));
    }
};

} // namespace

TExpressionForm *ShowExpressionForm()
{
    if (!ExpressionForm)
        ExpressionForm = new TExpressionForm;
    ExpressionForm->show();
    ExpressionForm->setWindowState(ExpressionForm->windowState() & ~Qt::WindowMinimized);
    ExpressionForm->raise();
    ExpressionForm->activateWindow();
    return ExpressionForm;
}

TExpressionForm::TExpressionForm(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TExpressionForm)
{
    ui->setupUi(this);
    setWindowFlag(Qt::Window);
    setWindowIcon(QGuiApplication::windowIcon());
    ui->RollList->setItemDelegate(new TRollLineDelegate(ui->RollList));

    FCopyMenuItem = new QAction(QStringLiteral("Copy Roll"), this);
    FCopyMenuItem->setObjectName(QStringLiteral("CopyMenuItem"));
    FCopyMenuItem->setShortcut(QKeySequence::Copy);
    FCopyMenuItem->setShortcutContext(Qt::WindowShortcut);
    FOddsMenuItem = new QAction(QStringLiteral("Odds..."), this);
    FOddsMenuItem->setObjectName(QStringLiteral("OddsMenuItem"));
    FOddsMenuItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    FOddsMenuItem->setShortcutContext(Qt::WindowShortcut);
    addAction(FCopyMenuItem);
    addAction(FOddsMenuItem);
    AddRollExpressionAction(this);
    // Ctrl+L and Ctrl+H work here as in every other window of the run.
    AddStatisticsKey(this);
    AddRollHistoryKey(this);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->RollList->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->RollList->addAction(FCopyMenuItem);
    ui->RollList->addAction(FOddsMenuItem);

    QLineEdit *field = ui->ExpressionCombo->lineEdit();
    field->setPlaceholderText(QStringLiteral("4d6kh3"));
    field->installEventFilter(this);
    // The box hands its keys to its field without the field's filters.
    ui->ExpressionCombo->installEventFilter(this);

    connect(FCopyMenuItem, &QAction::triggered, this, &TExpressionForm::CopyMenuItemClick);
    connect(FOddsMenuItem, &QAction::triggered, this, &TExpressionForm::OddsMenuItemClick);
    connect(ui->RollButton, &QPushButton::clicked, this, &TExpressionForm::RollButtonClick);
    connect(ui->CopyButton, &QPushButton::clicked, this, &TExpressionForm::CopyMenuItemClick);
    connect(ui->OddsButton, &QPushButton::clicked, this, &TExpressionForm::OddsMenuItemClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TExpressionForm::CloseButtonClick);
    connect(field, &QLineEdit::returnPressed, this, &TExpressionForm::RollButtonClick);
    connect(
        ui->ExpressionCombo, &QComboBox::editTextChanged, this, &TExpressionForm::ExpressionChange);
    connect(ui->RollList, &QListWidget::currentRowChanged, this, [this](int row) {
        FCopyMenuItem->setEnabled(row >= 0);
        ui->CopyButton->setEnabled(row >= 0);
    });

    ExpressionChange(QString());
    FCopyMenuItem->setEnabled(false);
    ui->CopyButton->setEnabled(false);
    ui->ExpressionCombo->setFocus();
}

TExpressionForm::~TExpressionForm()
{
    if (ExpressionForm == this)
        ExpressionForm = nullptr;
    delete ui;
}

QString TExpressionForm::ExpressionText() const
{
    return ui->ExpressionCombo->currentText();
}

void TExpressionForm::ExpressionChange(const QString &Text)
{
    const TParsedExpression parsed = ParseDiceExpression(Text);
    const bool blank = Text.trimmed().isEmpty();
    ui->RollButton->setEnabled(parsed.IsValid());
    ui->OddsButton->setEnabled(parsed.IsValid());
    FOddsMenuItem->setEnabled(parsed.IsValid());
    // Nothing to say about a field not yet typed in.
    ui->ErrorText->setText(parsed.IsValid() || blank ? QString()
                                                     : QStringLiteral("Character %1: %2")
                                                           .arg(parsed.Error.Position)
                                                           .arg(parsed.Error.Words));
}

void TExpressionForm::AddToExpressionList(const QString &Text)
{
    // Newest first, each once; the field keeps what was typed.
    const QSignalBlocker blocker(ui->ExpressionCombo);
    const int found = ui->ExpressionCombo->findText(Text);
    if (found >= 0)
        ui->ExpressionCombo->removeItem(found);
    ui->ExpressionCombo->insertItem(0, Text);
    ui->ExpressionCombo->setEditText(Text);
}

void TExpressionForm::RollButtonClick()
{
    const QString text = ExpressionText();
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid())
        return;
    const TDiceExpression &expression = *parsed.Expression;
    const TExpressionRoll roll = RollExpression(expression);
    RecordExpressionRoll(expression, roll);
    FRolls.push_back({ expression, roll });
    AddToExpressionList(text);

    auto *item = new QListWidgetItem(ExpressionRollLine(expression, roll));
    item->setData(MarkedLineRole, MarkedLine(expression, roll));
    item->setData(Qt::AccessibleTextRole, ExpressionSpokenLine(expression, roll));
    ui->RollList->insertItem(0, item);
    ui->RollList->setCurrentRow(0);
}

void TExpressionForm::FocusField()
{
    ui->ExpressionCombo->setFocus();
}

void TExpressionForm::RollText(const QString &Text)
{
    ui->ExpressionCombo->setEditText(Text);
    RollButtonClick();
}

QString TExpressionForm::SelectedLine() const
{
    const int row = ui->RollList->currentRow();
    if (row < 0 || std::size_t(row) >= FRolls.size())
        return {};
    const TMadeRoll &made = FRolls[FRolls.size() - 1 - std::size_t(row)];
    return ExpressionRollLine(made.Expression, made.Roll);
}

void TExpressionForm::CopyMenuItemClick()
{
    const QString line = SelectedLine();
    if (!line.isEmpty())
        QGuiApplication::clipboard()->setText(line);
}

void TExpressionForm::OddsMenuItemClick()
{
    const TParsedExpression parsed = ParseDiceExpression(ExpressionText());
    if (parsed.IsValid() && WindowOpeners().ShowExpressionOdds)
        WindowOpeners().ShowExpressionOdds(*parsed.Expression, std::nullopt);
}

void TExpressionForm::CloseButtonClick()
{
    close();
}

bool TExpressionForm::eventFilter(QObject *watched, QEvent *event)
{
    // The field copies its own selected text; otherwise Ctrl+C, left
    // unanswered, goes to the window's Copy Roll.
    if ((watched == ui->ExpressionCombo->lineEdit() || watched == ui->ExpressionCombo)
        && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)
        && !ui->ExpressionCombo->lineEdit()->hasSelectedText())
        return true;
    return QWidget::eventFilter(watched, event);
}

void TExpressionForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // The context menu by keyboard, for the control that has it: at the
    // current roll in the list, else at the control's middle.
    if ((event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != this)
            target = this;
        QPoint place = target->rect().center();
        if (target == ui->RollList && ui->RollList->currentItem())
            place = ui->RollList->visualItemRect(ui->RollList->currentItem()).center()
                + ui->RollList->viewport()->pos();
        QContextMenuEvent menuEvent(
            QContextMenuEvent::Keyboard, place, target->mapToGlobal(place), event->modifiers());
        QApplication::sendEvent(target, &menuEvent);
        return;
    }
    QWidget::keyPressEvent(event);
}
