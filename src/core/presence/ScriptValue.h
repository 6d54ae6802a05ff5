#pragma once

// What one run of a player script gives back, as a small closed value: the sample parser reads
// only this, so a new way of asking a player only has to produce these.

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace plinket {

// One raw item of a script result as the platform's scripting bridge hands it over.
// ScriptValue::fromDescriptor turns it into a ScriptValue.
class ScriptDescriptor {
public:
    virtual ~ScriptDescriptor() = default;

    // The four-character type code, for example "list", "long", "utxt".
    virtual QByteArray typeCode() const = 0;
    // For a list: how many items it says it holds.
    virtual qsizetype numberOfItems() const = 0;
    // For a list: the item at a 1-based index, or null when it cannot be fetched.
    virtual std::unique_ptr<ScriptDescriptor> item(qsizetype oneBasedIndex) const = 0;
    virtual double doubleValue() const = 0;
    virtual bool booleanValue() const = 0;
    // Absent when the descriptor cannot be read as text.
    virtual std::optional<QString> stringValue() const = 0;
};

class ScriptValue {
public:
    enum class Kind { string, number, boolean, list, missing };

    ScriptValue() = default; // missing
    static ScriptValue string(QString text);
    static ScriptValue number(double value);
    static ScriptValue boolean(bool value);
    static ScriptValue list(QList<ScriptValue> items);
    static ScriptValue missing();

    // Numeric type codes whose descriptors become numbers: "shor", "long", "comp", "magn",
    // "sing", "doub".
    static bool isNumericDescriptorType(const QByteArray &typeCode);
    // Lists item by item (unfetchable items skipped), then numbers, "null" as missing,
    // "true"/"fals"/"bool" as booleans, and everything else through its text ("" when none).
    static ScriptValue fromDescriptor(const ScriptDescriptor &descriptor);

    Kind kind() const;

    // The items of a list; absent for any other kind.
    std::optional<QList<ScriptValue>> listValue() const;
    // The text; a number's shortest decimal with ".0" after a whole number (3 gives "3.0");
    // "true"/"false"; absent for a list and for missing.
    std::optional<QString> stringValue() const;
    // The number; 1.0/0.0 for a boolean; a text only when the whole text is a decimal number;
    // absent for a list and for missing.
    std::optional<double> doubleValue() const;

    bool operator==(const ScriptValue &other) const;

private:
    using List = QList<ScriptValue>;
    std::variant<std::monostate, QString, double, bool, List> m_value;
};

QDebug operator<<(QDebug d, const ScriptValue &value);

} // namespace plinket
