#include "JsonValues.h"

#include "DecodingError.h"

#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

namespace JsonValues {

using simdjson::dom::element_type;

QString typeName(element_type type)
{
    switch (type) {
    case element_type::ARRAY:
        return QCoreApplication::translate("DecodingError", "an array");
    case element_type::OBJECT:
        return QCoreApplication::translate("DecodingError", "an object");
    case element_type::INT64:
    case element_type::UINT64:
        return QCoreApplication::translate("DecodingError", "a whole number");
    case element_type::DOUBLE:
        return QCoreApplication::translate("DecodingError", "a number");
    case element_type::STRING:
        return QCoreApplication::translate("DecodingError", "a string");
    case element_type::BOOL:
        return QCoreApplication::translate("DecodingError", "a Boolean");
    case element_type::NULL_VALUE:
        return QCoreApplication::translate("DecodingError", "null");
    }
    return QCoreApplication::translate("DecodingError", "an unknown value");
}

QString wrongType(const char *expected, element value)
{
    return QCoreApplication::translate("DecodingError", "expected %1, found %2")
        .arg(QCoreApplication::translate("DecodingError", expected), typeName(value.type()));
}

WholeNumber wholeNumber(element value)
{
    switch (value.type()) {
    case element_type::INT64:
        return { qint64(int64_t(value)), {} };
    case element_type::UINT64:
        return { 0,
            QCoreApplication::translate("DecodingError", "the number is beyond the signed 64-bit range") };
    case element_type::DOUBLE: {
        const double number = double(value);
        if (!std::isfinite(number) || number != std::trunc(number))
            return { 0,
                QCoreApplication::translate("DecodingError", "expected a whole number, found a fraction") };
        // 2^63 is exactly representable; every double below it converts safely.
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            return { 0,
                QCoreApplication::translate(
                    "DecodingError", "the number is beyond the signed 64-bit range") };
        return { qint64(number), {} };
    }
    default:
        return { 0, wrongType(QT_TRANSLATE_NOOP("DecodingError", "a whole number"), value) };
    }
}

namespace {

// What stands in for a number beyond what the parser holds: a whole number of
// its own range that no field accepts either ("beyond the signed 64-bit range").
constexpr std::string_view outOfRangeMark = "18446744073709551615";

// A JSON number token beyond the parser's range: a whole number beyond 64 bits,
// or one with a fraction or exponent too large for a double. A number too small
// for a double reads as zero and is left alone.
bool isOutOfRange(std::string_view token)
{
    const bool negative = token.front() == '-';
    const std::string_view digits = negative ? token.substr(1) : token;
    if (digits.find_first_of(".eE") == std::string_view::npos) {
        std::uint64_t magnitude = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
        if (error == std::errc::result_out_of_range)
            return true;
        return error == std::errc() && end == digits.data() + digits.size() && negative
            && magnitude > std::uint64_t(1) << 63;
    }
    double value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec != std::errc::result_out_of_range)
        return false;
    const std::size_t exponent = token.find_first_of("eE");
    return exponent == std::string_view::npos || exponent + 1 >= token.size() || token[exponent + 1] != '-';
}

// The text with every number token beyond the parser's range replaced by the
// mark, or nothing when there is none. Strings are copied as they are.
std::optional<QByteArray> withOutOfRangeNumbersMarked(QByteArrayView json)
{
    QByteArray result;
    result.reserve(json.size() + 64);
    bool marked = false;
    qsizetype i = 0;
    const qsizetype n = json.size();
    while (i < n) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype start = i++;
            while (i < n && json[i] != '"')
                i += json[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, n);
            result.append(json.sliced(start, i - start));
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const qsizetype start = i;
            while (i < n
                && (json[i] == '-' || json[i] == '+' || json[i] == '.' || json[i] == 'e' || json[i] == 'E'
                    || (json[i] >= '0' && json[i] <= '9')))
                ++i;
            const std::string_view token(json.data() + start, std::size_t(i - start));
            if (isOutOfRange(token)) {
                result.append(outOfRangeMark.data(), qsizetype(outOfRangeMark.size()));
                marked = true;
            } else {
                result.append(json.sliced(start, i - start));
            }
        } else {
            result.append(c);
            ++i;
        }
    }
    if (!marked)
        return std::nullopt;
    return result;
}

} // namespace

element parse(simdjson::dom::parser &parser, QByteArrayView json)
{
    // An empty QByteArray has no buffer at all; simdjson copies from the pointer regardless.
    static const char empty[1] = {};
    const char *data = json.isEmpty() ? empty : json.data();
    element root;
    const auto error = parser.parse(data, std::size_t(json.size())).get(root);
    if (error == simdjson::SUCCESS)
        return root;
    // The parser refuses the whole text for one number beyond its range, even
    // under a key that no reader looks at. Such numbers are marked and the text
    // read again: an ignored key skips the mark, a read field refuses it with
    // its key path. Answers without such numbers never come here.
    if (error == simdjson::NUMBER_ERROR) {
        if (const std::optional<QByteArray> marked = withOutOfRangeNumbersMarked(json)) {
            // simdjson copies the text into its own buffer: the copy may go.
            if (parser.parse(marked->constData(), std::size_t(marked->size())).get(root) == simdjson::SUCCESS)
                return root;
        }
    }
    throw DecodingError({}, QString::fromUtf8(simdjson::error_message(error)));
}

} // namespace JsonValues
