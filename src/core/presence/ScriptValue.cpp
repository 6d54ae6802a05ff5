/*
 * Builds values from a raw script result and reads them back as text, number or list. Everything
 * rests on the one variant m_value: the factories set its alternative, kind() derives the kind
 * from it, and the readers convert between scalar kinds but never to or from a list. Nested lists
 * are handled by recursion, both when converting descriptors and when printing.
 */
#include "core/presence/ScriptValue.h"

#include "core/presence/DecimalText.h"

#include <algorithm>
#include <array>

namespace plinket {

ScriptValue ScriptValue::string(QString text)
{
    ScriptValue v;
    v.m_value = std::move(text);
    return v;
}

ScriptValue ScriptValue::number(double value)
{
    ScriptValue v;
    v.m_value = value;
    return v;
}

ScriptValue ScriptValue::boolean(bool value)
{
    ScriptValue v;
    v.m_value = value;
    return v;
}

ScriptValue ScriptValue::list(QList<ScriptValue> items)
{
    ScriptValue v;
    v.m_value = std::move(items);
    return v;
}

ScriptValue ScriptValue::missing()
{
    return {};
}

bool ScriptValue::isNumericDescriptorType(const QByteArray &typeCode)
{
    static const std::array<QByteArray, 6> numeric{"shor", "long", "comp", "magn", "sing", "doub"};
    return std::find(numeric.begin(), numeric.end(), typeCode) != numeric.end();
}

ScriptValue ScriptValue::fromDescriptor(const ScriptDescriptor &descriptor)
{
    const QByteArray type = descriptor.typeCode();
    if (type == "list") {
        List items;
        const qsizetype count = descriptor.numberOfItems();
        for (qsizetype i = 1; i <= count; ++i) {
            // An item that comes back null leaves no gap: with three items and the second
            // unfetchable, the result has two, and the third moves to index 1. Positions can
            // therefore shift against the script's own list.
            if (const auto item = descriptor.item(i))
                items.append(fromDescriptor(*item));
        }
        return list(std::move(items));
    }
    if (isNumericDescriptorType(type))
        return number(descriptor.doubleValue());
    if (type == "null")
        return missing();
    if (type == "true" || type == "fals" || type == "bool")
        return boolean(descriptor.booleanValue());
    // Unreadable text becomes an empty string, which is still of kind string and so differs from
    // missing.
    return string(descriptor.stringValue().value_or(QString()));
}

ScriptValue::Kind ScriptValue::kind() const
{
    // The numbers follow the order of the alternatives in m_value's declaration, with monostate at
    // 0, and not the order of Kind. Reordering or inserting an alternative there means changing
    // these cases too.
    switch (m_value.index()) {
    case 1:
        return Kind::string;
    case 2:
        return Kind::number;
    case 3:
        return Kind::boolean;
    case 4:
        return Kind::list;
    default:
        return Kind::missing;
    }
}

std::optional<QList<ScriptValue>> ScriptValue::listValue() const
{
    if (const auto *items = std::get_if<List>(&m_value))
        return *items;
    return std::nullopt;
}

std::optional<QString> ScriptValue::stringValue() const
{
    if (const auto *text = std::get_if<QString>(&m_value))
        return *text;
    if (const auto *number = std::get_if<double>(&m_value))
        return DecimalText::shortest(*number);
    if (const auto *flag = std::get_if<bool>(&m_value))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return std::nullopt;
}

std::optional<double> ScriptValue::doubleValue() const
{
    if (const auto *number = std::get_if<double>(&m_value))
        return *number;
    if (const auto *flag = std::get_if<bool>(&m_value))
        return *flag ? 1.0 : 0.0;
    if (const auto *text = std::get_if<QString>(&m_value))
        return DecimalText::parseDouble(*text);
    return std::nullopt;
}

bool ScriptValue::operator==(const ScriptValue &other) const
{
    // Variants are equal only when they hold the same alternative, so number(1) and boolean(true)
    // differ although doubleValue() gives 1.0 for both. A number holding NaN is not equal even to
    // itself.
    return m_value == other.m_value;
}

QDebug operator<<(QDebug d, const ScriptValue &value)
{
    QDebugStateSaver saver(d);
    d.nospace();
    switch (value.kind()) {
    case ScriptValue::Kind::string:
        // The kind has been checked by the switch, so the optional read here and in the cases
        // below holds a value.
        d << "string(" << *value.stringValue() << ")";
        break;
    case ScriptValue::Kind::number:
        d << "number(" << *value.stringValue() << ")";
        break;
    case ScriptValue::Kind::boolean:
        d << "boolean(" << *value.stringValue() << ")";
        break;
    case ScriptValue::Kind::list: {
        d << "list(";
        const auto items = *value.listValue();
        for (qsizetype i = 0; i < items.size(); ++i)
            d << (i ? ", " : "") << items.at(i);
        d << ")";
        break;
    }
    case ScriptValue::Kind::missing:
        d << "missing";
        break;
    }
    return d;
}

} // namespace plinket
