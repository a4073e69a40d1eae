#include "ExpressionFormSrc.h"

#include "RunHistory.h"
#include "WindowKit.h"
#include "ui_ExpressionFormSrc.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <algorithm>

namespace {

// The item role that holds a roll's TShownRollLine.
constexpr int ShownLineRole = Qt::UserRole + 1;

// Counts as the roll lines write them, "99,900", whatever the user's locale.
QString Grouped(std::int64_t Number)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(qint64(Number));
}

// The line of a roll bounded to MaxShownRollValues values: the marked-up
// pieces the list draws, the plain line for the tooltip, and the words a
// screen reader says.
struct TRollTexts
{
    TShownRollLine Shown;
    QString Plain;
    QString Spoken;
};

TRollTexts RollTexts(const TDiceExpression &expression, const TExpressionRoll &roll)
{
    TRollTexts texts;
    TShownRollLine &shown = texts.Shown;
    shown.Total = QString::number(roll.Total);
    const QString comment
        = expression.Comment.isEmpty() ? QString() : QStringLiteral(" # ") + expression.Comment;
    shown.Comment = comment;
    const QString spokenComment
        = expression.Comment.isEmpty() ? QString() : QStringLiteral(", ") + expression.Comment;
    std::int64_t values = 0;
    for (const TTermRoll &term : roll.Terms)
        for (std::size_t i = 0; i < term.Values.size(); ++i)
            values += term.StartsShownValue(i) ? 1 : 0;
    if (values == 0) {
        shown.Head = expression.Notation;
        texts.Plain = expression.Notation + QStringLiteral(" = ") + shown.Total + comment;
        texts.Spoken
            = expression.Notation + QStringLiteral(", total ") + shown.Total + spokenComment;
        return texts;
    }
    shown.Head = expression.Notation + QStringLiteral(": ");
    QStringList spokenTerms;
    QStringList successes;
    int taken = 0;
    bool firstTerm = true;
    for (std::size_t t = 0; t < expression.Terms.size() && t < roll.Terms.size(); ++t) {
        const TExpressionTerm &term = expression.Terms[t];
        if (!term.IsDice)
            continue;
        const TTermRoll &rolled = roll.Terms[t];
        QStringList spoken;
        bool firstValue = true;
        for (std::size_t i = 0; i < rolled.Values.size() && taken < MaxShownRollValues; ++i) {
            if (!rolled.StartsShownValue(i))
                continue;
            const QString text = ExpressionShownValueText(term, rolled, i);
            const QString separator = !firstValue ? QStringLiteral(", ")
                : firstTerm                       ? QString()
                                                  : QStringLiteral(" | ");
            firstValue = false;
            QString plain = text;
            QString html = text.toHtmlEscaped();
            QString words = ExpressionSpokenValue(term, rolled, i);
            if (rolled.Rerolled[i]) {
                // Struck through as a dropped value, its 'r' telling why.
                html = QStringLiteral("<s><font color=\"#808080\">%1</font></s>").arg(html);
            } else if (rolled.LeftOut[i]) {
                plain = QLatin1Char('[') + plain + QLatin1Char(']');
                html = QStringLiteral("<s><font color=\"#808080\">%1</font></s>").arg(html);
            } else if (i < rolled.Succeeded.size() && rolled.Succeeded[i]) {
                // Underlined and coloured: the width stays that of the
                // plain value, which the fitting measures.
                html = QStringLiteral("<u><font color=\"#006400\">%1</font></u>").arg(html);
                words += QStringLiteral(" success");
            } else if (i < rolled.Failed.size() && rolled.Failed[i]) {
                // Overlined, apart from a success at a glance.
                html = QStringLiteral("<span style=\"text-decoration: overline\"><font "
                                      "color=\"#8b0000\">%1</font></span>")
                           .arg(html);
                words += QStringLiteral(" failure");
            }
            shown.ValuesPlain.append(separator + plain);
            shown.ValuesHtml.append(separator + html);
            spoken.append(words);
            ++taken;
        }
        if (!spoken.isEmpty())
            spokenTerms.append((term.Label.isEmpty() ? QString() : term.Label + QLatin1Char(' '))
                + spoken.join(QStringLiteral(", ")));
        if (term.Successes)
            successes.append(rolled.SuccessCount == 1
                    ? QStringLiteral("1 success")
                    : QStringLiteral("%1 successes").arg(rolled.SuccessCount));
        if (term.Failures)
            successes.append(rolled.FailureCount == 1
                    ? QStringLiteral("1 failure")
                    : QStringLiteral("%1 failures").arg(rolled.FailureCount));
        firstTerm = false;
    }
    QString spokenMore;
    if (values > taken) {
        shown.More = QStringLiteral(", … %1 more").arg(Grouped(values - taken));
        spokenMore = QStringLiteral(", and %1 more values").arg(Grouped(values - taken));
    }
    texts.Plain = shown.Head + shown.ValuesPlain.join(QString()) + shown.More
        + QStringLiteral(" = ") + shown.Total + comment;
    texts.Spoken = shown.Head + spokenTerms.join(QStringLiteral("; ")) + spokenMore;
    if (!successes.isEmpty())
        texts.Spoken += QStringLiteral(", ") + successes.join(QStringLiteral(", "));
    texts.Spoken += QStringLiteral(", total ") + shown.Total + spokenComment;
    return texts;
}

