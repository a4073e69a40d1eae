#pragma once

#include <QString>
#include <QUrl>

// The maker's web address: shown as a host name in the About window and
// opened as a link from the closing window.
inline const QString MakerAddress = QStringLiteral("https://www.pipscast.example/");

inline QString MakerHost()
{
    return QUrl(MakerAddress).host();
}
