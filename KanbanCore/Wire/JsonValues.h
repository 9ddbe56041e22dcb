#pragma once

#include <QByteArrayView>
#include <QString>
#include <simdjson.h>

// The value rules every strict reader of ours shares (the service's answers,
// the release feed): one wording for type errors, whole numbers within 64 bits
// and nothing looser. Internal to the core; simdjson stays out of its API.
namespace JsonValues {

using simdjson::dom::element;

[[nodiscard]] QString typeName(simdjson::dom::element_type type);
// "expected a string, found a number" and the like.
[[nodiscard]] QString wrongType(const char *expected, element value);

// The whole number held by the value, or the problem that makes it none.
struct WholeNumber {
    qint64 value = 0;
    QString problem; // empty when the value is usable
};
[[nodiscard]] WholeNumber wholeNumber(element value);

[[nodiscard]] inline QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The document's root; throws DecodingError (with no key path) for text that
// is not JSON. The root stays valid while the parser lives.
[[nodiscard]] element parse(simdjson::dom::parser &parser, QByteArrayView json);

} // namespace JsonValues