QTextDocument *LineDocument(QTextDocument &document, const QFont &font, const QString &html)
{
    document.setDefaultFont(font);
    document.setDocumentMargin(2);
    document.setHtml(html);
    return &document;
}

// Draws a roll's marked line, fitted to the item's width; the rest
// (selection, focus) as any item.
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

        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, plain.widget);
        const bool selected = option.state & QStyle::State_Selected;
        QString html = FittedRollLine(
            index.data(ShownLineRole).value<TShownRollLine>(), option.font, area.width());
        // Grey would vanish into the selection: struck through is enough
        // there, and underlined for a success.
        if (selected)
            html.replace(QRegularExpression(QStringLiteral("<font color=\"#[0-9a-f]+\">")),
                QStringLiteral("<font>"));
        QTextDocument document;
        LineDocument(document, option.font, html);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        context.palette.setColor(QPalette::Text,
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->save();
        painter->translate(area.topLeft());
        painter->setClipRect(area.translated(-area.topLeft()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    // A line's height; its width is what the list gives it, as the line
    // fits itself to any width.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        Q_UNUSED(index);
        QTextDocument document;
        LineDocument(document, option.font, QStringLiteral("0 = <b>0</b>"));
        return QSize(int(document.idealWidth()) + 4, int(document.size().height()));
    }
};

} // namespace

QString FittedRollLine(const TShownRollLine &Line, const QFont &Font, int Width)
{
    const QFontMetrics metrics(Font);
    QFont boldFont(Font);
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const QString equals = QStringLiteral(" = ");
    const QString tail = equals + QStringLiteral("<b>") + Line.Total + QStringLiteral("</b>")
        + Line.Comment.toHtmlEscaped();
    // The document's margins, and a little for the way rich text joins
    // pieces that the metrics measure apart.
    const int room = Width - 4 - 2 * metrics.averageCharWidth();
    const int fixed = metrics.horizontalAdvance(equals) + bold.horizontalAdvance(Line.Total)
        + metrics.horizontalAdvance(Line.Comment);
    const int head = metrics.horizontalAdvance(Line.Head);
    int values = metrics.horizontalAdvance(Line.More);
    for (const QString &value : Line.ValuesPlain)
        values += metrics.horizontalAdvance(value);
    if (head + values + fixed <= room)
        return Line.Head.toHtmlEscaped() + Line.ValuesHtml.join(QString())
            + Line.More.toHtmlEscaped() + tail;

    const QString ellipsis = Line.ValuesPlain.isEmpty() ? QString() : QStringLiteral("…");
    const int cut = metrics.horizontalAdvance(ellipsis);
    if (head + cut + fixed > room) {
        // Not even the expression fits: it gives way to the total.
        return metrics.elidedText(Line.Head, Qt::ElideRight, std::max(0, room - cut - fixed))
                   .toHtmlEscaped()
            + ellipsis + tail;
    }
    // Room for ", …" after the values that fit.
    const QString cutValues = QStringLiteral(", …");
    QString html = Line.Head.toHtmlEscaped();
    int used = head + metrics.horizontalAdvance(cutValues) + fixed;
    qsizetype shown = 0;
    for (; shown < Line.ValuesPlain.size(); ++shown) {
        used += metrics.horizontalAdvance(Line.ValuesPlain[shown]);
        if (used > room)
            break;
        html += Line.ValuesHtml[shown];
    }
    return html + (shown > 0 ? cutValues : ellipsis) + tail;
}

