/*
 * Gathers the program's version values into a map and formats such a map as one line, with a
 * fallback for each value it cannot use.
 */
#include "app/services/AppVersion.h"

#include <QCoreApplication>

#ifndef PLINKET_BUILD_NUMBER
// Has to be a quoted literal, since QStringLiteral takes it at compile time.
#define PLINKET_BUILD_NUMBER "1"
#endif

namespace plinket::AppVersion {

namespace {

QString textOr(const std::optional<QVariantMap> &info, const QString &key, const QString &fallback)
{
    if (!info)
        return fallback;
    const auto found = info->constFind(key);
    // Values are not converted: a build stored as the integer 14 gives the fallback, the string
    // "14" is shown.
    if (found == info->constEnd() || found->typeId() != QMetaType::QString)
        return fallback;
    return found->toString();
}

} // namespace

QVariantMap info()
{
    QVariantMap values{{buildKey, QStringLiteral(PLINKET_BUILD_NUMBER)}};
    // A program that was given no version shows "0.0", as one without the value does.
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        values.insert(shortVersionKey, version);
    return values;
}

QString text(const std::optional<QVariantMap> &info)
{
    // Both values go into one arg() call, so a "%2" inside the version text is not taken for a
    // placeholder.
    return QCoreApplication::translate("AppVersion", "plinket %1 (%2)")
        .arg(textOr(info, shortVersionKey, QStringLiteral("0.0")), textOr(info, buildKey, QStringLiteral("1")));
}

} // namespace plinket::AppVersion
