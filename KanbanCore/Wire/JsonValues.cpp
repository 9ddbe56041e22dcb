#include "JsonValues.h"

#include "DecodingError.h"

#include <cmath>

namespace JsonValues {

using simdjson::dom::element_type;

QString typeName(element_type type)
{
    switch (type) {
    case element_type::ARRAY:
        return QStringLiteral("an array");
    case element_type::OBJECT:
        return QStringLiteral("an object");
    case element_type::INT64:
    case element_type::UINT64:
        return QStringLiteral("a whole number");
    case element_type::DOUBLE:
        return QStringLiteral("a number");
    case element_type::STRING:
        return QStringLiteral("a string");
    case element_type::BOOL:
        return QStringLiteral("a Boolean");
    case element_type::NULL_VALUE:
        return QStringLiteral("null");
    }
    return QStringLiteral("an unknown value");
}

QString wrongType(const char *expected, element value)
{
    return QStringLiteral("expected %1, found %2").arg(QLatin1StringView(expected), typeName(value.type()));
}

WholeNumber wholeNumber(element value)
{
    switch (value.type()) {
    case element_type::INT64:
        return { qint64(int64_t(value)), {} };
    case element_type::UINT64:
        return { 0, QStringLiteral("the number is beyond the signed 64-bit range") };
    case element_type::DOUBLE: {
        const double number = double(value);
        if (!std::isfinite(number) || number != std::trunc(number))
            return { 0, QStringLiteral("expected a whole number, found a fraction") };
        // 2^63 is exactly representable; every double below it converts safely.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return { 0, QStringLiteral("the number is beyond the signed 64-bit range") };
        return { qint64(number), {} };
    }
    default:
        return { 0, wrongType("a whole number", value) };
    }
}

element parse(simdjson::dom::parser &parser, QByteArrayView json)
{
    // An empty QByteArray has no buffer at all; simdjson copies from the pointer regardless.
    static const char empty[1] = {};
    const char *data = json.isEmpty() ? empty : json.data();
    element root;
    if (const auto error = parser.parse(data, std::size_t(json.size())).get(root); error != simdjson::SUCCESS)
        throw DecodingError({}, QString::fromUtf8(simdjson::error_message(error)));
    return root;
}

} // namespace JsonValues