TExpressionForm::TExpressionForm(TWindowOpeners Openers, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TExpressionForm)
{
    ui->setupUi(this);
    // Ctrl+R here brings the keyboard back to the field, its text selected;
    // the menu leaves out an item that would open the window it is in.
    FKit = new TWindowKit(this, std::move(Openers),
        TWindowKit::RollHistoryKey | TWindowKit::RollExpressionKey | TWindowKit::StatisticsKey);
    ui->RollList->setItemDelegate(new TRollLineDelegate(ui->RollList));

    // On a roll, Odds... is that roll's (RollOddsMenuItem): its expression,
    // its total marked.
    addAction(ui->CopyMenuItem);
    addAction(ui->OddsMenuItem);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->RollList->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->RollList->addAction(ui->CopyMenuItem);
    ui->RollList->addAction(ui->RollOddsMenuItem);

    QLineEdit *field = ui->ExpressionCombo->lineEdit();
    field->setPlaceholderText(QStringLiteral("4d6kh3"));
    // The field itself has the box's name: a screen reader lands on it.
    field->setAccessibleName(QStringLiteral("Expression"));
    // Nothing goes into the field that the user did not type or choose:
    // no completion inline, so Enter rolls exactly what was typed. The
    // drop-down still holds the run's expressions.
    ui->ExpressionCombo->setCompleter(nullptr);
    // Nor does leaving the field swap the text for an entry that differs
    // from it in case only, as the box would.
    disconnect(field, &QLineEdit::editingFinished, ui->ExpressionCombo, nullptr);
    field->installEventFilter(this);
    // The box hands its keys to its field without the field's filters.
    ui->ExpressionCombo->installEventFilter(this);

    connect(ui->CopyMenuItem, &QAction::triggered, this, &TExpressionForm::CopyMenuItemClick);
    connect(ui->OddsMenuItem, &QAction::triggered, this, &TExpressionForm::OddsMenuItemClick);
    connect(
        ui->RollOddsMenuItem, &QAction::triggered, this, &TExpressionForm::RollOddsMenuItemClick);
    connect(field, &QLineEdit::textEdited, this, [this] { FRecalled = -1; });
    connect(qApp, &QApplication::focusChanged, this, &TExpressionForm::UpdateOddsItems);
    connect(ui->RollButton, &QPushButton::clicked, this, &TExpressionForm::RollButtonClick);
    connect(ui->CopyButton, &QPushButton::clicked, this, &TExpressionForm::CopyMenuItemClick);
    connect(ui->OddsButton, &QPushButton::clicked, this, &TExpressionForm::OddsMenuItemClick);
    connect(ui->CloseButton, &QPushButton::clicked, this, &TExpressionForm::CloseButtonClick);
    connect(field, &QLineEdit::returnPressed, this, &TExpressionForm::RollButtonClick);
    connect(
        ui->ExpressionCombo, &QComboBox::editTextChanged, this, &TExpressionForm::ExpressionChange);
    connect(ui->RollList, &QListWidget::currentRowChanged, this, [this](int row) {
        ui->CopyMenuItem->setEnabled(row >= 0);
        ui->CopyButton->setEnabled(row >= 0);
        UpdateOddsItems();
    });

    ExpressionChange(QString());
    ui->CopyMenuItem->setEnabled(false);
    ui->RollOddsMenuItem->setEnabled(false);
    ui->CopyButton->setEnabled(false);
    ui->ExpressionCombo->setFocus();
    FKit->Settle();
}

