#pragma once

// The few settings the app reads, typed. A settings file keeps every value as text, so a
// Boolean is exactly the "true" or "false" that QSettings writes for one; any other text, or a
// number, is another kind of value and reads as no Boolean. Main thread, like the settings.

#include <QString>
#include <QVariant>

#include <optional>

class QSettings;

namespace plinket {

class SettingsReader {
public:
    virtual ~SettingsReader() = default;

    // The Boolean stored under `key`; none when the key is missing or holds another kind of value.
    virtual std::optional<bool> boolean(const QString &key) const = 0;
    // The text stored under `key`; none when the key is missing or holds another kind of value
    // (a list, a number kept in memory).
    virtual std::optional<QString> text(const QString &key) const = 0;

    // The rules above, for one stored value.
    static std::optional<bool> booleanFrom(const QVariant &value);
    static std::optional<QString> textFrom(const QVariant &value);
};

// Reads a QSettings store; the store is not owned and must outlive the reader. Every read asks
// the store again, so a value written meanwhile is seen.
class QSettingsReader final : public SettingsReader {
public:
    explicit QSettingsReader(const QSettings &settings) : m_settings(settings) { }

    std::optional<bool> boolean(const QString &key) const override;
    std::optional<QString> text(const QString &key) const override;

private:
    const QSettings &m_settings;
};

} // namespace plinket
