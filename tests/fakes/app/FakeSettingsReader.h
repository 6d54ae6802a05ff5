#pragma once

// Settings as typed values a test sets directly, for code that reads through SettingsReader.
// Records every key read, in order.

#include "app/services/SettingsReader.h"

#include <QStringList>

#include <map>

namespace plinket::test {

class FakeSettingsReader final : public SettingsReader {
public:
    std::map<QString, bool> booleans;
    std::map<QString, QString> texts;
    mutable QStringList reads;

    std::optional<bool> boolean(const QString &key) const override
    {
        reads << key;
        const auto found = booleans.find(key);
        return found == booleans.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    std::optional<QString> text(const QString &key) const override
    {
        reads << key;
        const auto found = texts.find(key);
        return found == texts.end() ? std::nullopt : std::optional<QString>(found->second);
    }
};

} // namespace plinket::test
