#pragma once

#include <QString>

#include <exception>

// A failure that reaches the user through the application's error box.
class EPipscastError : public std::exception
{
public:
    explicit EPipscastError(QString message)
        : FMessage(std::move(message))
        , FUtf8(FMessage.toUtf8())
    {
    }

    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A failure that ends what was under way without a report.
class ESilentAbort : public EPipscastError
{
public:
    ESilentAbort()
        : EPipscastError(QString())
    {
    }
};

// The text of the application's error box: the failure's message, with a
// full stop added when the message is not empty and its last character
// sorts after the full stop (so "x" gets one, "x." and "x!" do not).
QString ErrorReportText(const QString &message);