TExpressionForm::~TExpressionForm()
{
    // The focus moves on as the window goes, after its controls.
    disconnect(qApp, nullptr, this, nullptr);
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
    UpdateOddsItems();
    // Nothing to say about a field not yet typed in.
    const QString error = parsed.IsValid() || blank
        ? QString()
        : QStringLiteral("Character %1: %2").arg(parsed.Error.Position).arg(parsed.Error.Words);
    ui->ErrorText->setText(error);
    // A screen reader hears the error itself, as it changes; the line's
    // purpose is its description.
    const QString name = !error.isEmpty() ? error
        : blank                           ? QStringLiteral("No expression yet")
                                          : QStringLiteral("The expression is fine");
    if (ui->ErrorText->accessibleName() != name) {
        ui->ErrorText->setAccessibleName(name);
        QAccessibleEvent event(ui->ErrorText, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    ui->RollButton->setAccessibleDescription(parsed.IsValid() ? QString()
            : blank ? QStringLiteral("Off until an expression is typed")
                    : QStringLiteral("Off: ") + error);
}

void TExpressionForm::UpdateOddsItems()
{
    const bool valid = ParseDiceExpression(ExpressionText()).IsValid();
    const bool onRoll = ui->RollList->hasFocus() && ui->RollList->currentRow() >= 0;
    ui->OddsMenuItem->setEnabled(valid || onRoll);
    ui->RollOddsMenuItem->setEnabled(ui->RollList->currentRow() >= 0);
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
    FRecalled = -1;
}

void TExpressionForm::StepThroughExpressions(bool Older)
{
    const int count = ui->ExpressionCombo->count();
    const int next = Older ? std::min(FRecalled + 1, count - 1) : std::max(FRecalled - 1, -1);
    if (count == 0 || next == FRecalled)
        return;
    FRecalled = next;
    // Past the newest, as in a shell: an empty field.
    ui->ExpressionCombo->setEditText(next < 0 ? QString() : ui->ExpressionCombo->itemText(next));
    ui->ExpressionCombo->lineEdit()->end(false);
}

void TExpressionForm::RollButtonClick()
{
    const QString text = ExpressionText();
    const TParsedExpression parsed = ParseDiceExpression(text);
    if (!parsed.IsValid())
        return;
    const TDiceExpression &expression = *parsed.Expression;
    AddToExpressionList(text);
    // "6x4d6": each roll an entry of its own, in the order rolled.
    for (std::uint32_t repeat = 0; repeat < expression.Repeats; ++repeat)
        AddRoll(expression, RollExpression(expression));
}

void TExpressionForm::AddRoll(const TDiceExpression &Expression, const TExpressionRoll &Roll)
{
    const TDiceExpression &expression = Expression;
    const TExpressionRoll &roll = Roll;
    RecordExpressionRoll(expression, roll);
    FRolls.push_back({ expression, roll });

    // The item holds the line bounded to MaxShownRollValues values; Copy
    // Roll writes the whole line from FRolls.
    const TRollTexts texts = RollTexts(expression, roll);
    auto *item = new QListWidgetItem(texts.Plain);
    item->setData(ShownLineRole, QVariant::fromValue(texts.Shown));
    item->setData(Qt::AccessibleTextRole, texts.Spoken);
    // Rich text, so that a long line wraps in its tooltip.
    item->setToolTip(QStringLiteral("<p>") + texts.Plain.toHtmlEscaped() + QStringLiteral("</p>"));
    ui->RollList->insertItem(0, item);
    ui->RollList->setCurrentRow(0);
}

void TExpressionForm::FocusField()
{
    ui->ExpressionCombo->setFocus();
    ui->ExpressionCombo->lineEdit()->selectAll();
}

void TExpressionForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the window opens again, typing replaces the last expression.
    if (!event->spontaneous())
        ui->ExpressionCombo->lineEdit()->selectAll();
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
    // Ctrl+D on the list is about the roll chosen there.
    if (ui->RollList->hasFocus() && ui->RollList->currentRow() >= 0) {
        RollOddsMenuItemClick();
        return;
    }
    const TParsedExpression parsed = ParseDiceExpression(ExpressionText());
    const auto &show = FKit->Openers().ShowExpressionOdds;
    if (parsed.IsValid() && show)
        show(*parsed.Expression, std::nullopt);
}

void TExpressionForm::RollOddsMenuItemClick()
{
    const int row = ui->RollList->currentRow();
    const auto &show = FKit->Openers().ShowExpressionOdds;
    if (row < 0 || std::size_t(row) >= FRolls.size() || !show)
        return;
    const TMadeRoll &made = FRolls[FRolls.size() - 1 - std::size_t(row)];
    show(made.Expression, made.Roll.Total);
}

void TExpressionForm::CloseButtonClick()
{
    close();
}

bool TExpressionForm::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->ExpressionCombo->lineEdit() || watched == ui->ExpressionCombo)
        && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            StepThroughExpressions(key->key() == Qt::Key_Up);
            return true;
        }
    }
    // The field copies its own selected text; otherwise Ctrl+C, left
    // unanswered, goes to the window's Copy Roll.
    if ((watched == ui->ExpressionCombo->lineEdit() || watched == ui->ExpressionCombo)
        && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)
        && !ui->ExpressionCombo->lineEdit()->hasSelectedText())
        return true;
    return QWidget::eventFilter(watched, event);
}
